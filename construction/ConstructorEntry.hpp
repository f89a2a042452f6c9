// The constructors of the eleven array types: tp_new of each type, its
// construction core, and the driver that makes the runtime typed array from
// the constructor's arguments.
#pragma once

#include <Python.h>

#include <optional>

#include "data/Array.hpp"

namespace vexlar::python {

// tp_new of the array type of element type T (one of the eleven real element
// types): a new reference, or null with a Python exception set.
template <typename T>
PyObject* arrayNew(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// The construction core behind arrayNew<T>: the pickled form (a leading
// dictionary taken as the keywords), the arguments "|OOOO" (initializer,
// size, vector, is_complex), then the runtime array and the handle.
template <typename T>
PyObject* constructArrayObject(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Reads a keyword that must be exactly True or False. On refusal sets
// TypeError "value passed to '<name>' must be a bool." and makes ok false.
bool parseBoolKeyword(PyObject* value, const char* name, bool& ok);

// The driver for element type E: parses the arguments with a fresh parser
// and makes the typed array. On failure ok is false, a Python exception is
// set and the result is empty (no runtime call follows the failure).
template <typename E>
std::optional<data::TypedArray<E>> createTypedArrayFromInitializer(PyObject* args, PyObject* kwargs, bool& ok);

}  // namespace vexlar::python
