// The constructors of the eleven array types: tp_new of each type, its
// construction core, and the driver that makes the runtime typed array from
// the constructor's arguments.
#pragma once

#include <Python.h>

#include <memory>

#include "construction/NestedSequenceParser.hpp"
#include "core/MDArrayWrapper.hpp"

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

// Reads a keyword that must be exactly True or False; TypeError "value
// passed to '<name>' must be a bool." otherwise.
bool parseBoolKeyword(PyObject* value, const char* name);

// The driver for element type E: parses the unpacked arguments with a fresh
// parser and makes the runtime array and its wrapper, with the element copy
// filled in one copy of the elements.
template <typename E>
std::shared_ptr<MDArrayWrapper> createWrapperFromInitializer(const ConstructorArgs& arguments, PyObject* kwargs);

}  // namespace vexlar::python
