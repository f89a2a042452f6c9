// Item access and item assignment of the eleven array types: the cores
// behind the sequence item, mapping subscript and mapping assignment slots,
// and the slot entries themselves. T is the element type of the Python type
// (double, float, int8_t ... uint64_t, bool); a complex array is handled by
// the same core through its handle's complexity.
#pragma once

#include <Python.h>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// a[key] for an int or a slice key: a view, or the element once every
// dimension is fixed. Throws PythonErrorSet.
template <typename T>
PyObject* getItemBySubscript(MDArrayHandle& handle, PyObject* key);

// a[key] = value. Throws PythonErrorSet.
template <typename T>
void setItemBySubscript(MDArrayHandle& handle, PyObject* key, PyObject* value);

// Slot entries. The sequence item slot receives indices the interpreter has
// already adjusted by the length, so a negative index there is out of range;
// a null value of the assignment slot (del a[key]) is refused.
template <typename T>
PyObject* arraySequenceItem(PyObject* self, Py_ssize_t index);
template <typename T>
PyObject* arraySubscript(PyObject* self, PyObject* key);
template <typename T>
int arrayAssignSubscript(PyObject* self, PyObject* key, PyObject* value);

}  // namespace vexlar::python
