// Compile-time traits of the runtime's element types (their table is
// runtime/ElementTypeCodes.hpp): the type code of each C++ element type, its
// complexity and component type, and a type list of all 22.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/ElementTypeCodes.hpp"

namespace vexlar::data {

template <typename... Ts>
struct TypeList {};

namespace detail {
template <typename List>
struct DropFirst;
template <typename First, typename... Rest>
struct DropFirst<TypeList<First, Rest...>> {
    using type = TypeList<Rest...>;
};
}  // namespace detail

// All 22 element types, in type-code order (generated from the table).
#define VEXLAR_TYPE_LIST_ENTRY(T, Code) , T
using ElementTypes =
    typename detail::DropFirst<TypeList<void VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_TYPE_LIST_ENTRY)>>::type;
#undef VEXLAR_TYPE_LIST_ENTRY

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

// Calls f(static_cast<T*>(nullptr)) once for each element type, in code order.
template <typename F, typename... Ts>
constexpr void forEachType(TypeList<Ts...>, F&& f) {
    (f(static_cast<Ts*>(nullptr)), ...);
}

}  // namespace vexlar::data
