// Item access and item assignment of the eleven array types: the cores
// behind the sequence item, mapping subscript and mapping assignment slots,
// and the slot entries themselves. T is the element type of the Python type
// (double, float, int8_t ... uint64_t, bool); a complex array is handled by
// the same member through its handle's complexity.
#pragma once

#include <Python.h>

namespace vexlar::python {

// a[k] for an integer k (negative counts from the end of the view's next
// dimension): a view when dimensions remain, else the element.
template <typename T>
PyObject* getItemByInteger(PyObject* self, Py_ssize_t index);

// a[key] for an int or a slice key.
template <typename T>
PyObject* getItemBySubscript(PyObject* self, PyObject* key);

// a[key] = value; a null value (del a[key]) is refused.
template <typename T>
int setItemBySubscript(PyObject* self, PyObject* key, PyObject* value);

// Slot entries. The sequence item slot receives indices the interpreter has
// already adjusted by the length, so a negative index there is out of range.
template <typename T>
PyObject* arraySequenceItem(PyObject* self, Py_ssize_t index);
template <typename T>
PyObject* arraySubscript(PyObject* self, PyObject* key);
template <typename T>
int arrayAssignSubscript(PyObject* self, PyObject* key, PyObject* value);

}  // namespace vexlar::python
