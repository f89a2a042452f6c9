// The exception classes of the runtime client and the translation of runtime
// status codes into them.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vexlar {

// Interface of every exception thrown by the runtime client.
class Exception {
public:
    Exception() = default;
    Exception(const Exception&) = default;
    virtual ~Exception() = default;
    virtual const char* what() const noexcept = 0;
};

namespace data {

// The error codes that have an exception class, in code order.
#define VEXLAR_FOR_EACH_ARRAY_EXCEPTION_CODE(X) \
    X(1) X(2) X(3) X(5) X(6) X(7) X(8) X(9) X(10) X(13) X(14) X(16) X(18) X(19) X(20) X(21) \
    X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29)

constexpr bool hasArrayException(int code) noexcept {
    switch (code) {
#define VEXLAR_ARRAY_EXCEPTION_CASE(N) case N:
        VEXLAR_FOR_EACH_ARRAY_EXCEPTION_CODE(VEXLAR_ARRAY_EXCEPTION_CASE)
#undef VEXLAR_ARRAY_EXCEPTION_CASE
        return true;
        default:
            return false;
    }
}

namespace detail {

template <typename Interface, int N>
class ArrayException;

// One class per runtime error code N. what() is the same through the class,
// through vexlar::Exception and through std::exception.
template <int N>
class ArrayException<vexlar::Exception, N> : public vexlar::Exception, public std::exception {
    static_assert(hasArrayException(N), "the runtime has no exception class for this code");

public:
    explicit ArrayException(std::string&& message) noexcept : m_message(std::move(message)) {}
    ArrayException(const ArrayException& other) : vexlar::Exception(other), std::exception(other), m_message(other.m_message) {}
    ~ArrayException() override = default;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}  // namespace detail

// Shorthand for the exception class of code N.
template <int N>
using ArrayExceptionOf = detail::ArrayException<vexlar::Exception, N>;

// Returns for status 0; otherwise throws the ArrayException of the status.
// Statuses without a class of their own (4, 11, 12, 15, 17, 22, above 29,
// negative) throw code 20 "System Error.". `message` is the text of codes
// 28 and 29 only.
void throw_for_status(int status, const std::string& message);

// Same as throw_for_status(status, std::string()) without a string at the call site.
inline void throw_for_status(int status) {
    if (status != 0) {
        throw_for_status(status, std::string());
    }
}

}  // namespace data
}  // namespace vexlar
