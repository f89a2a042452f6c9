// Entry functions of the array types that the Python array object itself
// implements: the buffer slots, the buffer queries, the attribute getters
// and clone. Installed in module/ArrayTypeTable.cpp.
#pragma once

#include <Python.h>

namespace vexlar::python {

// sq_length and mp_length: the length of the view's next dimension.
Py_ssize_t arrayLength(PyObject* self);

// Method "clone": a new object of the same type and complexity holding a
// copy of what the object shows, with a wrapper of its own.
PyObject* arrayClone(PyObject* self, PyObject* unused);

// Buffer protocol: a read-only, column-major export of the whole shared
// element copy, whatever index items the object holds.
int arrayGetBuffer(PyObject* self, Py_buffer* view, int flags);
void arrayReleaseBuffer(PyObject* self, Py_buffer* view);

// Methods "buffer_info" and "get_bytewise_strides".
PyObject* arrayBufferInfo(PyObject* self, PyObject* unused);
PyObject* arrayGetBytewiseStrides(PyObject* self, PyObject* unused);

// Attributes "size"/"_size", "itemsize" and "_is_complex".
PyObject* arrayGetSize(PyObject* self, void* closure);
PyObject* arrayGetItemSize(PyObject* self, void* closure);
PyObject* arrayGetIsComplex(PyObject* self, void* closure);

}  // namespace vexlar::python
