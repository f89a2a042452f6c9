// Equality of array objects (== and !=): the tp_richcompare slot of the
// eleven array types. Two arrays are equal when they have the same Python
// element type and their walks (module/Iteration.hpp), taken in lock step,
// yield equally many items that are pairwise equal: views by the same rule,
// scalars as Python objects. Ordering comparisons are refused.
#pragma once

#include <Python.h>

namespace vexlar::python {

// tp_richcompare of the array type with element type T: a new reference to
// True or False, or null with a Python exception set.
template <typename T>
PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op);

}  // namespace vexlar::python
