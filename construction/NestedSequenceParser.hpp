// The record that turns constructor arguments, and values assigned to parts
// of an array, into dimensions and a filled element block: a depth-first walk
// of nested sequences with the rectangularity rules of the module, plus the
// `size` and `vector` keywords of the constructor.
//
// Dimensions are signed 64-bit lists, outermost first. Elements collected by
// `parse` are in nesting order (the last index fastest); logical elements are
// kept one bit each until they are copied into a block.
#pragma once

#include <Python.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/ArrayFactory.hpp"
#include "data/ElementTypes.hpp"
#include "module/SupportedArrayEnum.hpp"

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
// through the interpreter's keyword parse. False with the interpreter's error.
bool unpackConstructorArgs(PyObject* args, PyObject* kwargs, PyObject* (&out)[4]);

// (ok, length) of the homogeneity test: the items of `obj` are all sequences
// of one length, or all not sequences. A length of -1 means the interpreter
// failed to answer (its error is set); ok is then false.
std::pair<bool, Py_ssize_t> checkSequenceHomogeneity(PyObject* obj);

template <typename T>
class NestedSequenceParser {
public:
    NestedSequenceParser();
    NestedSequenceParser(const NestedSequenceParser&) = delete;
    NestedSequenceParser& operator=(const NestedSequenceParser&) = delete;
    ~NestedSequenceParser() = default;  // levels, elements, factory, parsed, size

    // Walks `obj` (borrowed) and adds its dimensions and elements. false: a
    // Python exception is set and the record only serves to be destroyed.
    // Nesting deeper than the interpreter's recursion limit is refused with
    // RecursionError.
    bool parse(PyObject* obj, bool allowNonInteger);

    // Room for n elements, once per parser; false with MemoryError set.
    bool reserveElements(std::size_t n);

    // The constructor's roads (the driver calls parseConstructorArgs once).
    // On failure ok is false, a Python exception is set and the block is an
    // empty one (no runtime call is made after a failure).
    data::ElementBuffer<T> parseConstructorArgs(PyObject* args, PyObject* kwargs, bool& ok);
    // The same with the argument objects already parsed (null when absent;
    // the caller keeps them alive for the call); kwargs is the keyword
    // dictionary they came from.
    data::ElementBuffer<T> parseConstructorArgs(PyObject* initializer, PyObject* size, PyObject* vector,
                                                PyObject* kwargs, bool& ok);
    bool setSizeDims(const std::vector<int64_t>& dims);
    bool parseSize(PyObject* value);
    data::ElementBuffer<T> parseVector(PyObject* value, bool& ok);
    data::ElementBuffer<T> parseInitializer(PyObject* obj, bool& ok);

    // Dimension rules of the initializer road.
    bool finalizeInitializerDims();
    void trimTrailingSingletonDims();
    bool checkInitializerDims();
    void setRowVectorDims(int64_t n);

    // Element count of the dimensions (size if given, else parsed), cached
    // once positive.
    int64_t getNumElements();
    // A new block holding m_elements in order (bool widened to one byte
    // each). Throws PythonErrorSet (MemoryError set) when no block can be had.
    data::ElementBuffer<T> copyElementsToBuffer();

    bool isComplete() { return static_cast<int64_t>(m_elements.size()) == getNumElements(); }
    bool checkLevelLength(std::size_t level);
    bool checkLeafDepth();
    void incrementDepth() noexcept { ++m_depth; }
    void decrementDepth() noexcept { --m_depth; }
    int64_t getDepth() const noexcept { return m_depth; }
    int64_t getLevelIndex() const noexcept { return m_depth - 1; }
    std::vector<T>& getElements() noexcept { return m_elements; }
    const std::vector<T>& getElements() const noexcept { return m_elements; }
    std::size_t getNumParsedElements() const noexcept { return m_elements.size(); }
    std::vector<int64_t> getParsedDims() const { return m_parsedDims; }
    std::string parsedDimsToString() const;
    std::vector<int64_t> getDims() const { return m_sizeDims.empty() ? m_parsedDims : m_sizeDims; }
    int64_t getCachedNumElements() { return m_numElements != 0 ? m_numElements : getNumElements(); }
    data::ArrayFactory& getFactory() noexcept { return m_factory; }
    data::ElementBuffer<T> makeEmptyBuffer() { return m_factory.template makeBuffer<T>(0); }
    data::ElementBuffer<T> makeElementBuffer(std::size_t n) { return m_factory.template makeBuffer<T>(n); }
    void appendParsedDim(int64_t n) { m_parsedDims.push_back(n); }
    void appendLevelLength(int64_t n) { m_levelLengths.push_back(n); }
    void appendElement(T value) { m_elements.push_back(value); }
    void setInitializerGiven() noexcept { m_initializerGiven = true; }
    void setVectorGiven() noexcept { m_vectorGiven = true; }

    // Marks an entry of m_parsedDims whose depth has not finished a sequence.
    static constexpr int64_t kUnsetDim = -1;

    std::vector<int64_t> m_sizeDims;
    std::vector<int64_t> m_parsedDims;
    data::ArrayFactory m_factory;
    int64_t m_numElements = 0;
    bool m_vectorGiven = false;
    bool m_initializerGiven = false;
    bool m_isColumnMajor = false;
    bool m_storageReserved = false;
    std::vector<T> m_elements;  // std::vector<bool> packs logical elements
    int64_t m_depth = 0;
    int64_t m_leafDepth = 0;
    std::vector<int64_t> m_levelLengths;
    // Set by the caller before the parse: an initializer's elements (not
    // logical ones) then stay in m_elements, and m_elementsLeftForReorder
    // tells that the returned block is empty; row-major elements can then
    // be reordered into the array's block without a block of their own.
    bool m_reorderFromElements = false;
    bool m_elementsLeftForReorder = false;
    static constexpr std::size_t kReservedLevels = 8;

private:
    bool parseScalar(PyObject* obj, bool allowNonInteger);
    bool parseSequence(PyObject* obj, bool allowNonInteger);
    bool setShapeMismatch();
    // The empty block of every failure path: owns nothing, made without the
    // runtime, so a failure is never followed by a runtime call.
    static data::ElementBuffer<T> failedBuffer() noexcept { return data::ElementBuffer<T>(); }
};

// Every element type is instantiated once, in NestedSequenceParser*.cpp.
#define VEXLAR_DECLARE_PARSER(T, Code) extern template class NestedSequenceParser<T>;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_DECLARE_PARSER)
#undef VEXLAR_DECLARE_PARSER

}  // namespace vexlar::python
