// The element types that array objects of the module hold: the element type
// of each Python type and, where the type may be complex, its complex form
// (21 types; logical is never complex). Derived from the module's one table.
#pragma once

#include <complex>

#include "core/SupportedArrayEnum.hpp"

#define VEXLAR_ARRAY_ELEMENT_IF_true(x) x
#define VEXLAR_ARRAY_ELEMENT_IF_false(x)
#define VEXLAR_ARRAY_ELEMENT_ROW(E, T, S, C, R, CX, F, CC) \
    VEXLAR_ARRAY_ELEMENT_X(T)                              \
    VEXLAR_ARRAY_ELEMENT_IF_##CC(VEXLAR_ARRAY_ELEMENT_X(std::complex<T>))

// Define VEXLAR_ARRAY_ELEMENT_X(T) first, then expand this.
#define VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_ARRAY_ELEMENT_ROW)
