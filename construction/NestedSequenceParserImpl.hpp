// Member definitions of NestedSequenceParser<T>. Included only by the file
// that instantiates the parser for every element type.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "construction/CreateTypedArray.hpp"
#include "construction/NestedSequenceParser.hpp"
#include "construction/SequenceAccess.hpp"
#include "construction/SizeText.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyObjectToElement.hpp"
#include "conversion/PyRef.hpp"
#include "core/MDArrayWrapper.hpp"
#include "core/ModuleState.hpp"
#include "data/Exceptions.hpp"

namespace vexlar::python {

namespace detail {

[[noreturn]] inline void raiseNotRectangular() { raise(PyExc_ValueError, "arrays must be rectangular."); }

inline bool isStrObject(PyObject* obj) noexcept { return PyUnicode_Check(obj); }

inline bool isGiven(PyObject* obj) noexcept { return obj != nullptr && obj != Py_None; }

// Keeps the recursion depth of the walk in the interpreter's count, so that
// a self-containing sequence ends in RecursionError instead of a C stack
// overflow.
class RecursionGuard {
public:
    RecursionGuard() {
        if (Py_EnterRecursiveCall(" while parsing a nested sequence") != 0) throwPythonError();
    }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
    ~RecursionGuard() { Py_LeaveRecursiveCall(); }
};

// A conversion's refusal raised as `type` (null: the refusal's own type);
// kept out of line, off the path of every accepted element.
template <typename T>
[[noreturn, gnu::cold, gnu::noinline]] void raiseRefusal(const ConversionResult<T>& result, PyObject* type) {
    raise(type != nullptr ? type : result.m_exceptionType, result.m_message);
}

// The element of a converted scalar, or the conversion's refusal raised.
// Python code that ran while an object of another class was converted may
// have left an error; it ends the walk rather than riding along.
template <typename T>
[[gnu::always_inline]] inline T convertedScalar(PyObject* obj, bool allowNonInteger, PyObject* type) {
    ConversionResult<T> result = convertPyObject<T>(obj, allowNonInteger);
    if (__builtin_expect(!result.m_value, 0)) raiseRefusal(result, type);
    if (!isPlainNumber(obj) && PyErr_Occurred()) throwPythonError();
    return *result.m_value;
}

}  // namespace detail

template <typename T>
NestedSequenceParser<T>::NestedSequenceParser() = default;

// ---------------------------------------------------------------- the walk

template <typename T>
void NestedSequenceParser<T>::parse(PyObject* obj, bool allowNonInteger) {
    if (!isSequence(obj)) return parseScalar(obj, allowNonInteger);
    if (detail::isStrObject(obj)) raise(PyExc_ValueError, "value passed to initializer must be numeric.");
    detail::RecursionGuard guard;
    parseSequence(obj, allowNonInteger);
}

template <typename T>
void NestedSequenceParser<T>::parseScalar(PyObject* obj, bool allowNonInteger) {
    const T value = detail::convertedScalar<T>(obj, allowNonInteger, nullptr);
    checkLeafDepth();
    if (!m_storageReserved) {
        // Room for every element before the first goes in: the product of
        // the lengths of the sequences around it.
        uint64_t count = 0;
        if (!checkedElementCount(m_levelLengths, count))
            raiseAllocationErrorForDims(m_levelLengths, parserElementName<T>());
        reserveElements(static_cast<std::size_t>(count));
    }
    m_elements.push_back(value);
    if (m_parsedDims.empty()) {
        m_parsedDims.push_back(1);
        m_parsedDims.push_back(1);
    }
}

template <typename T>
void NestedSequenceParser<T>::parseNumbers(PyObject* obj, Py_ssize_t n, bool allowNonInteger) {
    // Converting an exact number runs no Python code, so the items are read
    // in place; all of them lie at the depth of the first.
    PyObject** items = PySequence_Fast_ITEMS(obj);
    parseScalar(items[0], allowNonInteger);
    for (Py_ssize_t i = 1; i < n; ++i) {
        m_elements.push_back(detail::convertedScalar<T>(items[i], allowNonInteger, nullptr));
    }
}

template <typename T>
void NestedSequenceParser<T>::parseSequence(PyObject* obj, bool allowNonInteger) {
    bool plainNumbers = false;
    const Py_ssize_t n = homogeneousLength(obj, plainNumbers);
    if (n < 0) raise(PyExc_ValueError, "elements of array are of different lengths or types.");
    ++m_depth;
    const std::size_t level = static_cast<std::size_t>(m_depth - 1);
    if (m_parsedDims.size() <= level) m_parsedDims.push_back(kUnsetDim);
    if (m_levelLengths.size() <= level) m_levelLengths.push_back(0);
    m_levelLengths[level] = n;

    if (plainNumbers) {
        parseNumbers(obj, n, allowNonInteger);
    } else {
        for (Py_ssize_t i = 0; i < n; ++i) {
            // The sequence may have shrunk meanwhile (Python code runs in the
            // conversions); the item access then reports the interpreter's error.
            PyRef item(checked(sequenceItem(obj, i)));
            parse(item.get(), allowNonInteger);
        }
    }

    if (m_parsedDims[level] == kUnsetDim) {
        m_parsedDims[level] = n;
    } else if (m_parsedDims[level] != n) {
        detail::raiseNotRectangular();
    }
    m_levelLengths[level] = 0;
    --m_depth;
    if (m_depth == 0) {
        uint64_t count = 0;
        if (!checkedElementCount(m_parsedDims, count) || count != m_elements.size()) detail::raiseNotRectangular();
    }
}

template <typename T>
void NestedSequenceParser<T>::checkLeafDepth() {
    if (m_leafDepth == 0) {
        m_leafDepth = m_depth;
    } else if (m_leafDepth != m_depth) {
        detail::raiseNotRectangular();
    }
}

template <typename T>
void NestedSequenceParser<T>::reserveElements(std::size_t n) {
    if (m_storageReserved) return;
    try {
        m_elements.reserve(n);
    } catch (const std::exception&) {
        raiseAllocationError(static_cast<uint64_t>(n), parserElementName<T>());
    }
    // A large store is filled once, element after element: advised for huge
    // pages like the blocks it is copied into (logical elements are packed
    // bits, an eighth of a block).
    if constexpr (!std::is_same_v<T, bool>) adviseLargeBlock(m_elements.data(), m_elements.capacity() * sizeof(T));
    m_storageReserved = true;
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::makeBlock(uint64_t count) {
    if (!byteCountFits(count, sizeof(T))) raiseAllocationError(count, parserElementName<T>());
    data::ElementBuffer<T> block;
    try {
        block = factory().template makeBuffer<T>(static_cast<std::size_t>(count));
    } catch (const data::ArrayExceptionOf<19>&) {  // the runtime is out of memory
        raiseAllocationError(count, parserElementName<T>());
    } catch (const data::ArrayExceptionOf<26>&) {  // more elements than the runtime can hold
        raiseAllocationError(count, parserElementName<T>());
    } catch (const std::bad_alloc&) {
        raiseAllocationError(count, parserElementName<T>());
    }
    if (count != 0 && block.data() == nullptr) raiseAllocationError(count, parserElementName<T>());
    adviseLargeBlock(block.data(), static_cast<std::size_t>(count) * sizeof(T));
    return block;
}

template <typename T>
data::ArrayFactory& NestedSequenceParser<T>::factory() {
    if (!m_factory) m_factory.emplace();
    return *m_factory;
}

template <typename T>
int64_t NestedSequenceParser<T>::getNumElements() {
    const DimList& dims = m_sizeDims.empty() ? m_parsedDims : m_sizeDims;
    uint64_t count = 0;
    // A count beyond the signed range cannot equal any number of elements
    // held; it is answered as the largest signed value and never stored.
    if (!checkedElementCount(dims, count) || count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    const int64_t product = static_cast<int64_t>(count);
    if (product > 0 && m_numElements == 0) m_numElements = product;
    return m_numElements;
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::copyElementsToBuffer() {
    const std::size_t count = m_elements.size();
    data::ElementBuffer<T> buffer = makeBlock(count);
    if (count != 0) copyInOrder(m_elements, buffer.data(), count);
    return buffer;
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::takeElementsInColumnMajorOrder(DimsView dims, T* copy) {
    const std::size_t count = m_elements.size();
    uint64_t dimsCount = 0;
    if (!checkedElementCount(dims, dimsCount) || dimsCount != count)
        throw std::logic_error("element count does not match the dimensions of the elements to reorder.");
    if (count != 0) {
        if (count < 2 || m_isColumnMajor || orderIsIrrelevant(dims)) {
            copyInOrder(m_elements, copy, count);
        } else {
            try {
                reorderIntoColumnMajor(m_elements, copy, dims);
            } catch (const std::bad_alloc&) {  // the dimension lists of more than eight dimensions
                raiseAllocationError(static_cast<uint64_t>(count), parserElementName<T>());
            }
        }
    }
    // The store goes before the block comes: two copies of the elements at
    // most are alive at any time.
    std::vector<T>().swap(m_elements);
    data::ElementBuffer<T> block = makeBlock(count);
    if (count != 0) std::memcpy(static_cast<void*>(block.data()), static_cast<const void*>(copy), count * sizeof(T));
    return block;
}

// ------------------------------------------------- the constructor's roads

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseConstructorArgs(PyObject* initializer, PyObject* size,
                                                                     PyObject* vector, PyObject* kwargs) {
    const bool haveInitializer = detail::isGiven(initializer);
    const bool haveSize = detail::isGiven(size);
    const bool haveVector = detail::isGiven(vector);

    if (!haveInitializer && !haveSize && !haveVector) {
        m_sizeDims.assign({0, 0});
        return factory().template makeBuffer<T>(0);
    }
    if (haveInitializer && haveVector) {
        const bool vectorByKeyword = kwargs != nullptr && PyDict_GetItemString(kwargs, "vector") != nullptr;
        raise(PyExc_TypeError, vectorByKeyword ? "initializer and 'vector' must not both be specified."
                                               : "more than two positional arguments must not be specified. A third "
                                                 "will be treated as 'vector', which must not be specified when an "
                                                 "initializer is specified.");
    }
    if (haveSize) parseSize(size);

    if (haveSize && !haveVector && !haveInitializer) {
        // The only road that reserves from `size` alone: its elements are
        // the zeros it asks for.
        uint64_t product = 0;
        if (!checkedElementCount(m_sizeDims, product)) raiseAllocationErrorForDims(m_sizeDims, parserElementName<T>());
        data::ElementBuffer<T> buffer = makeBlock(product);
        m_isColumnMajor = true;
        if (product > 0) std::memset(static_cast<void*>(buffer.data()), 0, static_cast<std::size_t>(product) * sizeof(T));
        return buffer;
    }
    if (haveVector) return parseVector(vector);
    data::ElementBuffer<T> buffer = parseInitializer(initializer);
    if (size != nullptr) checkInitializerDims();
    return buffer;
}

template <typename T>
void NestedSequenceParser<T>::setSizeDims(const DimList& dims) {
    // Nothing is reserved from the size alone: a road that reads elements
    // first compares their number with the size (an element count beyond
    // every memory included) and reserves for those actually given.
    m_sizeDims.append(dims.begin(), dims.end());
}

template <typename T>
void NestedSequenceParser<T>::parseSize(PyObject* value) {
    if (!PySequence_Check(value)) raise(PyExc_TypeError, "value of 'size' must be a sequence.");
    const Py_ssize_t n = sequenceLength(value);
    if (n < 0) throwPythonError();  // the length query's own error
    if (n == 0) raise(PyExc_ValueError, "sequence passed to 'size' must not be empty.");
    // Grown item by item: a reported length is only trusted as far as items
    // actually come.
    DimList dims;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item(sequenceItem(value, i));
        if (!item) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "Item " + std::to_string(i) +
                                          " could not be retrieved from the value associated with the 'size' keyword.");
        }
        if (!PyLong_Check(item.get())) raise(PyExc_TypeError, "dimensions must be nonnegative integers.");
        int overflow = 0;
        const long long d = PyLong_AsLongLongAndOverflow(item.get(), &overflow);
        if (overflow > 0) {
            raise(PyExc_ValueError,
                  "size cannot contain dimensions beyond the signed 64-bit range. Use nonnegative integers below "
                  "2**63 for dimensions.");
        }
        if (d == -1 && overflow == 0 && PyErr_Occurred()) throwPythonError();
        if (overflow < 0 || d < 0) {
            raise(PyExc_ValueError,
                  "size cannot contain negative dimensions. Use nonnegative integers for dimensions.");
        }
        dims.push_back(static_cast<int64_t>(d));
    }
    if (dims.size() == 1) {
        dims.assign({1, dims[0]});
    } else {
        while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    }
    setSizeDims(dims);
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseVector(PyObject* value) {
    m_vectorGiven = true;
    if (!PySequence_Check(value)) raise(PyExc_ValueError, "value of 'vector' must be a sequence.");
    if (detail::isStrObject(value)) raise(PyExc_ValueError, "value passed to 'vector' must be numeric.");
    const Py_ssize_t n = sequenceLength(value);
    if (n < 0) throwPythonError();  // the length query's own error; nothing stored
    if (m_sizeDims.empty()) m_parsedDims.push_back(1);
    m_parsedDims.push_back(n);
    // The vector's length against the size comes before any element is
    // reserved: a mismatch costs no memory.
    checkInitializerDims();

    data::ElementBuffer<T> buffer = makeBlock(static_cast<uint64_t>(n));
    T* out = buffer.data();
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item(sequenceItem(value, i));
        if (!item) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "item " + std::to_string(i) + " could not be retrieved.");
        }
        if (isSequence(item.get())) raise(PyExc_TypeError, "value of 'vector' must be an unnested sequence.");
        out[i] = detail::convertedScalar<T>(item.get(), true, PyExc_ValueError);
    }
    return buffer;
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseInitializer(PyObject* obj) {
    if (detail::isStrObject(obj)) raise(PyExc_ValueError, "value passed to initializer must be numeric.");
    m_initializerGiven = true;
    parse(obj, true);
    finalizeInitializerDims();
    trimTrailingSingletonDims();
    // The caller copies or reorders the elements once the layout is known
    // (a `size` may still make them column-major).
    if (m_reorderFromElements) {
        m_elementsLeftForReorder = true;
        return data::ElementBuffer<T>();
    }
    return copyElementsToBuffer();
}

// ------------------------------------------------------ dimension rules

template <typename T>
void NestedSequenceParser<T>::raiseSizeMismatch(PyObject* type) const {
    raise(type, "dimensions of initializer (" + sizesToString(m_parsedDims) +
                    ") do not match dimensions specified by 'size' (" + sizesToString(m_sizeDims) + ").");
}

template <typename T>
void NestedSequenceParser<T>::finalizeInitializerDims() {
    if (m_parsedDims.size() != 1) return;
    const int64_t n = m_parsedDims[0];
    if (m_sizeDims.empty()) {
        m_parsedDims.assign({n != 0 ? 1 : 0, n});
        return;
    }
    if (static_cast<int64_t>(m_elements.size()) != getNumElements()) raiseSizeMismatch(ShapeError);
}

template <typename T>
void NestedSequenceParser<T>::trimTrailingSingletonDims() {
    while (m_parsedDims.size() > 2 && m_parsedDims.back() == 1) m_parsedDims.pop_back();
}

template <typename T>
void NestedSequenceParser<T>::checkInitializerDims() {
    if (m_sizeDims.empty()) return;
    if (m_sizeDims == m_parsedDims) return;
    uint64_t parsedCount = 0;
    uint64_t sizeCount = 0;
    const bool parsedFits = checkedElementCount(m_parsedDims, parsedCount);
    const bool sizeFits = checkedElementCount(m_sizeDims, sizeCount);
    if (!parsedFits || !sizeFits || parsedCount != sizeCount) raiseSizeMismatch(ShapeError);
    if (m_sizeDims.size() == 2 && m_sizeDims[0] == 1 && m_parsedDims.size() == 1 && m_parsedDims[0] == 1) return;
    if (m_parsedDims.size() == 1 && m_parsedDims[0] > 1) {
        m_isColumnMajor = true;
        return;
    }
    if (sizeCount == 0) return;
    raiseSizeMismatch(SizeError);
}

}  // namespace vexlar::python
