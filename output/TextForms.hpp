// The text forms of an array object: the str and repr slots of the eleven
// array types, and the texts behind them. T is the element type of the
// Python type; a complex array prints through std::complex<T>.
#pragma once

#include <Python.h>

#include <string>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// The interpreter's str() of the nested list of the elements the handle
// shows, without blanks unless keepSpaces; with withTypeName wrapped as
// "vexlar.<name>(...)" (", is_complex=True" before the parenthesis for a
// complex handle). E is the element type of the handle (T or std::complex<T>).
template <typename E>
std::string toText(const MDArrayHandle& handle, bool withTypeName, bool keepSpaces);
template <typename E>
PyObject* toPyString(const MDArrayHandle& handle, bool withTypeName, bool keepSpaces);

template <typename T>
PyObject* arrayStr(PyObject* self);
template <typename T>
PyObject* arrayRepr(PyObject* self);

}  // namespace vexlar::python
