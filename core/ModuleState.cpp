#include "core/ModuleState.hpp"

namespace vexlar::python {

PyObject* arrayArrayClass = nullptr;
PyObject* ShapeError = nullptr;
PyObject* SizeError = nullptr;

}  // namespace vexlar::python
