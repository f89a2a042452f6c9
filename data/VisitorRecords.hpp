// The operation records run by apply_numeric_visitor (data/NumericVisitor.hpp).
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
// Records whose operations are small are defined here or beside the
// dispatcher: ElementSizeVisitor, DataCopyVisitor, ArrayPrintVisitor,
// BufferPrintVisitor (data/VisitorOperations.cpp), SetElementVisitor<T>
// (data/SetElementVisitor.hpp) and ElementToPyObjectVisitor
// (data/ElementToPyObjectVisitor.hpp, needs the interpreter). The others are
// declared here and defined by the code that owns the operation, which
// instantiates the operation for every element type, e.g.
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
#include <optional>
#include <vector>

#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"
#include "data/ElementTypes.hpp"

// The interpreter's object type, declared as the interpreter declares it, so
// that records returning Python objects need no interpreter header here.
struct _object;
typedef struct _object PyObject;

namespace vexlar::python {
class MDArrayHandle;
}

namespace vexlar::data {

// The real part, imaginary part or non-complex data of an array, as a new
// 1-by-N array of the component type. Defined by output.
struct ComplexPartVisitor {
    using ResultType = Array;
    const std::vector<std::size_t>* m_dims;  // copy of the array's shape; not read
    ArrayFactory* m_factory;
    int32_t m_part;  // 0 data of a non-complex array, 1 real, 2 imaginary components

    template <typename U>
    Array operator()(TypedArray<U>&& array) const;
};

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

// One element by storage position, as a new Python object; null without a
// Python error when the position is outside the array.
// Defined in data/ElementToPyObjectVisitor.hpp.
struct ElementToPyObjectVisitor {
    using ResultType = PyObject*;
    ArrayFactory* m_factory;  // not read
    int64_t m_linearIndex;

    template <typename U>
    PyObject* operator()(TypedArray<U>&& array) const;
};

// The array that the handle's index items select, as a new array; empty with
// a Python error set when building it fails. Defined by indexing.
struct IndexedArrayVisitor {
    using ResultType = std::optional<Array>;
    vexlar::python::MDArrayHandle* m_handle;
    int32_t m_unused;  // not read by the operations; builders pass 0
    bool m_rowVector;

    template <typename U>
    std::optional<Array> operator()(TypedArray<U>&& array) const;
};

// The nested list of the elements, for pickling. Defined by output.
struct ReduceElementVisitor {
    using ResultType = PyObject*;
    vexlar::python::MDArrayHandle* m_handle;
    std::vector<int64_t>* m_indices;  // appended to and restored by the operation
    std::size_t m_depth;

    template <typename U>
    PyObject* operator()(TypedArray<U>&& array) const;
};

// One element by full multi-index, read from the handle's element copy, as a
// new Python object. Defined by the array object's iteration.
struct IteratorElementToPyObjectVisitor {
    using ResultType = PyObject*;
    vexlar::python::MDArrayHandle* m_handle;
    const std::vector<int64_t>* m_indices;

    template <typename U>
    PyObject* operator()(TypedArray<U>&& array) const;
};

// The same elements under new dimensions, without an element copy.
// Defined by output.
struct ReshapeVisitor {
    using ResultType = Array;
    const std::vector<std::size_t>* m_newDims;
    ArrayFactory* m_factory;
    int32_t m_memoryLayout;  // a BufferLayout

    template <typename U>
    Array operator()(TypedArray<U>&& array) const;
};

// Writes m_newValue at storage position m_linearIndex when the array's
// element type is T; passes every other array through unchanged. The result
// is the array to keep. Defined in data/SetElementVisitor.hpp.
template <typename T>
struct SetElementVisitor {
    using ResultType = Array;
    int64_t m_linearIndex;
    T m_newValue;

    template <typename U>
    Array operator()(TypedArray<U>&& array) const;
};

}  // namespace vexlar::data
