// Shared by the conversion tests: the embedded interpreter's names, and the
// check of one conversion outcome.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "conversion/ConversionResult.hpp"
#include "conversion/PyRef.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::test {

using python::ConversionResult;
using python::PyRef;

// The targets of the integer kind: the eight integer types and char16.
using IntegerTargets =
    ::testing::Types<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, char16_t>;

// Evaluates a Python expression in the test namespace (see the main file for
// the helper classes it defines); fails the test when it does not evaluate.
PyRef eval(const std::string& expression);
// repr() of an object; "<null>" for null.
std::string reprOf(PyObject* object);
// The single nearest to the float or int `expression` evaluates to, by the
// interpreter-side oracle `single` (struct packing for a float, exact integer
// rounding for an int): the expected value at the edges of the single range.
float singleOf(const std::string& expression);

// What a conversion should give: a value, or a refusal.
enum class Outcome { Value, TypeError, OverflowError, Empty };

template <typename T>
struct Expected {
    Outcome m_outcome;
    T m_value;
    std::string m_message;
};
template <typename T>
Expected<T> value(T v) { return {Outcome::Value, v, {}}; }
template <typename T>
Expected<T> typeError(std::string message) { return {Outcome::TypeError, T{}, std::move(message)}; }
template <typename T>
Expected<T> overflowError(std::string message) { return {Outcome::OverflowError, T{}, std::move(message)}; }

// Equal values, a NaN matching a NaN.
template <typename T>
bool sameValue(T a, T b) {
    if constexpr (data::isComplex<T>) {
        return sameValue(a.real(), b.real()) && sameValue(a.imag(), b.imag());
    } else if constexpr (std::is_floating_point_v<T>) {
        return (std::isnan(a) && std::isnan(b)) || a == b;
    } else {
        return a == b;
    }
}

template <typename T>
std::string describe(T v) {
    std::ostringstream out;
    out.precision(17);
    if constexpr (data::isComplex<T>) {
        out << "(" << describe(v.real()) << ", " << describe(v.imag()) << ")";
    } else if constexpr (std::is_floating_point_v<T>) {
        out << v;
    } else if constexpr (std::is_same_v<T, bool>) {
        out << (v ? "true" : "false");
    } else if constexpr (std::is_signed_v<T>) {
        out << static_cast<long long>(v);
    } else {
        out << static_cast<unsigned long long>(v);
    }
    return out.str();
}

// A double as Python source that evaluates to exactly that float.
inline std::string floatExpression(double v) {
    std::ostringstream out;
    out.precision(17);
    out << "float(" << v << ")";
    return out.str();
}

// A double as a refusal text writes it: %g, six significant digits.
inline std::string formatG(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The doubles at the edges of an integer type's range, with the element each
// gives: a double is held exactly when its truncation toward zero lies in
// the range. The minimum (0 or -2**d) is always a double; the maximum
// (2**d - 1) only below 2**53, and above it the largest double short of
// 2**d stands in. Each comes with its neighbours beyond and just inside.
template <typename T>
std::vector<std::pair<double, std::optional<T>>> doubleEdges() {
    using L = std::numeric_limits<T>;
    const double min = static_cast<double>(L::min());
    const double aboveMax = std::ldexp(1.0, L::digits);  // max + 1
    std::vector<std::pair<double, std::optional<T>>> rows{{min, L::min()}};
    if (min - 1.0 != min) {  // the integer below the minimum is a double
        rows.push_back({min - 1.0, std::nullopt});
        rows.push_back({std::nextafter(min - 1.0, 0.0), L::min()});  // truncates to the minimum
    } else {
        rows.push_back({std::nextafter(min, -HUGE_VAL), std::nullopt});
    }
    if constexpr (L::digits < 53) {
        rows.push_back({aboveMax - 1.0, L::max()});
        rows.push_back({std::nextafter(aboveMax, 0.0), L::max()});  // truncates to the maximum
    } else {
        // One double step, 2**(d - 53), below max + 1.
        rows.push_back({std::nextafter(aboveMax, 0.0), T(L::max() - (T(1) << (L::digits - 53)) + 1)});
    }
    rows.push_back({aboveMax, std::nullopt});
    return rows;
}

inline PyObject* exceptionTypeOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::TypeError: return PyExc_TypeError;
        case Outcome::OverflowError: return PyExc_OverflowError;
        default: return nullptr;
    }
}

// Converts the value of `expression` with `convert` and checks the outcome,
// that no Python error is left set, that the object's reference count is
// unchanged and that the result's overflow flag is clear.
template <typename T, typename Convert>
void expectConversion(const std::string& expression, const Expected<T>& expected, Convert convert) {
    SCOPED_TRACE("object: " + expression);
    PyRef object = eval(expression);
    ASSERT_TRUE(object);
    const Py_ssize_t references = Py_REFCNT(object.get());
    ConversionResult<T> result = convert(object.get());
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "a Python error is left set";
    PyErr_Clear();
    EXPECT_EQ(Py_REFCNT(object.get()), references);
    EXPECT_FALSE(result.m_overflow);
    if (expected.m_outcome == Outcome::Value) {
        ASSERT_TRUE(result.m_value.has_value()) << "refused: " << result.m_message;
        EXPECT_TRUE(sameValue(*result.m_value, expected.m_value))
            << "got " << describe(*result.m_value) << ", expected " << describe(expected.m_value);
        EXPECT_EQ(result.m_exceptionType, nullptr);
        EXPECT_EQ(result.m_message, "");
    } else {
        EXPECT_FALSE(result.m_value.has_value()) << "accepted as " << describe(*result.m_value);
        EXPECT_EQ(result.m_exceptionType, exceptionTypeOf(expected.m_outcome));
        EXPECT_EQ(result.m_message, expected.m_message);
    }
}

}  // namespace vexlar::test
