// Equality of array objects (== and !=): the tp_richcompare slot of the
// eleven array types. Two arrays are equal when they have the same Python
// element type and their walks (object/Iteration.hpp), taken in lock step,
// yield equally many items that are pairwise equal: views by the same rule,
// scalars as Python numbers. Ordering comparisons are refused.
#pragma once

#include <Python.h>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// The comparison of two handles: true when equal. Only the end of a walk
// ends it; a failed step, or an element comparison that fails, throws.
bool isEqual(const MDArrayHandle& a, const MDArrayHandle& b);

// tp_richcompare of the array types: a new reference to True or False, or
// null with a Python exception set.
PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op);

}  // namespace vexlar::python
