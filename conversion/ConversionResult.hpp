// The outcome of converting one Python object into one element, and the
// integer read every converter starts from.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "conversion/PyErrors.hpp"

namespace vexlar::python {

static_assert(sizeof(long) == sizeof(int64_t), "the integer read is a 64-bit long");

// Selects the overflow constructor of ConversionResult<long>.
struct IntOverflowMarker {
    explicit constexpr IntOverflowMarker(bool) noexcept {}
};
inline constexpr IntOverflowMarker intOverflow{true};

inline constexpr const char* intTooLargeMessage = "Python int too large to convert to C long";

// Either the converted element (m_value engaged), or the built-in Python
// exception type (borrowed) and message that reject the object, or neither
// (the empty state). m_overflow is set only by the integer read.
template <typename T>
struct ConversionResult {
    std::optional<T> m_value;
    bool m_overflow = false;
    PyObject* m_exceptionType = nullptr;
    std::string m_message;

    ConversionResult() noexcept = default;
    ConversionResult(T value) noexcept : m_value(value) {}  // NOLINT: implicit on purpose
    ConversionResult(PyObject* exceptionType, const std::string& message)
        : m_exceptionType(exceptionType), m_message(message) {}
    ConversionResult(PyObject* exceptionType, std::string&& message) noexcept
        : m_exceptionType(exceptionType), m_message(std::move(message)) {}
    template <typename U = T, std::enable_if_t<std::is_same_v<U, long>, int> = 0>
    explicit ConversionResult(IntOverflowMarker)
        : m_overflow(true), m_exceptionType(PyExc_OverflowError), m_message(intTooLargeMessage) {}

    ConversionResult(const ConversionResult&) = default;
    ConversionResult(ConversionResult&& other) noexcept
        : m_value(other.m_value),
          m_overflow(other.m_overflow),
          m_exceptionType(other.m_exceptionType),
          m_message(std::exchange(other.m_message, std::string())) {}
    ConversionResult& operator=(const ConversionResult&) = default;
    // Member by member; the source keeps its value, flag and type, and is left
    // with an empty message.
    ConversionResult& operator=(ConversionResult&& other) noexcept {
        if (this != &other) {
            m_value = other.m_value;
            m_overflow = other.m_overflow;
            m_exceptionType = other.m_exceptionType;
            m_message = std::exchange(other.m_message, std::string());
        }
        return *this;
    }

    bool hasValue() const noexcept { return m_value.has_value(); }
    std::string getMessage() const { return m_message; }

    // Sets the carried exception and throws PythonErrorSet. A record without
    // an error (the empty state) raises a RuntimeError.
    [[noreturn]] void raiseError() const {
        if (m_exceptionType == nullptr) raise(PyExc_RuntimeError, "value could not be converted.");
        raise(m_exceptionType, m_message);
    }
    // The value, or the carried error raised (see raiseError).
    T valueOrRaise() const {
        if (!m_value) raiseError();
        return *m_value;
    }
};

// What the integer read found; the sign tells an int above the signed 64-bit
// range (+1) from one below it (-1).
struct IntRead {
    enum class Kind { NotInt, Value, Overflow };
    Kind m_kind;
    int64_t m_value;
    int m_overflowSign;
};

// Reads an int (int, bool and every int subclass, read as the base int) as a
// signed 64-bit value. Anything else is NotInt. Sets no Python error.
inline IntRead readInt(PyObject* object) noexcept {
    if (!PyLong_Check(object)) return {IntRead::Kind::NotInt, 0, 0};
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow != 0) return {IntRead::Kind::Overflow, 0, overflow};
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return {IntRead::Kind::Overflow, 0, 1};
    }
    return {IntRead::Kind::Value, static_cast<int64_t>(value), 0};
}

// The integer read: the value of an int, the overflow record for an int
// outside the signed 64-bit range, the empty record for anything else.
inline ConversionResult<long> extractCLong(PyObject* object) {
    IntRead read = readInt(object);
    switch (read.m_kind) {
        case IntRead::Kind::Value:
            return ConversionResult<long>(static_cast<long>(read.m_value));
        case IntRead::Kind::Overflow:
            return ConversionResult<long>(intOverflow);
        case IntRead::Kind::NotInt:
            break;
    }
    return ConversionResult<long>();
}

}  // namespace vexlar::python
