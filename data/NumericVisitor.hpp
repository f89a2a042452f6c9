// apply_numeric_visitor: runs one operation record (data/VisitorRecords.hpp)
// for the element type of an array whose type is known only at run time.
//
// The dispatch reads the array's ArrayTypeCode (one runtime call), narrows the
// Array to the typed array class of that code with the runtime's type check
// (one more runtime call) and calls the record's operation with it. The table
// from code to class is VEXLAR_FOR_EACH_ELEMENT_TYPE; the one switch below is
// generated from it.
//
// Sharing form, apply_numeric_visitor(const Array&, visitor): the typed array
// shares the caller's runtime array for the call; the caller's Array is
// unchanged in every outcome.
//
// Moving form, apply_numeric_visitor(Array&&, visitor): the runtime array is
// moved through the typed array into the operation, which may move it on into
// its result. When anything throws (the type query, the narrowing, the
// operation), the runtime array goes back into the caller's Array as long as
// the typed array still holds it, so a failed call never leaves the caller
// with an empty Array.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "data/Array.hpp"
#include "data/ElementTypes.hpp"
#include "data/Exceptions.hpp"
#include "data/VisitorOperations.hpp"
#include "data/VisitorRecords.hpp"

namespace vexlar::data {

// The typed array class of each element type: TypedArray<T>, and CharArray
// for char16_t.
template <typename T>
struct TypedArrayClassOf {
    using type = TypedArray<T>;
};
template <>
struct TypedArrayClassOf<char16_t> {
    using type = CharArray;
};
template <typename T>
using TypedArrayClass = typename TypedArrayClassOf<T>::type;

namespace dispatch_detail {

[[noreturn]] inline void throwInvalidArrayType() {
    throw detail::ArrayException<vexlar::Exception, 9>(
        std::string("Invalid type of array passed to apply_numeric_visitor."));
}

template <typename T, typename V>
typename V::ResultType visitShared(const Array& array, const V& visitor) {
    TypedArrayClass<T> typed(array);
    return visitor(static_cast<TypedArray<T>&&>(typed));
}

template <typename T, typename V>
typename V::ResultType visitMoved(Array& array, const V& visitor) {
    // The narrowing constructor gives the runtime array back to `array`
    // whenever it throws.
    TypedArrayClass<T> typed(std::move(array));
    try {
        return visitor(static_cast<TypedArray<T>&&>(typed));
    } catch (...) {
        // Whatever the operation left in the typed array (the runtime array,
        // or a copy-on-write replacement of it) is the caller's again.
        array = static_cast<Array&&>(typed);
        throw;
    }
}

}  // namespace dispatch_detail

// The one switch over the runtime's type codes: calls
// f(static_cast<T*>(nullptr)) for the element type T of `code` and returns its
// result; a code without an element type (2, negative, above 22) throws
// ArrayExceptionOf<9> "Invalid type of array passed to apply_numeric_visitor.".
// Code that already knows an array's type code (a walk that read it once)
// selects its per-type work with this instead of a further dispatch.
template <typename F>
decltype(auto) onTypeCode(int32_t code, F&& f) {
    switch (code) {
#define VEXLAR_DISPATCH_CASE(T, Code)               \
    case static_cast<int32_t>(ArrayTypeCode::Code): \
        return f(static_cast<T*>(nullptr));
        VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_DISPATCH_CASE)
#undef VEXLAR_DISPATCH_CASE
        default:
            dispatch_detail::throwInvalidArrayType();
    }
}

template <typename V>
typename V::ResultType apply_numeric_visitor(const Array& array, const V& visitor) {
    return onTypeCode(array.fetchArrayType(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return dispatch_detail::visitShared<T>(array, visitor);
    });
}

template <typename V>
typename V::ResultType apply_numeric_visitor(Array&& array, const V& visitor) {
    return onTypeCode(array.fetchArrayType(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return dispatch_detail::visitMoved<T>(array, visitor);
    });
}

}  // namespace vexlar::data
