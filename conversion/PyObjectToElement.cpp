// The refusal texts and the conversions of ints beyond 64 bits: the paths
// that the inline converters leave the header for.
#include "conversion/PyObjectToElement.hpp"

#include <cmath>

#include "conversion/PyRef.hpp"

namespace vexlar::python::detail {

Rejection rejectNonNumber(PyObject* object) {
    // A str is a sequence too, so it is tested first.
    if (PyUnicode_Check(object)) return {PyExc_TypeError, "value is not numeric."};
    if (PySequence_Check(object)) return {PyExc_TypeError, "sequence passed when scalar was expected."};
    if (object == Py_None) return {PyExc_TypeError, "value must not be 'None'."};
    return {PyExc_TypeError, "type does not match."};
}

Rejection rejectFloat(const char* typeName) {
    return {PyExc_TypeError,
            std::string("vexlar.") + typeName + " does not accept floating-point values."};
}

Rejection rejectComplex(const char* typeName) {
    return {PyExc_TypeError, std::string("vexlar.") + typeName +
                                 " does not accept complex values if 'is_complex' is not set to 'True'."};
}

Rejection rejectIntTooLarge() { return {PyExc_OverflowError, intTooLargeMessage}; }

namespace {

// Compares the int with the double `value` (an integer), exactly and as a
// plain int whatever the int's own type defines: -1, 0 or 1; 0 when the
// interpreter cannot tell (no memory).
int compareIntWith(PyObject* object, double value) noexcept {
    PyRef other(PyLong_FromDouble(value));
    if (!other) {
        PyErr_Clear();
        return 0;
    }
    for (int op : {Py_LT, Py_GT}) {
        PyRef answer(PyLong_Type.tp_richcompare(object, other.get(), op));
        if (!answer) {
            PyErr_Clear();
            return 0;
        }
        if (answer.get() == Py_True) return op == Py_LT ? -1 : 1;
    }
    return 0;
}

}  // namespace

float nearestSingleOfLargeInt(PyObject* object, int overflowSign) noexcept {
    const float infinity = overflowSign > 0 ? HUGE_VALF : -HUGE_VALF;
    // The nearest double (correctly rounded by the interpreter).
    double nearest = PyLong_AsDouble(object);
    if (nearest == -1.0 && PyErr_Occurred()) {  // beyond the double range
        PyErr_Clear();
        return infinity;
    }
    const double magnitude = std::fabs(nearest);
    float single = nearestSingle(magnitude);
    if (static_cast<double>(single) != magnitude) {
        // Rounding twice (to double, then to single) errs when the double is
        // a tie between two singles that the int itself is not: the int's
        // side of the tie decides. Above the largest single the next value
        // would be 2**128, which rounds to infinity; the tie between them is
        // where infinity begins.
        const float below = static_cast<double>(single) < magnitude ? single : std::nextafter(single, 0.0f);
        const float above = static_cast<double>(single) > magnitude ? single : std::nextafter(single, HUGE_VALF);
        const double aboveValue = std::isinf(above) ? 0x1p128 : static_cast<double>(above);
        if ((static_cast<double>(below) + aboveValue) / 2 == magnitude) {
            int side = compareIntWith(object, nearest) * overflowSign;  // +1: farther from zero
            if (side > 0) single = above;
            if (side < 0) single = below;
        }
    }
    return overflowSign > 0 ? single : -single;
}

std::optional<uint64_t> largeIntAsUInt64(PyObject* object, int overflowSign, Rejection& refusal) {
    if (overflowSign > 0) {
        unsigned long long value = PyLong_AsUnsignedLongLong(object);
        if (value != static_cast<unsigned long long>(-1) || !PyErr_Occurred())
            return static_cast<uint64_t>(value);
        PyErr_Clear();  // beyond 2**64 - 1
        refusal = rejectIntTooLarge();
        return std::nullopt;
    }
    // Below the signed 64-bit range: the uint64 range text with the int's
    // decimal digits (read as a plain int).
    PyRef digits(PyLong_Type.tp_repr(object));
    const char* text = digits ? PyUnicode_AsUTF8(digits.get()) : nullptr;
    if (text == nullptr) {  // too many digits to write, or no memory
        PyErr_Clear();
        refusal = rejectIntTooLarge();
        return std::nullopt;
    }
    std::ostringstream messages;
    writeRangeMessage(messages, text, shortTypeName<uint64_t>());
    refusal = {PyExc_OverflowError, messages.str()};
    return std::nullopt;
}

}  // namespace vexlar::python::detail
