// The operation records of the runtime client, run by apply_numeric_visitor
// (data/NumericVisitor.hpp).
//
// A record is a plain structure that carries the arguments of one operation
// and has one operation per typed array class of the dispatch table:
//
//     template <typename U> ResultType operator()(TypedArray<U>&& array) const;
//
// U is the element type of the array's runtime type code (char16_t for the
// CharArray of code 1). Pointer fields point at objects that the builder owns
// and keeps alive for the call; the operations only read the record.
//
// The records here are those whose operations need nothing beyond the
// runtime client (their operations are in data/VisitorOperations.hpp). Code
// above the client declares its own records beside the operation they carry
// and instantiates the operation for every element type, e.g.
//
//     template <typename U>
//     Array ReshapeVisitor::operator()(TypedArray<U>&& array) const { ... }
//     #define X(T, Code) template Array ReshapeVisitor::operator()(TypedArray<T>&&) const;
//     VEXLAR_FOR_EACH_ELEMENT_TYPE(X)
//     #undef X
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "data/Array.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::data {

// Copies the array's elements, in storage (column-major) order, into a
// caller's buffer of at least m_byteCount bytes.
struct DataCopyVisitor {
    using ResultType = void;
    void* m_destination;
    std::size_t m_byteCount;

    template <typename U>
    void operator()(TypedArray<U>&& array) const;
};

// The size in bytes of one element.
struct ElementSizeVisitor {
    using ResultType = std::size_t;

    template <typename U>
    std::size_t operator()(TypedArray<U>&& array) const;
};

// Writes every element in storage order to *m_os, each followed by " ".
struct ArrayPrintVisitor {
    using ResultType = void;
    std::ostream* m_os;

    template <typename U>
    void operator()(TypedArray<U>&& array) const;
};

// Writes m_count elements of a buffer laid out as the array's elements to
// *m_os, each followed by " "; "null" and a line end when m_data is null.
// The array only selects the element type.
struct BufferPrintVisitor {
    using ResultType = void;
    std::ostream* m_os;
    const void* m_data;
    int64_t m_count;

    template <typename U>
    void operator()(TypedArray<U>&& array) const;
};

// Writes m_newValue at storage position m_linearIndex when the array's
// element type is T; passes every other array through unchanged. The result
// is the array to keep. When m_writtenElements is set, it receives the
// writable address of element 0 of the array that took the write (left as
// it is when nothing was written): the address the write went through,
// after the copy-on-write.
//
// An array value that shares its runtime array with other values writes
// only once the runtime has given it a runtime array of its own: when the
// copy-on-write leaves it the shared one, nothing is written (the others
// would see the write) and *m_notSeparated, when given, is set.
template <typename T>
struct SetElementVisitor {
    using ResultType = Array;
    int64_t m_linearIndex;
    T m_newValue;
    T** m_writtenElements = nullptr;
    bool* m_notSeparated = nullptr;

    template <typename U>
    Array operator()(TypedArray<U>&& array) const;
};

}  // namespace vexlar::data
