// Range-checked conversion of integers and doubles into real element types.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "tests/cpp/support/ConversionTestSupport.hpp"
#include "conversion/CheckedConversion.hpp"

namespace vexlar::test {
namespace {

using python::CheckedValue;
using python::convertDoubleChecked;
using python::convertLongChecked;

// Feeds integers and doubles to the checked conversions through one helper, expectChecked, which
// compares the success flag, the value and the whole message. Hand-written rows cover the limits
// of single types, and typed tests repeat the edges and NaN for every type in IntegerTargets.
// Integer targets refuse what their range cannot hold, whereas bool, float and double accept every
// input tried here. Expected singles near the overflow point are taken from singleOf, which is
// itself pinned at three points.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One conversion: an accepted value (message empty), or a refusal with
// {0, false} and exactly `message` on the stream.
template <typename T, typename In>
void expectChecked(In input, std::optional<T> expected, const std::string& message = "") {
    SCOPED_TRACE("input " + describe(input) + " into " + python::shortTypeName<T>());
    std::ostringstream messages;
    CheckedValue<T> result;
    if constexpr (std::is_floating_point_v<In>)
        result = convertDoubleChecked<T>(input, messages);
    else
        result = convertLongChecked<T>(input, messages);
    if (expected) {
        EXPECT_TRUE(result.m_ok);
        // Some rows expect NaN, which compares unequal to itself, so a plain == would fail them.
        EXPECT_TRUE(sameValue(result.m_value, *expected))
            << "got " << describe(result.m_value) << ", expected " << describe(*expected);
        EXPECT_EQ(messages.str(), "") << "a success writes nothing";
    } else {
        EXPECT_FALSE(result.m_ok);
        EXPECT_TRUE(result.m_value == T(0));
        EXPECT_EQ(messages.str(), message);
    }
}

std::string refusal(const std::string& value, const std::string& type) {
    return "value (" + value + ") cannot be stored in a variable of type " + type + ".";
}

TEST(CheckedConversion, IntegerInputAtTheLimits) {
    expectChecked<int8_t>(int64_t{127}, 127);
    expectChecked<int8_t>(int64_t{-128}, -128);
    expectChecked<int8_t>(int64_t{128}, {}, refusal("128", "int8"));
    expectChecked<int8_t>(int64_t{-129}, {}, refusal("-129", "int8"));
    expectChecked<uint8_t>(int64_t{255}, 255);
    expectChecked<uint8_t>(int64_t{-1}, {}, refusal("-1", "uint8"));
    expectChecked<int16_t>(int64_t{-32769}, {}, refusal("-32769", "int16"));
    expectChecked<uint16_t>(int64_t{65536}, {}, refusal("65536", "uint16"));
    expectChecked<int32_t>(int64_t{-2147483648LL}, INT32_MIN);
    expectChecked<int32_t>(int64_t{2147483648LL}, {}, refusal("2147483648", "int32"));
    expectChecked<uint32_t>(int64_t{4294967295LL}, 4294967295u);
    expectChecked<uint32_t>(int64_t{4294967296LL}, {}, refusal("4294967296", "uint32"));
    expectChecked<int64_t>(INT64_MIN, INT64_MIN);
    expectChecked<int64_t>(INT64_MAX, INT64_MAX);
    // The input is a signed 64-bit integer, so its largest value still fits uint64 and only
    // negative input can be refused.
    expectChecked<uint64_t>(INT64_MAX, uint64_t{INT64_MAX});
    expectChecked<uint64_t>(int64_t{-1}, {}, refusal("-1", "uint64"));
    expectChecked<char16_t>(int64_t{65535}, char16_t{0xFFFF});
    // The range is that of 16 bits, 0 to 65535, but the message names the type as double.
    expectChecked<char16_t>(int64_t{65536}, {}, refusal("65536", "double"));
    expectChecked<char16_t>(int64_t{-1}, {}, refusal("-1", "double"));
}

TEST(CheckedConversion, IntegerInputThatNeverFails) {
    expectChecked<bool>(int64_t{0}, false);
    expectChecked<bool>(int64_t{2}, true);
    expectChecked<bool>(int64_t{-1}, true);
    // INT64_MAX needs 63 significant bits and a double has 53, so both the result and this literal
    // are 2**63.
    expectChecked<double>(INT64_MAX, 9223372036854775807.0);
    expectChecked<float>(INT64_MIN, -9223372036854775808.0f);
    // 16777217 is 2**24 + 1, halfway between the singles 16777216 and 16777218; the tie goes to
    // the even one.
    expectChecked<float>(int64_t{16777217}, 16777216.0f);  // nearest single
}

TEST(CheckedConversion, DoubleInputIsTestedAtTheLimitsThenTruncated) {
    // The fraction is dropped before the range matters, so int8 takes everything strictly between
    // -129 and 128: 127.9 gives 127, and 128.0 is the first refusal.
    expectChecked<int8_t>(127.9, 127);
    expectChecked<int8_t>(-128.9, -128);
    expectChecked<int8_t>(-129.0, {}, refusal("-129", "int8"));
    expectChecked<int8_t>(128.0, {}, refusal("128", "int8"));
    // Truncation goes towards zero, so an unsigned target accepts negative input above -1.
    expectChecked<uint8_t>(-0.99, 0);
    expectChecked<uint8_t>(255.99, 255);
    expectChecked<uint8_t>(-1.0, {}, refusal("-1", "uint8"));
    expectChecked<int16_t>(-32769.0, {}, refusal("-32769", "int16"));
    // Doubles are written with six significant digits, so 4294967296 appears as 4.29497e+09, while
    // integer input is written in full.
    expectChecked<uint32_t>(4294967296.0, {}, refusal("4.29497e+09", "uint32"));
    expectChecked<int32_t>(1e10, {}, refusal("1e+10", "int32"));
    expectChecked<int64_t>(-9223372036854775808.0, INT64_MIN);
    // Doubles just below -2**63 are 2048 apart, so this is the first one outside the range.
    expectChecked<int64_t>(-9223372036854777856.0, {}, refusal("-9.22337e+18", "int64"));
    // This is 2**63 - 1024, the largest double below 2**63. INT64_MAX itself has no double and
    // rounds up to 2**63, so a test of the form "input <= double(INT64_MAX)" would let the next
    // row through to an undefined cast.
    expectChecked<int64_t>(9223372036854774784.0, 9223372036854774784LL);
    expectChecked<int64_t>(9223372036854775808.0, {}, refusal("9.22337e+18", "int64"));
    expectChecked<uint64_t>(18446744073709549568.0, 18446744073709549568ULL);
    expectChecked<uint64_t>(18446744073709551616.0, {}, refusal("1.84467e+19", "uint64"));
    expectChecked<char16_t>(65535.5, char16_t{0xFFFF});
    expectChecked<char16_t>(65536.0, {}, refusal("65536", "double"));
    expectChecked<int8_t>(kInf, {}, refusal("inf", "int8"));
    expectChecked<uint64_t>(-kInf, {}, refusal("-inf", "uint64"));
}

template <typename T>
class CheckedIntegerTarget : public ::testing::Test {};
TYPED_TEST_SUITE(CheckedIntegerTarget, IntegerTargets);

// A double is accepted exactly when its truncation lies in the range, at
// both ends of every integer type (int64's minimum -2**63 included).
TYPED_TEST(CheckedIntegerTarget, DoublesAtTheEdgesOfTheRange) {
    using T = TypeParam;
    // Each edge comes with an optional result: a value if the truncated input fits, or nothing if
    // a refusal is due.
    for (const auto& [input, expected] : doubleEdges<T>()) {
        if (expected)
            expectChecked<T>(input, expected);
        else
            expectChecked<T>(input, expected, refusal(formatG(input), python::shortTypeName<T>()));
    }
}

// No integer holds a NaN: every integer target refuses it with its own name
// (a cast of NaN to an integer would be undefined), and a NaN is written
// "nan" whatever its sign.
TYPED_TEST(CheckedIntegerTarget, RefusesNaNOfEitherSign) {
    using T = TypeParam;
    // Without the sign bit the second NaN below would merely repeat the first.
    ASSERT_TRUE(std::signbit(-kNaN));
    expectChecked<T>(kNaN, {}, refusal("nan", python::shortTypeName<T>()));
    expectChecked<T>(-kNaN, {}, refusal("nan", python::shortTypeName<T>()));
}

// A double goes to its nearest single; infinity only where that rounding
// overflows, from 3.4028235677973366e38 (halfway from the largest single to
// 2**128) up. The expected values come from the struct-packing oracle.
TEST(CheckedConversion, DoubleInputToSingleRoundsToNearest) {
    // The largest single is 2**128 - 2**104, and this is 2**128 - 2**103. The tie rounds to even,
    // which here means up and out of range.
    const double overflowsFrom = 3.4028235677973366e38;
    // The small magnitudes cover the other end: the smallest subnormal single survives, and 1e-50,
    // far below half of it, becomes zero.
    for (double magnitude : {3.4028234663852886e38, 3.4028235e38, std::nextafter(overflowsFrom, 0.0),
                             overflowsFrom, 1e39, 0x1p128, 1e300, 1.401298464324817e-45, 1e-50}) {
        for (double input : {magnitude, -magnitude})
            expectChecked<float>(input, singleOf(floatExpression(input)));
    }
    // These check the oracle, so that it and the conversion cannot agree on a wrong answer at the
    // overflow point.
    EXPECT_EQ(singleOf(floatExpression(3.4028235e38)), FLT_MAX);
    EXPECT_EQ(singleOf(floatExpression(std::nextafter(overflowsFrom, 0.0))), FLT_MAX);
    EXPECT_EQ(singleOf(floatExpression(overflowsFrom)), HUGE_VALF);
}

TEST(CheckedConversion, DoubleInputToSingleNeverFails) {
    expectChecked<float>(3.4028234663852886e38, FLT_MAX);
    // Overflow to a single is a success that yields an infinity, with no message.
    expectChecked<float>(-1e39, -HUGE_VALF);
    expectChecked<float>(kInf, HUGE_VALF);
    expectChecked<float>(kNaN, std::numeric_limits<float>::quiet_NaN());
    expectChecked<float>(0.1, 0.1f);
}

TEST(CheckedConversion, DoubleInputToDoubleAndLogical) {
    expectChecked<double>(-kInf, -kInf);
    expectChecked<double>(kNaN, kNaN);
    expectChecked<bool>(0.0, false);
    expectChecked<bool>(-0.0, false);
    expectChecked<bool>(0.5, true);
    // The logical value is "differs from zero", which holds for NaN and fails for both zeros.
    expectChecked<bool>(kNaN, true);
}

}  // namespace
}  // namespace vexlar::test
