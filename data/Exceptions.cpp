#include "data/Exceptions.hpp"

namespace vexlar::data {

namespace {

constexpr int kLastStatusWithRow = 29;

// The fixed text of each status that has a row of its own; null for the
// statuses that become "System Error." and for 28 and 29, which carry the
// caller's message.
constexpr const char* kStatusMessages[kLastStatusWithRow + 1] = {
    /* 0 */ nullptr,
    /* 1 */ "Array index is invalid.",
    /* 2 */ "String index must be last.",
    /* 3 */ "String index not valid for this array.",
    /* 4 */ nullptr,
    /* 5 */ "Not enough indices provided.",
    /* 6 */ "Too many indices provided.",
    /* 7 */ "Can only provide one string index.",
    /* 8 */ "Data type mismatch.",
    /* 9 */ "Array type mismatch.",
    /* 10 */ "Field does not exist in this struct.",
    /* 11 */ nullptr,
    /* 12 */ nullptr,
    /* 13 */ "Must specify a class name.",
    /* 14 */ "Wrong number of enums supplied.",
    /* 15 */ nullptr,
    /* 16 */ "Can't create a std::string from this data.",
    /* 17 */ nullptr,
    /* 18 */ "Duplicate field names not allowed.",
    /* 19 */ "Not enough memory available to support the request.",
    /* 20 */ "System Error.",
    /* 21 */ "Can't index into an empty array.",
    /* 22 */ nullptr,  // only the client throws code 22
    /* 23 */ "Memory layout mismatch.",
    /* 24 */ "Memory layout mismatch.",
    /* 25 */ "Memory layout mismatch.",
    /* 26 */ "Number of elements exceeds max.",
    /* 27 */ "ObjectArray not created. Elements must belong to the same class, or to classes that are "
             "part of a heterogeneous hierarchy.",
    /* 28 */ nullptr,
    /* 29 */ nullptr,
};

constexpr int kSystemError = 20;

}  // namespace

void throw_for_status(int status, const std::string& message) {
    if (status == 0) {
        return;
    }
    int code = kSystemError;
    const char* text = kStatusMessages[kSystemError];
    if (static_cast<unsigned>(status) <= static_cast<unsigned>(kLastStatusWithRow)) {
        if (status == 28 || status == 29) {
            code = status;
            text = nullptr;
        } else if (kStatusMessages[status] != nullptr) {
            code = status;
            text = kStatusMessages[status];
        }
    }
    std::string what = text != nullptr ? std::string(text) : message;
    switch (code) {
#define VEXLAR_THROW_CASE(N) \
    case N:                  \
        throw ArrayExceptionOf<N>(std::move(what));
        VEXLAR_FOR_EACH_ARRAY_EXCEPTION_CODE(VEXLAR_THROW_CASE)
#undef VEXLAR_THROW_CASE
        default:
            throw ArrayExceptionOf<kSystemError>(std::move(what));
    }
}

}  // namespace vexlar::data
