// Conversion of one Python object into one element of an element type.
//
//   convertPyObject<T>(object)                   every element type but bool
//   convertPyObject<T>(object, allowNonInteger)  every element type; only the
//       logical member reads the flag (floats and complex numbers give their
//       truth value when it is set, and are refused when it is clear)
//
// The object is borrowed. The result carries the element, or the Python
// exception type and message that refuse the object; nothing is raised and no
// Python error is left set, whatever the outcome. std::complex<bool> is a
// placeholder that always gives the empty result.
//
// The tests run in a fixed order per kind of element type:
//   integer (int8 ... uint64, char16): int, float, complex, str, sequence,
//       None, anything else; every float and complex is refused.
//   single, double: float, int, complex (refused), then as the integer kind.
//   complex: complex, float, int, then as the integer kind; parts go through
//       the checked conversion of the part type.
//   logical: int, float, complex, then as the integer kind.
// A successful conversion of a float or of an int that fits 64 bits builds no
// text and allocates nothing; messages are composed only on refusal.
#pragma once

#include <Python.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

#include "conversion/CheckedConversion.hpp"
#include "conversion/ConversionResult.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::python {

// A refusal: the built-in exception type (borrowed) and its message.
struct Rejection {
    PyObject* m_type;
    std::string m_message;
};

namespace detail {

// The refusals shared by all kinds for an object that is not a number:
// str, sequence, None, anything else.
Rejection rejectNonNumber(PyObject* object);
// "vexlar.<name> does not accept floating-point values."
Rejection rejectFloat(const char* typeName);
// "vexlar.<name> does not accept complex values if 'is_complex' is not set to 'True'."
Rejection rejectComplex(const char* typeName);
// The refusal of an int outside the signed 64-bit range.
Rejection rejectIntTooLarge();

// An int outside the signed 64-bit range (overflowSign its sign) as the
// nearest single; infinity with its sign beyond the largest single.
float nearestSingleOfLargeInt(PyObject* object, int overflowSign) noexcept;
// An int outside the signed 64-bit range as a uint64: its value when it lies
// in [2**63, 2**64), else the refusal (a negative int is refused with the
// range text of uint64, a larger one with the integer read's text).
std::optional<uint64_t> largeIntAsUInt64(PyObject* object, int overflowSign, Rejection& refusal);

template <typename T>
inline ConversionResult<T> rejected(Rejection&& refusal) {
    return ConversionResult<T>(refusal.m_type, std::move(refusal.m_message));
}

// The range refusal of a checked conversion, as an OverflowError.
template <typename P, typename T, typename V>
inline ConversionResult<T> rangeRejected(V value) {
    std::ostringstream messages;
    if constexpr (std::is_floating_point_v<V>)
        convertDoubleChecked<P>(value, messages);
    else
        convertLongChecked<P>(value, messages);
    return ConversionResult<T>(PyExc_OverflowError, messages.str());
}

// An int for a real target P, as the checked conversion of P sees it.
// Integer, single and complex parts differ only for ints beyond 64 bits.
template <typename P, typename T>
inline ConversionResult<T> convertIntFor(const IntRead& read, PyObject* object) {
    auto wrap = [](P part) -> ConversionResult<T> {
        if constexpr (data::isComplex<T>)
            return ConversionResult<T>(T(part, P(0)));
        else
            return ConversionResult<T>(part);
    };
    if (read.m_kind == IntRead::Kind::Value) {
        CheckedValue<P> checked = checkLong<P>(read.m_value);
        if (checked.m_ok) return wrap(checked.m_value);
        return rangeRejected<P, T>(read.m_value);
    }
    // Beyond the signed 64-bit range.
    if constexpr (std::is_same_v<P, float>) {
        return wrap(nearestSingleOfLargeInt(object, read.m_overflowSign));
    } else if constexpr (std::is_same_v<P, uint64_t>) {
        Rejection refusal{nullptr, std::string()};
        std::optional<uint64_t> value = largeIntAsUInt64(object, read.m_overflowSign, refusal);
        if (value) return wrap(*value);
        return rejected<T>(std::move(refusal));
    } else {
        (void)object;
        return rejected<T>(rejectIntTooLarge());
    }
}

template <typename P, typename T>
inline std::optional<ConversionResult<T>> convertDoubleFor(double value, P& part) {
    CheckedValue<P> checked = checkDouble<P>(value);
    if (checked.m_ok) {
        part = checked.m_value;
        return std::nullopt;
    }
    return rangeRejected<P, T>(value);
}

template <typename T>
inline ConversionResult<T> convertIntegerKind(PyObject* object) {
    IntRead read = readInt(object);
    if (read.m_kind != IntRead::Kind::NotInt) return convertIntFor<T, T>(read, object);
    if (PyFloat_Check(object)) return rejected<T>(rejectFloat(shortTypeName<T>()));
    if (PyComplex_Check(object)) return rejected<T>(rejectComplex(shortTypeName<T>()));
    return rejected<T>(rejectNonNumber(object));
}

template <typename T>
inline ConversionResult<T> convertFloatingKind(PyObject* object) {
    if (PyFloat_Check(object)) {
        double value = PyFloat_AS_DOUBLE(object);
        if constexpr (std::is_same_v<T, double>)
            return ConversionResult<T>(value);
        else
            return ConversionResult<T>(checkDouble<T>(value).m_value);  // single never refuses
    }
    IntRead read = readInt(object);
    if (read.m_kind != IntRead::Kind::NotInt) return convertIntFor<T, T>(read, object);
    if (PyComplex_Check(object)) return rejected<T>(rejectComplex(shortTypeName<T>()));
    return rejected<T>(rejectNonNumber(object));
}

template <typename T>
inline ConversionResult<T> convertComplexKind(PyObject* object) {
    using P = data::ComponentType<T>;
    if (PyComplex_Check(object)) {
        P real{};
        P imag{};
        if (auto refused = convertDoubleFor<P, T>(PyComplex_RealAsDouble(object), real))
            return std::move(*refused);
        if (auto refused = convertDoubleFor<P, T>(PyComplex_ImagAsDouble(object), imag))
            return std::move(*refused);
        return ConversionResult<T>(T(real, imag));
    }
    if (PyFloat_Check(object)) {
        P real{};
        if (auto refused = convertDoubleFor<P, T>(PyFloat_AS_DOUBLE(object), real))
            return std::move(*refused);
        return ConversionResult<T>(T(real, P(0)));
    }
    IntRead read = readInt(object);
    if (read.m_kind != IntRead::Kind::NotInt) return convertIntFor<P, T>(read, object);
    return rejected<T>(rejectNonNumber(object));
}

inline ConversionResult<bool> convertLogicalKind(PyObject* object, bool allowNonInteger) {
    IntRead read = readInt(object);
    if (read.m_kind == IntRead::Kind::Value) return ConversionResult<bool>(read.m_value != 0);
    if (read.m_kind == IntRead::Kind::Overflow) return rejected<bool>(rejectIntTooLarge());
    if (PyFloat_Check(object)) {
        if (!allowNonInteger) return rejected<bool>(rejectFloat(shortTypeName<bool>()));
        return ConversionResult<bool>(checkDouble<bool>(PyFloat_AS_DOUBLE(object)).m_value);
    }
    if (PyComplex_Check(object)) {
        if (!allowNonInteger) return rejected<bool>(rejectComplex(shortTypeName<bool>()));
        return ConversionResult<bool>(checkDouble<bool>(PyComplex_RealAsDouble(object)).m_value ||
                                      checkDouble<bool>(PyComplex_ImagAsDouble(object)).m_value);
    }
    return rejected<bool>(rejectNonNumber(object));
}

}  // namespace detail

// Every element type but logical, which needs convertPyObject<bool>(object, flag).
template <typename T>
inline ConversionResult<T> convertPyObject(PyObject* object) {
    static_assert(!std::is_same_v<T, bool>, "the logical conversion takes allowNonInteger");
    if constexpr (std::is_same_v<T, std::complex<bool>>) {
        (void)object;
        return ConversionResult<T>();
    } else if constexpr (data::isComplex<T>) {
        return detail::convertComplexKind<T>(object);
    } else if constexpr (std::is_floating_point_v<T>) {
        return detail::convertFloatingKind<T>(object);
    } else {
        static_assert(std::is_integral_v<T>, "not an element type");
        return detail::convertIntegerKind<T>(object);
    }
}

// The form for code written once per element type: the flag reaches the
// logical member and is ignored by all others.
template <typename T>
inline ConversionResult<T> convertPyObject(PyObject* object, bool allowNonInteger) {
    if constexpr (std::is_same_v<T, bool>) {
        return detail::convertLogicalKind(object, allowNonInteger);
    } else {
        (void)allowNonInteger;
        return convertPyObject<T>(object);
    }
}

}  // namespace vexlar::python
