// The Python element types of the module and their one table: each array
// type's enumerator, C++ element type, short name, array.array type code,
// runtime element type codes (real and complex) and buffer format. Every
// mapping between Python type, runtime type code, format and type code is
// derived from VEXLAR_FOR_EACH_SUPPORTED_ARRAY, so nothing can drift apart.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "data/ElementTypes.hpp"

namespace vexlar::python {

// X(Enumerator, element type, short name, array.array type code,
//   real ArrayTypeCode, complex ArrayTypeCode, buffer format, may be complex)
// in SupportedArrayEnum order. Logical arrays are never complex; their
// complex column repeats the real code and is ignored.
#define VEXLAR_FOR_EACH_SUPPORTED_ARRAY(X)                                   \
    X(Double, double, "double", 'd', Double, ComplexDouble, "d", true)       \
    X(Single, float, "single", 'f', Single, ComplexSingle, "f", true)        \
    X(Int8, int8_t, "int8", 'b', Int8, ComplexInt8, "b", true)               \
    X(UInt8, uint8_t, "uint8", 'B', UInt8, ComplexUInt8, "B", true)          \
    X(Int16, int16_t, "int16", 'h', Int16, ComplexInt16, "h", true)          \
    X(UInt16, uint16_t, "uint16", 'H', UInt16, ComplexUInt16, "H", true)     \
    X(Int32, int32_t, "int32", 'i', Int32, ComplexInt32, "i", true)          \
    X(UInt32, uint32_t, "uint32", 'I', UInt32, ComplexUInt32, "I", true)     \
    X(Int64, int64_t, "int64", 'l', Int64, ComplexInt64, "q", true)          \
    X(UInt64, uint64_t, "uint64", 'L', UInt64, ComplexUInt64, "Q", true)     \
    X(Logical, bool, "logical", 'B', Logical, Logical, "?", false)

enum class SupportedArrayEnum : int8_t {
#define VEXLAR_SUPPORTED_ENUMERATOR(E, T, S, C, R, CX, F, CC) E,
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_ENUMERATOR)
#undef VEXLAR_SUPPORTED_ENUMERATOR
};

inline constexpr int kNumSupportedArrayTypes = 11;

inline constexpr int toIndex(SupportedArrayEnum e) noexcept { return static_cast<int>(e); }

// Short names ("double") and qualified type names ("vexlar.double"),
// indexed by SupportedArrayEnum.
inline constexpr const char* arrayTypeShortNames[kNumSupportedArrayTypes] = {
#define VEXLAR_SUPPORTED_SHORT_NAME(E, T, S, C, R, CX, F, CC) S,
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_SHORT_NAME)
#undef VEXLAR_SUPPORTED_SHORT_NAME
};
inline constexpr const char* arrayTypeQualifiedNames[kNumSupportedArrayTypes] = {
#define VEXLAR_SUPPORTED_QUALIFIED_NAME(E, T, S, C, R, CX, F, CC) "vexlar." S,
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_QUALIFIED_NAME)
#undef VEXLAR_SUPPORTED_QUALIFIED_NAME
};
// The array.array type code of each Python type ("dfbBhHiIlLB").
inline constexpr char arrayArrayTypeCodes[kNumSupportedArrayTypes] = {
#define VEXLAR_SUPPORTED_TYPE_CODE(E, T, S, C, R, CX, F, CC) C,
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_TYPE_CODE)
#undef VEXLAR_SUPPORTED_TYPE_CODE
};

inline constexpr const char* qualifiedNameOf(SupportedArrayEnum e) noexcept {
    return arrayTypeQualifiedNames[toIndex(e)];
}
inline constexpr char arrayArrayTypeCode(SupportedArrayEnum e) noexcept {
    return arrayArrayTypeCodes[toIndex(e)];
}

// Compile-time traits of every element type; std::complex<U> answers like U.
template <typename T>
struct SupportedArrayTraits;
#define VEXLAR_SUPPORTED_TRAITS(E, T, S, C, R, CX, F, CC)                          \
    template <>                                                                  \
    struct SupportedArrayTraits<T> {                                             \
        static constexpr SupportedArrayEnum value = SupportedArrayEnum::E;       \
        static constexpr const char* shortName = S;                              \
        static constexpr bool mayBeComplex = CC;                                 \
    };
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_TRAITS)
#undef VEXLAR_SUPPORTED_TRAITS
template <typename U>
struct SupportedArrayTraits<std::complex<U>> : SupportedArrayTraits<U> {};
// No array holds char16 elements; messages about them name "double".
template <>
struct SupportedArrayTraits<char16_t> : SupportedArrayTraits<double> {};

template <typename T>
inline constexpr SupportedArrayEnum supportedArrayEnum = SupportedArrayTraits<T>::value;
template <typename T>
inline constexpr const char* elementClassName = SupportedArrayTraits<T>::shortName;

// The one switch over SupportedArrayEnum: calls f(static_cast<T*>(nullptr))
// with the element type T of e and returns its result. An out-of-range value
// (which no handle holds) is answered like logical.
template <typename F>
decltype(auto) withSupportedElementType(SupportedArrayEnum e, F&& f) {
    switch (e) {
#define VEXLAR_SUPPORTED_CASE(E, T, S, C, R, CX, FMT, CC) \
    case SupportedArrayEnum::E:                      \
        return std::forward<F>(f)(static_cast<T*>(nullptr));
        VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_CASE)
#undef VEXLAR_SUPPORTED_CASE
    }
    return std::forward<F>(f)(static_cast<bool*>(nullptr));
}

// The element type of an array object of Python element type T: T, or
// std::complex<T> for a complex object (a logical object is never complex).
// Calls f(static_cast<E*>(nullptr)) with that type E and returns its result.
template <typename T, typename F>
decltype(auto) withElementType(bool isComplex, F&& f) {
    if constexpr (SupportedArrayTraits<T>::mayBeComplex) {
        if (isComplex) return std::forward<F>(f)(static_cast<std::complex<T>*>(nullptr));
    } else {
        (void)isComplex;
    }
    return std::forward<F>(f)(static_cast<T*>(nullptr));
}

// The same choice for a Python element type known only at run time.
template <typename F>
decltype(auto) withElementType(SupportedArrayEnum e, bool isComplex, F&& f) {
    return withSupportedElementType(e, [&](auto* tag) -> decltype(auto) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return withElementType<T>(isComplex, f);
    });
}

// The Python type of a runtime element type code.
struct SupportedArrayType {
    bool m_isValid;
    SupportedArrayEnum m_supportedArrayEnum;
    bool m_isComplex;
};
inline constexpr SupportedArrayType unsupportedArrayTypeResult{false, SupportedArrayEnum::Double, false};

namespace detail {
inline constexpr int kNumTypeCodes = 23;  // 0 .. 22
constexpr std::array<SupportedArrayType, kNumTypeCodes> makeSupportedTypeTable() {
    std::array<SupportedArrayType, kNumTypeCodes> t{};
    for (auto& entry : t) entry = unsupportedArrayTypeResult;
#define VEXLAR_SUPPORTED_CODE_ROW(E, T, S, C, R, CX, F, CC)                                   \
    t[static_cast<int>(data::ArrayTypeCode::R)] = {true, SupportedArrayEnum::E, false};      \
    if (CC) t[static_cast<int>(data::ArrayTypeCode::CX)] = {true, SupportedArrayEnum::E, true};
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_CODE_ROW)
#undef VEXLAR_SUPPORTED_CODE_ROW
    return t;
}
inline constexpr std::array<SupportedArrayType, kNumTypeCodes> supportedTypeTable = makeSupportedTypeTable();
}  // namespace detail

// Maps an ArrayTypeCode to its Python type; char16, 2 and every code outside
// 0..22 give unsupportedArrayTypeResult.
constexpr SupportedArrayType supportedEnumOfArrayType(int32_t code) noexcept {
    if (code < 0 || code >= detail::kNumTypeCodes) return unsupportedArrayTypeResult;
    return detail::supportedTypeTable[static_cast<std::size_t>(code)];
}

// The runtime element type code of a Python type and complexity.
constexpr int32_t arrayTypeCodeOf(SupportedArrayEnum e, bool isComplex) noexcept {
    switch (e) {
#define VEXLAR_SUPPORTED_CODE_CASE(E, T, S, C, R, CX, F, CC) \
    case SupportedArrayEnum::E:                           \
        return static_cast<int32_t>((CC && isComplex) ? data::ArrayTypeCode::CX : data::ArrayTypeCode::R);
        VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_SUPPORTED_CODE_CASE)
#undef VEXLAR_SUPPORTED_CODE_CASE
    }
    return -1;
}

// The one-character buffer format of a runtime element type code, or null
// (complex types, char16 and unknown codes have none). The texts are static.
const char* formatCodeOfArrayType(int32_t code) noexcept;
// (core/BufferFormats.cpp; the format of an Array is formatCodeOfArray in
// core/BufferFormats.hpp.)

}  // namespace vexlar::python
