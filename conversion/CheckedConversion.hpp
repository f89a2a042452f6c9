// Range-checked conversion of one number into one real element type.
//
// convertLongChecked<T> takes a signed 64-bit integer (a Python int as the
// integer read gives it), convertDoubleChecked<T> a double (a Python float or
// one part of a Python complex). Both return a CheckedValue<T>; on a refusal
// they write exactly one message to the caller's stream and return {0, false}.
// They throw nothing, set no Python error and keep no state.
//
// checkLong<T> / checkDouble<T> are the same tests without a stream: the
// converters call those first and build a message only for a refusal, so a
// successful conversion formats no text.
#pragma once

#include <boost/numeric/conversion/cast.hpp>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <ostream>
#include <type_traits>

namespace vexlar::python {

// The converted value and whether it holds one; {0, false} on a refusal.
template <typename T>
struct CheckedValue {
    T m_value;
    bool m_ok;
};

// The name by which messages call an element type: the short name of the
// Python array type it belongs to (char16 elements live in double arrays).
template <typename T>
constexpr const char* shortTypeName() noexcept {
    if constexpr (std::is_same_v<T, int8_t>) return "int8";
    else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
    else if constexpr (std::is_same_v<T, int16_t>) return "int16";
    else if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
    else if constexpr (std::is_same_v<T, int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
    else if constexpr (std::is_same_v<T, int64_t>) return "int64";
    else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
    else if constexpr (std::is_same_v<T, float>) return "single";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, bool>) return "logical";
    else if constexpr (std::is_same_v<T, char16_t>) return "double";
    else static_assert(sizeof(T) == 0, "not a real element type");
}

// Writes the refusal text "value (<value>) cannot be stored in a variable of
// type <name>." with the stream's own formatting of the value; a NaN is
// written "nan" whatever its sign bit.
template <typename V>
inline void writeRangeMessage(std::ostream& messages, const V& value, const char* typeName) {
    messages << "value (";
    if constexpr (std::is_floating_point_v<V>) {
        if (std::isnan(value))
            messages << "nan";
        else
            messages << value;
    } else {
        messages << value;
    }
    messages << ") cannot be stored in a variable of type " << typeName << ".";
}

namespace detail {

template <typename T>
inline constexpr bool isCheckedIntegerTarget =
    std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <typename T, typename S>
inline CheckedValue<T> numericCastChecked(S value) noexcept {
    try {
        return {boost::numeric_cast<T>(value), true};
    } catch (const boost::numeric::bad_numeric_cast&) {
        return {T(0), false};
    }
}

constexpr double twoToThe(int exponent) noexcept {
    double result = 1.0;
    for (int k = 0; k < exponent; ++k) result *= 2.0;
    return result;
}

// A double into an integer type: accepted exactly when its truncation toward
// zero lies in the type's range, i.e. when it lies strictly between min - 1
// and max + 1. Both bounds are doubles held exactly (max + 1 is a power of
// two; min - 1 is -1, or -(2**d + 1) with d < 53), except for a signed type of
// 53 or more value bits, where no double lies strictly between min - 1 and
// min and the lower test is x >= min. A NaN fails every comparison.
template <typename T>
inline CheckedValue<T> truncateChecked(double value) noexcept {
    using L = std::numeric_limits<T>;
    constexpr double aboveMax = twoToThe(L::digits);
    bool inRange = value < aboveMax;
    if constexpr (!L::is_signed)
        inRange = inRange && value > -1.0;
    else if constexpr (L::digits < 53)
        inRange = inRange && value > -aboveMax - 1.0;
    else
        inRange = inRange && value >= -aboveMax;
    if (!inRange) return {T(0), false};
    return {static_cast<T>(value), true};  // truncates toward zero
}

}  // namespace detail

// The largest single, and the least magnitude that rounds beyond it: halfway
// from the largest single to 2**128, where rounding to nearest, ties to even,
// goes up (the largest single's last digit is odd).
inline constexpr double largestSingle = 0x1.fffffep127;
inline constexpr double singleOverflowsFrom = 0x1.ffffffp127;
static_assert(largestSingle == static_cast<double>(std::numeric_limits<float>::max()));

// A double as its nearest single under rounding to nearest, ties to even:
// infinity with the value's sign only where that rounding overflows; a NaN
// stays a NaN. Never casts a double beyond the single range.
inline float nearestSingle(double value) noexcept {
    const double magnitude = std::fabs(value);
    if (!(magnitude > largestSingle)) return static_cast<float>(value);  // NaN too
    const float top = magnitude < singleOverflowsFrom ? std::numeric_limits<float>::max()
                                                      : std::numeric_limits<float>::infinity();
    return std::signbit(value) ? -top : top;
}

// The test of convertLongChecked<T> without the message.
template <typename T>
inline CheckedValue<T> checkLong(int64_t value) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return {value != 0, true};
    } else if constexpr (std::is_floating_point_v<T>) {
        return {static_cast<T>(value), true};  // nearest value, never refused
    } else {
        static_assert(detail::isCheckedIntegerTarget<T>, "not a real element type");
        return detail::numericCastChecked<T>(value);
    }
}

// The test of convertDoubleChecked<T> without the message.
template <typename T>
inline CheckedValue<T> checkDouble(double value) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return {value != 0.0, true};  // a NaN is true
    } else if constexpr (std::is_same_v<T, double>) {
        return {value, true};
    } else if constexpr (std::is_same_v<T, float>) {
        return {nearestSingle(value), true};
    } else {
        static_assert(detail::isCheckedIntegerTarget<T>, "not a real element type");
        return detail::truncateChecked<T>(value);  // refuses a NaN: no integer holds one
    }
}

namespace detail {
// A checked result, with the refusal text written for the targets that have
// one (the integer targets); the other targets never refuse.
template <typename T, typename V>
inline CheckedValue<T> withRangeMessage(CheckedValue<T> result, const V& value, std::ostream& messages) {
    if constexpr (isCheckedIntegerTarget<T>) {
        if (!result.m_ok) writeRangeMessage(messages, value, shortTypeName<T>());
    } else {
        (void)value;
        (void)messages;
    }
    return result;
}
}  // namespace detail

template <typename T>
inline CheckedValue<T> convertLongChecked(int64_t value, std::ostream& messages) {
    return detail::withRangeMessage<T>(checkLong<T>(value), value, messages);
}

template <typename T>
inline CheckedValue<T> convertDoubleChecked(double value, std::ostream& messages) {
    return detail::withRangeMessage<T>(checkDouble<T>(value), value, messages);
}

}  // namespace vexlar::python
