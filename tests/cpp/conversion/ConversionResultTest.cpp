// The integer read and the conversion result record.
#include <gtest/gtest.h>

#include "tests/cpp/support/ConversionTestSupport.hpp"
#include "conversion/ConversionResult.hpp"

namespace vexlar::test {
namespace {

using python::extractCLong;

// Checks how Python ints are read as C longs and how the result record is moved and raised. Each
// row is evaluated, read by extractCLong and compared by outcome: a value, an overflow that
// carries OverflowError and its text, or an empty record without either. A failed read leaves no
// Python error pending; the record carries it until valueOrRaise sets it and throws
// PythonErrorSet.
struct IntReadRow {
    const char* expression;
    enum { Value, Overflow, Empty } outcome;
    long value;
};

TEST(ExtractCLong, ReadsIntsAsSigned64BitValues) {
    const IntReadRow rows[] = {
        {"True", IntReadRow::Value, 1},
        {"False", IntReadRow::Value, 0},
        {"-1", IntReadRow::Value, -1},
        {"2**63 - 1", IntReadRow::Value, INT64_MAX},
        {"-2**63", IntReadRow::Value, INT64_MIN},
        {"IntSub(-5)", IntReadRow::Value, -5},
        {"2**63", IntReadRow::Overflow, 0},
        {"-2**63 - 1", IntReadRow::Overflow, 0},
        {"2**64 - 1", IntReadRow::Overflow, 0},
        {"IntSub(2**70)", IntReadRow::Overflow, 0},
        {"1.0", IntReadRow::Empty, 0},
        {"1j", IntReadRow::Empty, 0},
        {"'1'", IntReadRow::Empty, 0},
        {"[1]", IntReadRow::Empty, 0},
        {"None", IntReadRow::Empty, 0},
        {"IndexOnly()", IntReadRow::Empty, 0},
    };
    for (const IntReadRow& row : rows) {
        SCOPED_TRACE(row.expression);
        PyRef object = eval(row.expression);
        ASSERT_TRUE(object);
        python::ConversionResult<long> result = extractCLong(object.get());
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        // The check above does not stop the test, so a stray error is cleared before it can spoil
        // the following rows.
        PyErr_Clear();
        EXPECT_EQ(result.m_overflow, row.outcome == IntReadRow::Overflow);
        EXPECT_EQ(result.m_value.has_value(), row.outcome == IntReadRow::Value);
        if (row.outcome == IntReadRow::Value) {
            EXPECT_EQ(*result.m_value, row.value);
        }
        if (row.outcome == IntReadRow::Overflow) {
            EXPECT_EQ(result.m_exceptionType, PyExc_OverflowError);
            EXPECT_EQ(result.m_message, "Python int too large to convert to C long");
        } else {
            EXPECT_EQ(result.m_exceptionType, nullptr);
            EXPECT_EQ(result.m_message, "");
        }
    }
}

TEST(ConversionResult, MoveAssignmentMovesOnlyTheMessage) {
    python::ConversionResult<long> source(python::intOverflow);
    python::ConversionResult<long> target(7L);
    target = std::move(source);
    // target started out holding 7, so this shows that the assignment also takes over the absence
    // of a value.
    EXPECT_FALSE(target.m_value.has_value());
    EXPECT_TRUE(target.m_overflow);
    EXPECT_EQ(target.m_exceptionType, PyExc_OverflowError);
    EXPECT_EQ(target.getMessage(), "Python int too large to convert to C long");
    // The source keeps everything but its message.
    EXPECT_TRUE(source.m_overflow);
    EXPECT_EQ(source.m_exceptionType, PyExc_OverflowError);
    // The language leaves a moved-from string unspecified, so an empty message is a promise of the
    // record itself.
    EXPECT_EQ(source.m_message, "");

    python::ConversionResult<double> refused(PyExc_TypeError, "type does not match.");
    python::ConversionResult<double>& alias = refused;
    // A string moved onto itself may lose its text, so the assignment has to notice that both
    // sides are the same object.
    refused = std::move(alias);
    EXPECT_EQ(refused.m_exceptionType, PyExc_TypeError);
    EXPECT_EQ(refused.m_message, "type does not match.") << "self-assignment changes nothing";
}

TEST(ConversionResult, RaiseErrorSetsTheCarriedException) {
    python::ConversionResult<int8_t> refused(PyExc_OverflowError, "value (128) cannot be stored in a variable of type int8.");
    EXPECT_THROW(refused.valueOrRaise(), python::PythonErrorSet);
    ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_OverflowError));
    PyObject *type, *value, *traceback;
    // Fetching clears the pending error and hands over three references, which are released below;
    // the traceback may be null, hence Py_XDECREF.
    PyErr_Fetch(&type, &value, &traceback);
    // Before this, value may be just the message string. Normalizing turns it into an exception
    // instance, whose repr includes the class name.
    PyErr_NormalizeException(&type, &value, &traceback);
    EXPECT_EQ(reprOf(value), "OverflowError('value (128) cannot be stored in a variable of type int8.')");
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    EXPECT_EQ(python::ConversionResult<int8_t>(int8_t{-3}).valueOrRaise(), -3);
}

}  // namespace
}  // namespace vexlar::test
