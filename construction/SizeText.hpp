// Dimension lists of construction as text, and element counts of dimension
// lists computed without wrapping around.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "construction/DimList.hpp"

namespace vexlar::python {

// The entries in decimal separated by ", "; the empty list gives "".
std::string sizesToString(DimsView dims);

// Product of the entries (1 for an empty list). Returns false when the product
// does not fit an unsigned 64-bit integer; `out` is then unspecified.
inline bool checkedElementCount(DimsView dims, uint64_t& out) noexcept {
    uint64_t product = 1;
    bool overflow = false;
    for (int64_t d : dims) {
        // A zero entry makes the product 0 even where the other entries overflow.
        if (d == 0) {
            out = 0;
            return true;
        }
        overflow = overflow || __builtin_mul_overflow(product, static_cast<uint64_t>(d), &product);
    }
    out = product;
    return !overflow;
}

// The exact product of the entries in decimal, however large it is.
std::string exactProductText(DimsView dims);

// Raises the MemoryError "unable to allocate memory for array with number of
// elements = <count>; type = <typeName>" (PythonErrorSet).
[[noreturn]] void raiseAllocationError(const std::string& countText, const char* typeName);
[[noreturn]] void raiseAllocationError(uint64_t count, const char* typeName);

// Raises that MemoryError for the dimension list (exact product).
[[noreturn]] void raiseAllocationErrorForDims(DimsView dims, const char* typeName);

// true when `count` elements of `elementSize` bytes fit a size_t byte count.
inline bool byteCountFits(uint64_t count, std::size_t elementSize) noexcept {
    std::size_t bytes = 0;
    return !__builtin_mul_overflow(count, elementSize, &bytes);
}

}  // namespace vexlar::python
