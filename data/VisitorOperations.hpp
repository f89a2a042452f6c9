// The operations of the small visitor records: element size, copy-out of all
// elements, the two diagnostic printers and the element write. Included by
// data/NumericVisitor.hpp, so every caller of the dispatch has them.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <type_traits>
#include <utility>

#include "data/Array.hpp"
#include "data/ElementBuffer.hpp"
#include "data/PrintElements.hpp"
#include "data/VisitorRecords.hpp"

namespace vexlar::data {

template <typename U>
std::size_t ElementSizeVisitor::operator()(TypedArray<U>&&) const {
    return sizeof(U);
}

template <typename U>
void DataCopyVisitor::operator()(TypedArray<U>&& array) const {
    // Taking the block out of a further copy tells the runtime that the
    // array is shared, so it hands out a copy of the elements and the array
    // keeps its own.
    TypedArray<U> copy(static_cast<const TypedArray<U>&>(array));
    ElementBuffer<U> block = copy.releaseBuffer();
    // An empty array may come with a null block: a zero-byte copy touches
    // neither pointer.
    if (m_byteCount != 0) {
        std::memcpy(m_destination, block.data(), m_byteCount);
    }
    // Dropping `block` frees the block once, through the free function that
    // came with it.
}

template <typename U>
void ArrayPrintVisitor::operator()(TypedArray<U>&& array) const {
    const TypedArray<U>& elements = array;
    auto end = elements.end();
    auto begin = elements.begin();
    printElements(begin, end, *m_os, " ");
}

template <typename U>
void BufferPrintVisitor::operator()(TypedArray<U>&&) const {
    std::ostream& os = *m_os;
    if (m_data == nullptr) {
        os << "null" << std::endl;
        return;
    }
    const U* elements = static_cast<const U*>(m_data);
    for (int64_t i = 0; i < m_count; ++i) {
        printElement(os, elements[i]);
        os << ' ';
    }
}

template <typename T>
template <typename U>
Array SetElementVisitor<T>::operator()(TypedArray<U>&& array) const {
    if constexpr (std::is_same_v<T, U>) {
        const auto count = static_cast<int64_t>(array.fetchElementCount());
        if (m_linearIndex >= 0 && m_linearIndex < count) {
            // The writable begin unshares the runtime array first; `array`
            // then holds whichever runtime array takes the write.
            *(array.begin() + m_linearIndex) = m_newValue;
        }
    }
    return Array(std::move(array));
}

}  // namespace vexlar::data
