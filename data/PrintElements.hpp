// Element text of the diagnostic printers: each element through the stream's
// output operator for its type, so int8 and uint8 come out as one character,
// char16 as its number, logical through the stream's bool output and complex
// values as "(real,imag)".
#pragma once

#include <algorithm>
#include <iterator>
#include <ostream>

namespace vexlar::data {

template <typename T>
void printElement(std::ostream& os, const T& value) {
    os << value;
}

// Writes every element from begin to end in storage order, each followed by
// the delimiter.
template <typename Iterator>
void printElements(Iterator begin, Iterator end, std::ostream& os, const char* delimiter) {
    using T = typename std::iterator_traits<Iterator>::value_type;
    std::copy(begin, end, std::ostream_iterator<T>(os, delimiter));
}

}  // namespace vexlar::data
