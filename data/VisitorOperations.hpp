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
    // A zero-byte copy touches neither pointer and asks the runtime nothing.
    if (m_byteCount == 0) return;
    // The runtime keeps an array's elements contiguous in storage order, so
    // one block copy from the address of the first element (the read-only
    // begin, which never unshares) takes them all: no intermediate block.
    const TypedArray<U>& elements = array;
    const U& first = *elements.begin();
    std::memcpy(m_destination, static_cast<const void*>(&first), m_byteCount);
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
        printElement(os, elements + i);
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
            const impl::ArrayImpl* const before = array.getImpl();
            const bool shared = array.useCount() > 1;
            auto first = array.begin();
            if (shared && array.getImpl() == before) {
                if (m_notSeparated != nullptr) *m_notSeparated = true;
                return Array(std::move(array));
            }
            *(first + m_linearIndex) = m_newValue;
            if (m_writtenElements != nullptr) *m_writtenElements = &*first;
        }
    }
    return Array(std::move(array));
}

}  // namespace vexlar::data
