// The nested list form of an array object: nested Python lists over the part
// of the array the object shows, read straight from the element copy, one
// level per remaining dimension. The common intermediate of the text forms
// and the pickled form. Failures throw PythonErrorSet.
#pragma once

#include <Python.h>

#include "core/MDArrayHandle.hpp"
#include "core/Selection.hpp"

namespace vexlar::python {

// The lists of the view: the outer level runs over the trailing slice's
// positions, or the whole next dimension; each deeper level over the whole
// of its dimension. New reference.
template <typename T>
PyObject* toNestedList(const MDArrayHandle& handle);

// The lists of a selection (core/Selection.hpp) of elements of type
// T: the outer level over its first dimension, the innermost lists over its
// last, holding the elements as Python numbers. A level that cannot be made
// for want of memory raises MemoryError naming its length; an entry that
// cannot be made raises RuntimeError "unable to set list item.". New
// reference.
template <typename T>
PyObject* listsOfSelection(const ElementSelection& selection);

}  // namespace vexlar::python
