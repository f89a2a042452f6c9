// Python objects into elements: one table per kind of element type.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "tests/cpp/support/ConversionTestSupport.hpp"
#include "conversion/PyObjectToElement.hpp"

namespace vexlar::test {
namespace {

using python::convertPyObject;

// Runs convertPyObject over tables that pair a Python expression with the expected value or error.
// expectRows passes each row to expectConversion along with a callable that does the conversion,
// and nonNumberRows supplies the refusals for objects that are not numbers. Expected edges come
// from hand-written limits in integerCase, from doubleEdges and, for singles, from the singleOf
// oracle. Plain integer elements refuse every float by type, whereas integer parts of complex
// elements truncate floats and refuse only what is out of range.
const std::string kTooLarge = "Python int too large to convert to C long";
const std::string kNotNumeric = "value is not numeric.";
const std::string kSequence = "sequence passed when scalar was expected.";
const std::string kNone = "value must not be 'None'.";
const std::string kNoMatch = "type does not match.";
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value is passed as text because its form depends on the source: an int appears in full, a
// float with six digits, as in "9.22337e+18".
std::string refusal(const std::string& value, const std::string& type) {
    return "value (" + value + ") cannot be stored in a variable of type " + type + ".";
}
std::string noFloats(const std::string& type) {
    return "vexlar." + type + " does not accept floating-point values.";
}
std::string noComplex(const std::string& type) {
    return "vexlar." + type + " does not accept complex values if 'is_complex' is not set to 'True'.";
}

// A list of pairs, not a map, so an expression may occur twice. The unsigned types rely on this:
// "-1" is both their value just below the minimum and a row of its own.
template <typename T>
using Rows = std::vector<std::pair<std::string, Expected<T>>>;

// The flag goes straight to convertPyObject. The logical tables use both settings; the other
// tables leave it false, including the complex ones, which accept floats regardless.
template <typename T>
void expectRows(const Rows<T>& rows, bool allowNonInteger = false) {
    for (const auto& [expression, expected] : rows) {
        expectConversion<T>(expression, expected, [&](PyObject* object) {
            return convertPyObject<T>(object, allowNonInteger);
        });
    }
}

// The refusals every kind but complex shares for objects that are not numbers.
template <typename T>
Rows<T> nonNumberRows() {
    // A str is a sequence too but gets the "not numeric" message, so it has to be recognised ahead
    // of the general sequence test. Dicts and sets are not sequences in that sense and end at
    // "type does not match."
    return {
        {"'1'", typeError<T>(kNotNumeric)},
        {"''", typeError<T>(kNotNumeric)},
        {"[1]", typeError<T>(kSequence)},
        {"(1,)", typeError<T>(kSequence)},
        {"b'1'", typeError<T>(kSequence)},
        {"bytearray(b'1')", typeError<T>(kSequence)},
        {"range(1)", typeError<T>(kSequence)},
        {"None", typeError<T>(kNone)},
        {"{1: 2}", typeError<T>(kNoMatch)},
        {"{1}", typeError<T>(kNoMatch)},
        {"IndexOnly()", typeError<T>(kNoMatch)},
        {"FloatLike()", typeError<T>(kNoMatch)},
    };
}

// Takes the first table by value, so a temporary is moved in and extended without copying its
// rows.
template <typename T>
Rows<T> operator+(Rows<T> a, const Rows<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- integer kind

// The limits of one integer element type, and what lies just beyond them.
template <typename T>
struct IntegerCase {
    std::string name;  // as messages name the type
    std::string min, max;
    std::string belowMin, aboveMax;  // the ints just beyond
    // Kept per case because the message depends on where the int is stopped. 128 is refused by
    // int8 in its own name, whereas 2**63 does not even fit the C long read, so int64 reports that
    // instead. uint64 has one of each: its own refusal below 0 and the C long text above its
    // maximum.
    Expected<T> belowMinResult, aboveMaxResult;
};

// The limits are written as text because the ints just beyond them do not fit the type, and for
// the 64-bit types those texts must reach Python unrounded. Only the branch that matches T is
// compiled.
template <typename T>
IntegerCase<T> integerCase() {
    auto over = [](const std::string& v, const std::string& name) { return overflowError<T>(refusal(v, name)); };
    if constexpr (std::is_same_v<T, int8_t>)
        return {"int8", "-128", "127", "-129", "128", over("-129", "int8"), over("128", "int8")};
    else if constexpr (std::is_same_v<T, uint8_t>)
        return {"uint8", "0", "255", "-1", "256", over("-1", "uint8"), over("256", "uint8")};
    else if constexpr (std::is_same_v<T, int16_t>)
        return {"int16", "-32768", "32767", "-32769", "32768", over("-32769", "int16"), over("32768", "int16")};
    else if constexpr (std::is_same_v<T, uint16_t>)
        return {"uint16", "0", "65535", "-1", "65536", over("-1", "uint16"), over("65536", "uint16")};
    else if constexpr (std::is_same_v<T, int32_t>)
        return {"int32", "-2147483648", "2147483647", "-2147483649", "2147483648",
                over("-2147483649", "int32"), over("2147483648", "int32")};
    else if constexpr (std::is_same_v<T, uint32_t>)
        return {"uint32", "0", "4294967295", "-1", "4294967296", over("-1", "uint32"), over("4294967296", "uint32")};
    else if constexpr (std::is_same_v<T, int64_t>)
        return {"int64", "-9223372036854775808", "9223372036854775807", "-9223372036854775809",
                "9223372036854775808", overflowError<T>(kTooLarge), overflowError<T>(kTooLarge)};
    else if constexpr (std::is_same_v<T, uint64_t>)
        return {"uint64", "0", "18446744073709551615", "-1", "18446744073709551616", over("-1", "uint64"),
                overflowError<T>(kTooLarge)};
    else  // char16 elements belong to double arrays
        return {"double", "0", "65535", "-1", "65536", over("-1", "double"), over("65536", "double")};
}

template <typename T>
class IntegerKind : public ::testing::Test {};
TYPED_TEST_SUITE(IntegerKind, IntegerTargets);

TYPED_TEST(IntegerKind, Table) {
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    const IntegerCase<T> c = integerCase<T>();
    // uint64 is the one integer target that accepts ints above 2**63 - 1. It also names itself
    // when refusing an int far below zero, where the other types report the failed C long read.
    const bool isUInt64 = std::is_same_v<T, uint64_t>;
    // Floats are refused for their type before their value is looked at, so 1.0 fails just like
    // 1.5, nan and inf, with a TypeError and not a range message. The same goes for complex
    // numbers, even 0j.
    Rows<T> rows = {
        {c.min, value<T>(L::min())},
        {c.max, value<T>(L::max())},
        {c.belowMin, c.belowMinResult},
        {c.aboveMax, c.aboveMaxResult},
        {"-1", L::is_signed ? value<T>(T(-1)) : overflowError<T>(refusal("-1", c.name))},
        {"2**63", isUInt64 ? value<T>(T(uint64_t{1} << 63)) : overflowError<T>(kTooLarge)},
        {"2**64", overflowError<T>(kTooLarge)},
        {"-2**64", isUInt64 ? overflowError<T>(refusal("-18446744073709551616", "uint64"))
                            : overflowError<T>(kTooLarge)},
        {"True", value<T>(T(1))},
        {"False", value<T>(T(0))},
        {"IntSub(7)", value<T>(T(7))},
        {"1.5", typeError<T>(noFloats(c.name))},
        {"1.0", typeError<T>(noFloats(c.name))},
        {"nan", typeError<T>(noFloats(c.name))},
        {"-nan", typeError<T>(noFloats(c.name))},
        {"inf", typeError<T>(noFloats(c.name))},
        {"-inf", typeError<T>(noFloats(c.name))},
        {"FloatSub(1.0)", typeError<T>(noFloats(c.name))},
        {"1+2j", typeError<T>(noComplex(c.name))},
        {"ComplexSub(0j)", typeError<T>(noComplex(c.name))},
    };
    expectRows(rows + nonNumberRows<T>());
}

// uint64 holds every int in [0, 2**64); the ints beyond the signed 64-bit
// range are read as plain ints (IntSub's overrides would answer wrongly).
TEST(UInt64, AcceptsTheUpperHalfOfItsRange) {
    // 2**63 + 12345 would reveal a detour through double: doubles of that size are 2048 apart, so
    // the low digits would be lost. Ints above the range get the C long message, while ints below
    // it are refused with their full value, even under -2**63.
    expectRows<uint64_t>({
        {"2**63", value<uint64_t>(9223372036854775808ULL)},
        {"2**63 + 12345", value<uint64_t>(9223372036854788153ULL)},
        {"2**64 - 1", value<uint64_t>(UINT64_MAX)},
        {"IntSub(2**64 - 2)", value<uint64_t>(UINT64_MAX - 1)},
        {"2**64", overflowError<uint64_t>(kTooLarge)},
        {"IntSub(2**100)", overflowError<uint64_t>(kTooLarge)},
        {"-2**63 - 1", overflowError<uint64_t>(refusal("-9223372036854775809", "uint64"))},
        {"IntSub(-2**63 - 1)", overflowError<uint64_t>(refusal("-9223372036854775809", "uint64"))},
        {"-2**63", overflowError<uint64_t>(refusal("-9223372036854775808", "uint64"))},
    });
}

// ---------------------------------------------------------------- single, double

// Floats and ints at the top of the single range, with their negatives: the
// largest single, 3.4028235e38 (which rounds to it), the doubles just below
// and at 3.4028235677973366e38 (from which rounding overflows), and ints
// around 2**128 - 2**103 (that point) and 2**128. Some of those ints round
// to a double that is exactly the tie.
const std::vector<std::string> kSingleEdges = {
    "3.4028234663852886e38", "3.4028235e38", "math.nextafter(3.4028235677973366e38, 0)",
    "3.4028235677973366e38", "2**128 - 2**104", "2**128 - 2**104 + 1", "2**128 - 2**103 - 1",
    "2**128 - 2**103", "2**128 - 2**103 + 1", "2**128 - 1", "2**128", "2**128 + 1",
};

std::vector<std::string> withNegatives(const std::vector<std::string>& expressions) {
    std::vector<std::string> all;
    for (const std::string& e : expressions) {
        all.push_back(e);
        // The parentheses make the minus apply to the whole expression; without them "2**128 -
        // 2**104" would have only its first term negated.
        all.push_back("-(" + e + ")");
    }
    return all;
}

// Single and complex single parts round to the nearest single, as the oracle
// computes it.
TEST(SingleKind, TopOfTheRangeRoundsToNearest) {
    using CF = std::complex<float>;
    for (const std::string& e : withNegatives(kSingleEdges)) {
        // The oracle evaluates the same expression text that is converted, so the expected value
        // does not pass through a C++ literal.
        const float expected = singleOf(e);
        expectRows<float>({{e, value(expected)}});
        expectRows<CF>({{e, value(CF(expected, 0))}});
        // Expressions with "**" are ints here, and complex() would turn them into doubles first.
        // 2**128 - 2**103 - 1 would then become the tie 2**128 - 2**103 and go to infinity,
        // although its nearest single is the largest finite one.
        if (e.find("**") == std::string::npos) {  // a float: also as either part
            expectRows<CF>({{"complex(" + e + ", 1)", value(CF(expected, 1))},
                            {"complex(1, " + e + ")", value(CF(1, expected))}});
        }
    }
    // An int subclass rounds as its plain int, whatever it says of itself.
    expectRows<float>({{"IntSub(2**128 - 2**103 - 1)", value(FLT_MAX)},
                       {"IntSub(-2**128 + 2**103)", value(-kInfF)}});
}

TEST(SingleKind, Table) {
    // The type is spelled out because a bare braced list cannot be an operand of +. Floats beyond
    // the range, such as 1e39, become infinities and are not refused.
    expectRows<float>(Rows<float>{
        {"1.5", value(1.5f)},
        {"0.1", value(0.1f)},
        {"FloatSub(2.5)", value(2.5f)},
        {"1e39", value(kInfF)},
        {"-1e39", value(-kInfF)},
        {"inf", value(kInfF)},
        {"-inf", value(-kInfF)},
        {"nan", value(std::numeric_limits<float>::quiet_NaN())},
        {"True", value(1.0f)},
        {"-1", value(-1.0f)},
        {"16777217", value(16777216.0f)},
        {"IntSub(3)", value(3.0f)},
        {"1j", typeError<float>(noComplex("single"))},
        {"ComplexSub(1+0j)", typeError<float>(noComplex("single"))},
    } + nonNumberRows<float>());
}

// Ints beyond the signed 64-bit range become their nearest single; only an
// int beyond the largest single becomes an infinity, as a float would.
TEST(SingleKind, LargeIntsGoToTheirNearestSingle) {
    // Singles from 2**64 up are 2**41 apart, so 2**64 + 2**40 is halfway to the next one,
    // 18446746272732807168. One more unit must tip the result upwards. -10**400 is too large even
    // for a double, where Python's own conversion raises OverflowError, yet an infinity is
    // expected here.
    expectRows<float>({
        {"2**63", value(9223372036854775808.0f)},
        {"-2**63 - 1", value(-9223372036854775808.0f)},
        {"2**64", value(18446744073709551616.0f)},
        {"IntSub(2**100)", value(1267650600228229401496703205376.0f)},
        // Just past the tie between 2**64 and the next single: rounding to a
        // double first would land on the tie and go down to 2**64.
        {"2**64 + 2**40 + 1", value(18446746272732807168.0f)},
        {"-(2**64 + 2**40 + 1)", value(-18446746272732807168.0f)},
        {"IntSub(2**64 + 2**40 + 1)", value(18446746272732807168.0f)},
        {"2**64 + 2**40", value(18446744073709551616.0f)},          // a true tie goes to even
        {"2**64 + 2**40 - 1", value(18446744073709551616.0f)},
        {"int(3.4028234663852886e38)", value(FLT_MAX)},
        {"int(3.4028234663852886e38) - 1", value(FLT_MAX)},
        {"2**128", value(kInfF)},
        {"-10**400", value(-kInfF)},
    });
}

TEST(DoubleKind, Table) {
    // Ints reach a double through the signed 64-bit read, so 2**63 is refused although a double
    // could hold it exactly; a single accepts the same int. 2**53 + 1 lies halfway between two
    // doubles and goes to the even one, 2**53.
    expectRows<double>(Rows<double>{
        {"1.5", value(1.5)},
        {"FloatSub(2.5)", value(2.5)},
        {"nan", value(kNaN)},
        {"-inf", value(-HUGE_VAL)},
        {"1e308", value(1e308)},
        {"True", value(1.0)},
        {"-1", value(-1.0)},
        {"IntSub(3)", value(3.0)},
        {"2**63 - 1", value(9223372036854775807.0)},
        {"-2**63", value(-9223372036854775808.0)},
        {"2**53 + 1", value(9007199254740992.0)},
        {"2**63", overflowError<double>(kTooLarge)},
        {"-2**63 - 1", overflowError<double>(kTooLarge)},
        {"2+3j", typeError<double>(noComplex("double"))},
    } + nonNumberRows<double>());
}

// ---------------------------------------------------------------- complex kind

template <typename T>
class ComplexKind : public ::testing::Test {};
using ComplexTypes =
    ::testing::Types<std::complex<int8_t>, std::complex<uint8_t>, std::complex<int16_t>, std::complex<uint16_t>,
                     std::complex<int32_t>, std::complex<uint32_t>, std::complex<float>, std::complex<double>,
                     std::complex<int64_t>, std::complex<uint64_t>>;
TYPED_TEST_SUITE(ComplexKind, ComplexTypes);

// What every complex type does alike: numbers give (real, imaginary) parts,
// and objects that are not numbers are refused as by the other kinds
// (never taken as (0, 0)).
TYPED_TEST(ComplexKind, Table) {
    using T = TypeParam;
    // The values are small and not negative, so one table fits all ten types. A real number fills
    // the real part and leaves the imaginary part 0.
    expectRows<T>({
        {"2+3j", value(T(2, 3))},
        {"ComplexSub(1+2j)", value(T(1, 2))},
        {"3.0", value(T(3, 0))},
        {"FloatSub(4.0)", value(T(4, 0))},
        {"7", value(T(7, 0))},
        {"True", value(T(1, 0))},
        {"False", value(T(0, 0))},
        {"IntSub(5)", value(T(5, 0))},
        {"0j", value(T(0, 0))},
    });
    expectRows<T>(nonNumberRows<T>());
}

TEST(ComplexKind, IntegerPartsAreCheckedAndTruncated) {
    using C8 = std::complex<int8_t>;
    // Parts are truncated towards zero: 2.7-1.2j gives (2, -1), and -128.9 still fits as -128. An
    // int is first read as a C long, so 2**63 fails there with the general text, while 128 passes
    // the read and is refused in the name of int8.
    expectRows<C8>({
        {"2.7", value(C8(2, 0))},
        {"2.7-1.2j", value(C8(2, -1))},
        {"-128.9+127.9j", value(C8(-128, 127))},
        {"127", value(C8(127, 0))},
        {"128", overflowError<C8>(refusal("128", "int8"))},
        {"-129.0", overflowError<C8>(refusal("-129", "int8"))},
        {"200+300j", overflowError<C8>(refusal("200", "int8"))},  // the real part is refused first
        {"1+300j", overflowError<C8>(refusal("300", "int8"))},
        {"inf", overflowError<C8>(refusal("inf", "int8"))},
        {"2**63", overflowError<C8>(kTooLarge)},
    });
    using CU8 = std::complex<uint8_t>;
    // "-1.0" and "-1" start from a float and an int but must end in the same text, as a whole
    // float is written without a decimal point.
    expectRows<CU8>({
        {"-0.5", value(CU8(0, 0))},
        {"-1.0", overflowError<CU8>(refusal("-1", "uint8"))},
        {"-1", overflowError<CU8>(refusal("-1", "uint8"))},
        {"1-1j", overflowError<CU8>(refusal("-1", "uint8"))},
    });
    using C64 = std::complex<int64_t>;
    // The int 2**63 and the float 2.0**63 are the same number with different messages: the int
    // fails the C long read, the float fails the range test of the part. -2.0**63 is exactly the
    // minimum and is accepted in either part.
    expectRows<C64>({
        {"2**63 - 1", value(C64(INT64_MAX, 0))},
        {"-2**63", value(C64(INT64_MIN, 0))},
        {"2**63", overflowError<C64>(kTooLarge)},
        {"complex(-2.0**63, 0)", value(C64(INT64_MIN, 0))},
        {"complex(-2.0**63, -2.0**63)", value(C64(INT64_MIN, INT64_MIN))},
        {"complex(2.0**63, 0)", overflowError<C64>(refusal("9.22337e+18", "int64"))},
    });
}

template <typename T>
class ComplexIntegerParts : public ::testing::Test {};
using ComplexIntegerTypes =
    ::testing::Types<std::complex<int8_t>, std::complex<uint8_t>, std::complex<int16_t>, std::complex<uint16_t>,
                     std::complex<int32_t>, std::complex<uint32_t>, std::complex<int64_t>, std::complex<uint64_t>>;
TYPED_TEST_SUITE(ComplexIntegerParts, ComplexIntegerTypes);

// Each part goes in exactly when its truncation lies in the part type's
// range: the range's edges as floats, alone, as the real and as the
// imaginary part.
TYPED_TEST(ComplexIntegerParts, FloatsAtTheEdgesOfTheRange) {
    using T = TypeParam;
    using P = typename T::value_type;
    for (const auto& [input, part] : doubleEdges<P>()) {
        // The rows are evaluated by Python, so the C++ double has to be turned into an expression
        // first.
        const std::string x = floatExpression(input);
        if (part) {
            // The other part is 1, which every part type holds, so a refusal can only come from
            // the edge value, and an exchange of the two parts would show.
            expectRows<T>({{x, value(T(*part, 0))},
                           {"complex(" + x + ", 1)", value(T(*part, 1))},
                           {"complex(1, " + x + ")", value(T(1, *part))}});
        } else {
            // The message names the part type, such as int8, and not the complex type around it.
            // The same refusal is expected wherever the edge value stands.
            const auto refused = overflowError<T>(refusal(formatG(input), python::shortTypeName<P>()));
            expectRows<T>({{x, refused}, {"complex(" + x + ", 1)", refused}, {"complex(1, " + x + ")", refused}});
        }
    }
}

// No integer part holds a NaN: it is refused with the part type's name.
TEST(ComplexKind, IntegerPartsRefuseNaN) {
    using C8 = std::complex<int8_t>;
    using CU32 = std::complex<uint32_t>;
    using CU64 = std::complex<uint64_t>;
    // A float is an acceptable source for these types, so NaN fails as a value, with
    // OverflowError; a plain integer element refuses the same object with TypeError. The sign of
    // the NaN does not show in the message.
    expectRows<C8>({
        {"nan", overflowError<C8>(refusal("nan", "int8"))},
        {"-nan", overflowError<C8>(refusal("nan", "int8"))},
        {"complex(nan, 0)", overflowError<C8>(refusal("nan", "int8"))},
        {"complex(-nan, 0)", overflowError<C8>(refusal("nan", "int8"))},
        {"complex(1, nan)", overflowError<C8>(refusal("nan", "int8"))},
        {"complex(1, -nan)", overflowError<C8>(refusal("nan", "int8"))},
    });
    expectRows<CU32>({{"complex(0, nan)", overflowError<CU32>(refusal("nan", "uint32"))}});
    expectRows<CU64>({{"nan", overflowError<CU64>(refusal("nan", "uint64"))},
                      {"-nan", overflowError<CU64>(refusal("nan", "uint64"))}});
}

TEST(ComplexKind, UInt64PartsTakeTheWholeRange) {
    using C = std::complex<uint64_t>;
    // 18446744073709549568.0 is 2**64 - 2048, the largest double below the limit. At 2**64 the int
    // gets the C long message, whereas the float is refused by the part type with its value cut to
    // six digits.
    expectRows<C>({
        {"2**63", value(C(9223372036854775808ULL, 0))},
        {"2**64 - 1", value(C(UINT64_MAX, 0))},
        {"IntSub(2**63 + 1)", value(C(9223372036854775809ULL, 0))},
        {"2**64", overflowError<C>(kTooLarge)},
        {"-1", overflowError<C>(refusal("-1", "uint64"))},
        {"-2**63 - 1", overflowError<C>(refusal("-9223372036854775809", "uint64"))},
        {"18446744073709551616.0", overflowError<C>(refusal("1.84467e+19", "uint64"))},
        {"18446744073709549568.0+1j", value(C(18446744073709549568ULL, 1))},
    });
}

TEST(ComplexKind, FloatingParts) {
    using CF = std::complex<float>;
    // Each part is rounded by itself, so one may become an infinity while the other stays finite.
    // Ints beyond 64 bits follow the rule of plain singles: nearest value, or an infinity as for
    // 10**39.
    expectRows<CF>({
        {"1e39+1j", value(CF(kInfF, 1))},
        {"-1e39j", value(CF(0, -kInfF))},
        {"complex(nan, inf)", value(CF(NAN, kInfF))},
        {"0.1", value(CF(0.1f, 0))},
        {"2**63", value(CF(9223372036854775808.0f, 0))},
        {"-2**63 - 1", value(CF(-9223372036854775808.0f, 0))},
        {"2**64 + 2**40 + 1", value(CF(18446746272732807168.0f, 0))},
        {"10**39", value(CF(kInfF, 0))},
        {"-10**400", value(CF(-kInfF, 0))},
    });
    using CD = std::complex<double>;
    // As with plain doubles, an int has to fit the signed 64-bit read, so 2**63 is refused here
    // although the complex single above accepts it.
    expectRows<CD>({
        {"complex(nan, -inf)", value(CD(kNaN, -HUGE_VAL))},
        {"1e308+1e-308j", value(CD(1e308, 1e-308))},
        {"2**63", overflowError<CD>(kTooLarge)},
    });
}

TEST(ComplexKind, LogicalPlaceholderGivesNothing) {
    using C = std::complex<bool>;
    // Neither a value nor an error is expected, even for None and a string, which the other types
    // refuse with a TypeError.
    for (const char* expression : {"1", "1+1j", "None", "'1'"}) {
        expectConversion<C>(expression, Expected<C>{Outcome::Empty, C{}, ""},
                            [](PyObject* object) { return convertPyObject<C>(object); });
    }
}

// ---------------------------------------------------------------- logical

TEST(LogicalKind, ConstructionAcceptsFloatsAndComplexNumbers) {
    // With the flag set, a number is true when it differs from zero, so nan and 1j are true and
    // -0.0 is false. An int must still pass the C long read: 2**63 is an error and not true.
    expectRows<bool>(Rows<bool>{
        {"0", value(false)},
        {"2", value(true)},
        {"-1", value(true)},
        {"True", value(true)},
        {"IntSub(0)", value(false)},
        {"0.0", value(false)},
        {"-0.0", value(false)},
        {"0.5", value(true)},
        {"nan", value(true)},
        {"FloatSub(0.0)", value(false)},
        {"0j", value(false)},
        {"1j", value(true)},
        {"complex(nan, 0)", value(true)},
        {"2**63", overflowError<bool>(kTooLarge)},
    } + nonNumberRows<bool>(), /*allowNonInteger=*/true);
}

TEST(LogicalKind, AssignmentRefusesFloatsAndComplexNumbers) {
    // The flag alone separates this table from the one above: 0.0, nan and 1j now fail for their
    // type, while ints and bools convert as before.
    expectRows<bool>(Rows<bool>{
        {"1", value(true)},
        {"False", value(false)},
        {"0.0", typeError<bool>(noFloats("logical"))},
        {"nan", typeError<bool>(noFloats("logical"))},
        {"1j", typeError<bool>(noComplex("logical"))},
        {"-2**63 - 1", overflowError<bool>(kTooLarge)},
    } + nonNumberRows<bool>(), /*allowNonInteger=*/false);
}

}  // namespace
}  // namespace vexlar::test
