// The nested list form of an array object: nested Python lists over the part
// of the array the object shows, read straight from the element copy, one
// level per remaining dimension. The common intermediate of the text forms
// and the pickled form. Failures throw PythonErrorSet.
#pragma once

#include <Python.h>

#include <cstdint>
#include <vector>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// The lists of the view: the outer level runs over the trailing slice's
// positions, or the whole next dimension; each deeper level over the whole
// of its dimension. New reference.
template <typename T>
PyObject* toNestedList(const MDArrayHandle& handle);

// The lists below the leading positions `indices` (depth = their number),
// every position of the remaining dimensions. New reference.
template <typename T>
PyObject* buildNestedList(const MDArrayHandle& handle, const std::vector<int64_t>& indices, int64_t depth);

}  // namespace vexlar::python
