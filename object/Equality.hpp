// Equality of array objects (== and !=): the tp_richcompare slot of the
// eleven array types. Two arrays are equal when they have the same Python
// element type and their walks (object/Iteration.hpp), taken in lock step,
// would yield equally many items that are pairwise equal: views by the same
// rule, scalars as Python numbers. The outcome is computed on the element
// copies without making the items (object/Equality.cpp). Ordering
// comparisons are refused.
#pragma once

#include <Python.h>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// The comparison of two handles: true when equal. A view that no longer
// fits its array's shape (left behind by a reshape) throws RuntimeError
// "index exceeds array dimensions.".
bool isEqual(const MDArrayHandle& a, const MDArrayHandle& b);

// tp_richcompare of the array types: a new reference to True or False, or
// null with a Python exception set.
PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op);

}  // namespace vexlar::python
