// Element text of the diagnostic printers: each element through the stream's
// output operator for its type, so int8 and uint8 come out as one character,
// char16 as its number, logical through the stream's bool output and complex
// values as "(real,imag)".
#pragma once

#include <cstring>
#include <ostream>
#include <type_traits>

namespace vexlar::data {

// Writes the element stored at `element`. A logical element is written as
// the truth of its byte: an array handed in from outside may hold any byte
// there, and only 0 and 1 may be read as a bool.
template <typename T>
void printElement(std::ostream& os, const T* element) {
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char byte;
        std::memcpy(&byte, element, 1);
        os << (byte != 0);
    } else {
        os << *element;
    }
}

// Writes every element from begin to end in storage order, each followed by
// the delimiter.
template <typename Iterator>
void printElements(Iterator begin, Iterator end, std::ostream& os, const char* delimiter) {
    for (; begin != end; ++begin) {
        printElement(os, &*begin);
        os << delimiter;
    }
}

}  // namespace vexlar::data
