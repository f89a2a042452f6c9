// Elements back into Python objects.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>

#include "tests/cpp/support/ConversionTestSupport.hpp"
#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyObjectToElement.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::test {
namespace {

using python::valueToPyObject;

// The new object has exactly the expected repr (which tells int, bool,
// float and complex apart) and leaves no error set.
template <typename T>
void expectObject(T element, const std::string& expectedRepr) {
    SCOPED_TRACE("element " + describe(element));
    PyRef object(valueToPyObject<T>(element));
    // The fatal check returns from this helper on a null result, so reprOf below is never handed a
    // null object. It leaves only the helper: the caller's next expectObject still runs.
    ASSERT_TRUE(object);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(reprOf(object.get()), expectedRepr);
}

// Each width is tested at an end of its range, where a wrong sign or a narrowing shows up: a
// uint8_t of 255 read as signed would print -1. char16_t must come out as a number, not as a
// one-character string.
TEST(ValueToPyObject, IntegersKeepTheirExactValues) {
    expectObject<int8_t>(-1, "-1");
    expectObject<int8_t>(-128, "-128");
    expectObject<uint8_t>(255, "255");
    expectObject<int16_t>(-32768, "-32768");
    expectObject<uint16_t>(65535, "65535");
    expectObject<int32_t>(INT32_MIN, "-2147483648");
    expectObject<uint32_t>(4294967295u, "4294967295");
    expectObject<int64_t>(INT64_MIN, "-9223372036854775808");
    // This value lies above the signed 64-bit range, so passing through int64_t on the way would
    // print -1.
    expectObject<uint64_t>(UINT64_MAX, "18446744073709551615");
    expectObject<char16_t>(0xFFFF, "65535");
}

TEST(ValueToPyObject, LogicalsAreBools) {
    expectObject<bool>(true, "True");
    expectObject<bool>(false, "False");
    PyRef object(valueToPyObject<bool>(true));
    // The repr alone cannot prove identity. Python code may test "is True", so the result has to
    // be the singleton itself.
    EXPECT_EQ(object.get(), Py_True);
}

TEST(ValueToPyObject, FloatingPointWidensExactly) {
    // 0.1f is not 0.1 but the nearest float, and widening keeps that value. A result of "0.1"
    // would mean that the number had been rounded again on the way.
    expectObject<float>(0.1f, "0.10000000149011612");
    expectObject<float>(std::numeric_limits<float>::quiet_NaN(), "nan");
    expectObject<float>(-std::numeric_limits<float>::infinity(), "-inf");
    expectObject<float>(FLT_MAX, "3.4028234663852886e+38");
    expectObject<double>(1.5, "1.5");
    // -0.0 compares equal to 0.0, so only the text can show that the sign survived.
    expectObject<double>(-0.0, "-0.0");
}

TEST(ValueToPyObject, ComplexPartsBecomeDoubles) {
    expectObject(std::complex<int8_t>(-128, 127), "(-128+127j)");
    expectObject(std::complex<uint8_t>(255, 0), "(255+0j)");
    expectObject(std::complex<uint32_t>(4294967295u, 1), "(4294967295+1j)");
    // 2**53 + 1 has no double of its own and rounds to the even neighbour 9007199254740992.
    // INT64_MIN is a power of two, so it stays exact and is merely printed with an exponent.
    expectObject(std::complex<int64_t>((int64_t{1} << 53) + 1, INT64_MIN), "(9007199254740992-9.223372036854776e+18j)");
    // UINT64_MAX rounds up to 2**64 as a double, while 2**63 is held exactly.
    expectObject(std::complex<uint64_t>(UINT64_MAX, uint64_t{1} << 63), "(1.8446744073709552e+19+9.223372036854776e+18j)");
    expectObject(std::complex<float>(0.1f, -2.0f), "(0.10000000149011612-2j)");
    expectObject(std::complex<double>(1.5, -0.25), "(1.5-0.25j)");
}

// Null here comes without a Python exception, so a caller cannot take null as proof that an error
// is set.
TEST(ValueToPyObject, ComplexLogicalGivesNullWithoutError) {
    EXPECT_EQ(valueToPyObject(std::complex<bool>(true, false)), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

// Every element type of the one type list: an element made into a Python
// object converts back to the same element (for parts a double holds exactly).
TEST(ValueToPyObject, RoundTripsThroughEveryElementType) {
    // The pointer passed to the lambda only carries the type T; it is never dereferenced.
    data::forEachType(data::ElementTypes{}, [](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        using P = data::ComponentType<T>;
        std::vector<P> parts = {P(0), P(1)};
        // Complex parts travel as doubles, which hold 53 binary digits. int32_t has 31 and takes
        // part with its limits; int64_t has 63 and uint64_t 64, so their complex forms are tried
        // with 0 and 1 only. The real forms keep their limits.
        if (!data::isComplex<T> || std::numeric_limits<P>::digits <= 53) {
            parts.push_back(std::numeric_limits<P>::lowest());
            parts.push_back(std::numeric_limits<P>::max());
        }
        for (P part : parts) {
            T element;
            // The branch must be chosen at compile time, because a real T cannot be built from two
            // parts.
            if constexpr (data::isComplex<T>) element = T(part, P(1));
            else element = part;
            SCOPED_TRACE(describe(element));
            PyRef object(valueToPyObject<T>(element));
            ASSERT_TRUE(object);
            python::ConversionResult<T> back = python::convertPyObject<T>(object.get(), true);
            ASSERT_TRUE(back.m_value.has_value()) << back.m_message;
            EXPECT_TRUE(sameValue(*back.m_value, element)) << "came back as " << describe(*back.m_value);
        }
    });
    // Checked once after all types, so an error left behind by any of the conversions is caught
    // here.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

}  // namespace
}  // namespace vexlar::test
