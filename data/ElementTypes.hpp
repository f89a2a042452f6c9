// The element types of the array runtime: one table from C++ element type to
// runtime type code. Every per-type instantiation in the project is driven
// from VEXLAR_FOR_EACH_ELEMENT_TYPE (or the ElementTypes type list built from
// it), so adding or checking a type happens in one place.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

template <typename... Ts>
struct TypeList {};


// All 22 element types, in type-code order.
using ElementTypes = TypeList<bool, char16_t, double, float, int8_t, uint8_t, int16_t, uint16_t,
                              int32_t, uint32_t, int64_t, uint64_t, std::complex<double>,
                              std::complex<float>, std::complex<int8_t>, std::complex<uint8_t>,
                              std::complex<int16_t>, std::complex<uint16_t>, std::complex<int32_t>,
                              std::complex<uint32_t>, std::complex<int64_t>, std::complex<uint64_t>>;

template <typename T>
struct IsComplex : std::false_type {};
template <typename U>
struct IsComplex<std::complex<U>> : std::true_type {};
template <typename T>
inline constexpr bool isComplex = IsComplex<T>::value;

// The component type of an element: U for std::complex<U>, T itself otherwise.
template <typename T>
struct Component {
    using type = T;
};
template <typename U>
struct Component<std::complex<U>> {
    using type = U;
};
template <typename T>
using ComponentType = typename Component<T>::type;

template <typename T>
struct ElementTraits;  // only the 22 element types have traits

#define VEXLAR_DEFINE_ELEMENT_TRAITS(T, Code)                        \
    template <>                                                      \
    struct ElementTraits<T> {                                        \
        static constexpr ArrayTypeCode code = ArrayTypeCode::Code;   \
        static constexpr int32_t codeValue = static_cast<int32_t>(ArrayTypeCode::Code); \
    };
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_DEFINE_ELEMENT_TRAITS)
#undef VEXLAR_DEFINE_ELEMENT_TRAITS

template <typename T>
inline constexpr int32_t arrayTypeCodeOf = ElementTraits<T>::codeValue;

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

// Calls f(static_cast<T*>(nullptr)) once for each element type, in code order.
template <typename F, typename... Ts>
constexpr void forEachType(TypeList<Ts...>, F&& f) {
    (f(static_cast<Ts*>(nullptr)), ...);
}

}  // namespace vexlar::data
