// The str and repr slots of the eleven array types. T is the element type
// of the Python type; a complex array prints through std::complex<T>.
#pragma once

#include <Python.h>

namespace vexlar::python {

template <typename T>
PyObject* arrayStr(PyObject* self);
template <typename T>
PyObject* arrayRepr(PyObject* self);

}  // namespace vexlar::python
