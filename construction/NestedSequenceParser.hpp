// The record that turns constructor arguments, and values assigned to parts
// of an array, into dimensions and a filled element block: a depth-first walk
// of nested sequences with the rectangularity rules of the module, plus the
// `size` and `vector` keywords of the constructor.
//
// Dimensions are signed 64-bit lists, outermost first. Elements collected by
// `parse` are in nesting order (the last index fastest); logical elements are
// kept one bit each until they are copied into a block.
//
// Every failure sets a Python error and throws PythonErrorSet; a parser that
// threw only serves to be destroyed. No runtime call follows a failure.
#pragma once

#include <Python.h>

#include <complex>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "construction/DimList.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "data/ArrayFactory.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::python {

// The element class name that messages of construction carry: the short name
// of the element's Python type; a complex element answers like its parts,
// and char16_t (which no array type holds) answers "double".
template <typename T>
constexpr const char* parserElementName() noexcept {
    if constexpr (std::is_same_v<T, char16_t>) {
        return "double";
    } else {
        return elementClassName<T>;
    }
}

// The constructor's four arguments ("initializer", "size", "vector",
// "is_complex"; each null when not given). Positional arguments alone, the
// common call, are taken from the tuple directly; every other call goes
// through the interpreter's keyword parse (whose error is thrown).
struct ConstructorArgs {
    PyObject* m_initializer = nullptr;
    PyObject* m_size = nullptr;
    PyObject* m_vector = nullptr;
    PyObject* m_isComplex = nullptr;
};
ConstructorArgs unpackConstructorArgs(PyObject* args, PyObject* kwargs);

// The length of `obj` when its items are all sequences of one length, or all
// not sequences; -1 when they are not. The interpreter's errors (a length or
// an item that cannot be had) are thrown. plainNumbers tells that `obj` is a
// nonempty exact list or tuple whose items are all of the exact number types.
Py_ssize_t homogeneousLength(PyObject* obj, bool& plainNumbers);

template <typename T>
class NestedSequenceParser {
public:
    NestedSequenceParser();
    NestedSequenceParser(const NestedSequenceParser&) = delete;
    NestedSequenceParser& operator=(const NestedSequenceParser&) = delete;
    ~NestedSequenceParser() = default;  // levels, elements, factory, parsed, size

    // Walks `obj` (borrowed) and adds its dimensions and elements. Nesting
    // deeper than the interpreter's recursion limit is refused with
    // RecursionError.
    void parse(PyObject* obj, bool allowNonInteger);

    // Room for n elements, once per parser; MemoryError when there is none.
    void reserveElements(std::size_t n);

    // The constructor's roads: the arguments as unpacked (null when absent;
    // the caller keeps them alive for the call); kwargs is the keyword
    // dictionary they came from. Returns the block of the elements, or an
    // empty block with m_elementsLeftForReorder set (see below).
    data::ElementBuffer<T> parseConstructorArgs(PyObject* initializer, PyObject* size, PyObject* vector,
                                                PyObject* kwargs);
    void setSizeDims(const DimList& dims);
    void parseSize(PyObject* value);
    data::ElementBuffer<T> parseVector(PyObject* value);
    data::ElementBuffer<T> parseInitializer(PyObject* obj);

    // Dimension rules of the initializer road.
    void finalizeInitializerDims();
    void trimTrailingSingletonDims();
    void checkInitializerDims();

    // Element count of the dimensions (size if given, else parsed), cached
    // once positive.
    int64_t getNumElements();
    // A new block holding m_elements in order (bool widened to one byte
    // each); MemoryError when no block can be had.
    data::ElementBuffer<T> copyElementsToBuffer();
    // Writes m_elements into `copy` (room for all of them, as many as dims
    // gives) in the array's column-major order for `dims` (reordered from
    // nesting order unless m_isColumnMajor, or unless both orders agree),
    // releases m_elements, and returns a new block holding what `copy`
    // holds; MemoryError when no block can be had.
    data::ElementBuffer<T> takeElementsInColumnMajorOrder(DimsView dims, T* copy);

    // The parser's factory, made on first need: parsing an assigned value
    // makes no runtime call.
    data::ArrayFactory& factory();

    // Marks an entry of m_parsedDims whose depth has not finished a sequence.
    static constexpr int64_t kUnsetDim = -1;

    DimList m_sizeDims;
    DimList m_parsedDims;
    std::optional<data::ArrayFactory> m_factory;
    int64_t m_numElements = 0;
    bool m_vectorGiven = false;
    bool m_initializerGiven = false;
    bool m_isColumnMajor = false;
    bool m_storageReserved = false;
    std::vector<T> m_elements;  // std::vector<bool> packs logical elements
    int64_t m_depth = 0;
    int64_t m_leafDepth = 0;
    DimList m_levelLengths;
    // Set by the caller before the parse: an initializer's elements then
    // stay in m_elements, and m_elementsLeftForReorder tells that the
    // returned block is empty; row-major elements can then be reordered into
    // the array's element copy without a block of their own
    // (takeElementsInColumnMajorOrder).
    bool m_reorderFromElements = false;
    bool m_elementsLeftForReorder = false;

private:
    void parseScalar(PyObject* obj, bool allowNonInteger);
    // The items of an exact list or tuple whose items are all exact numbers.
    void parseNumbers(PyObject* obj, Py_ssize_t n, bool allowNonInteger);
    void parseSequence(PyObject* obj, bool allowNonInteger);
    void checkLeafDepth();
    // A block for `count` elements of the parser's factory; MemoryError
    // "unable to allocate memory ..." when there is none.
    data::ElementBuffer<T> makeBlock(uint64_t count);
    // The mismatch of the initializer's dimensions with `size`, raised as
    // `type` (ShapeError or SizeError).
    [[noreturn]] void raiseSizeMismatch(PyObject* type) const;
};

// Every element type is instantiated once, in NestedSequenceParser.cpp.
#define VEXLAR_DECLARE_PARSER(T, Code) extern template class NestedSequenceParser<T>;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_DECLARE_PARSER)
#undef VEXLAR_DECLARE_PARSER

}  // namespace vexlar::python
