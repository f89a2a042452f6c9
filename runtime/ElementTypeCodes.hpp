// The element types of the array runtime: the one table from runtime type
// code to the in-memory element type. Part of the runtime library's
// interface, beside its entry points (runtime/RuntimeEntry.hpp): every array
// stores its elements contiguously in column-major order, one element after
// another, a complex element as its real part followed by its imaginary part
// and a logical element as one byte.
//
// Every per-type instantiation in the project is driven from
// VEXLAR_FOR_EACH_ELEMENT_TYPE, so adding or checking a type happens here.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

namespace vexlar::data {

enum class ArrayTypeCode : int32_t {
    Logical = 0,
    Char16 = 1,
    Double = 3,
    Single = 4,
    Int8 = 5,
    UInt8 = 6,
    Int16 = 7,
    UInt16 = 8,
    Int32 = 9,
    UInt32 = 10,
    Int64 = 11,
    UInt64 = 12,
    ComplexDouble = 13,
    ComplexSingle = 14,
    ComplexInt8 = 15,
    ComplexUInt8 = 16,
    ComplexInt16 = 17,
    ComplexUInt16 = 18,
    ComplexInt32 = 19,
    ComplexUInt32 = 20,
    ComplexInt64 = 21,
    ComplexUInt64 = 22,
};

// X(C++ element type, ArrayTypeCode enumerator), in type-code order.
#define VEXLAR_FOR_EACH_ELEMENT_TYPE(X)        \
    X(bool, Logical)                           \
    X(char16_t, Char16)                        \
    X(double, Double)                          \
    X(float, Single)                           \
    X(int8_t, Int8)                            \
    X(uint8_t, UInt8)                          \
    X(int16_t, Int16)                          \
    X(uint16_t, UInt16)                        \
    X(int32_t, Int32)                          \
    X(uint32_t, UInt32)                        \
    X(int64_t, Int64)                          \
    X(uint64_t, UInt64)                        \
    X(std::complex<double>, ComplexDouble)     \
    X(std::complex<float>, ComplexSingle)      \
    X(std::complex<int8_t>, ComplexInt8)       \
    X(std::complex<uint8_t>, ComplexUInt8)     \
    X(std::complex<int16_t>, ComplexInt16)     \
    X(std::complex<uint16_t>, ComplexUInt16)   \
    X(std::complex<int32_t>, ComplexInt32)     \
    X(std::complex<uint32_t>, ComplexUInt32)   \
    X(std::complex<int64_t>, ComplexInt64)     \
    X(std::complex<uint64_t>, ComplexUInt64)

// Size in bytes of one element of a type code; 0 for a code without an element type.
constexpr std::size_t elementSizeOf(int32_t code) noexcept {
    switch (code) {
#define VEXLAR_ELEMENT_SIZE_CASE(T, Code) \
    case static_cast<int32_t>(ArrayTypeCode::Code): \
        return sizeof(T);
        VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_ELEMENT_SIZE_CASE)
#undef VEXLAR_ELEMENT_SIZE_CASE
        default:
            return 0;
    }
}

constexpr bool isValidTypeCode(int32_t code) noexcept { return elementSizeOf(code) != 0; }

// True for the codes of the complex element types.
constexpr bool isComplexTypeCode(int32_t code) noexcept {
    return code >= static_cast<int32_t>(ArrayTypeCode::ComplexDouble) &&
           code <= static_cast<int32_t>(ArrayTypeCode::ComplexUInt64);
}

}  // namespace vexlar::data
