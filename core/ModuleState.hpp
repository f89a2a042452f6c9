// Module-wide state set once by module initialisation and only read
// afterwards: the array.array class and the module's two exception classes.
#pragma once

#include <Python.h>

namespace vexlar::python {

// The array.array class (a strong reference held for the life of the
// process), or null before a successful initialisation.
extern PyObject* arrayArrayClass;
// The classes "vxexceptions.ShapeError" and "vxexceptions.SizeError" (each
// with a reference of its own besides the module attribute).
extern PyObject* ShapeError;
extern PyObject* SizeError;

}  // namespace vexlar::python
