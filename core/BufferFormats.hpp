// The buffer format of an array's runtime element type.
#pragma once

#include "data/Array.hpp"
#include "core/SupportedArrayEnum.hpp"

namespace vexlar::python {

// formatCodeOfArrayType of the array's ArrayTypeCode (throws what the type
// query throws).
const char* formatCodeOfArray(const data::Array& array);

}  // namespace vexlar::python
