// Member definitions of NestedSequenceParser<T>. Included only by the files
// that instantiate the parser for every element type.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

#include "construction/NestedSequenceParser.hpp"
#include "construction/SequenceAccess.hpp"
#include "construction/SizeText.hpp"
#include "conversion/PyObjectToElement.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "module/ModuleState.hpp"

namespace vexlar::python {

namespace detail {

inline bool setRectangularityError() {
    PyErr_SetString(PyExc_ValueError, "arrays must be rectangular.");
    return false;
}

inline bool isStrObject(PyObject* obj) noexcept { return PyUnicode_Check(obj); }

// Keeps the recursion depth of the walk in the interpreter's count, so that
// a self-containing sequence ends in RecursionError instead of a C stack
// overflow.
class RecursionGuard {
public:
    RecursionGuard() noexcept : m_entered(Py_EnterRecursiveCall(" while parsing a nested sequence") == 0) {}
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
    ~RecursionGuard() {
        if (m_entered) Py_LeaveRecursiveCall();
    }
    bool entered() const noexcept { return m_entered; }

private:
    bool m_entered;
};

}  // namespace detail

template <typename T>
NestedSequenceParser<T>::NestedSequenceParser() = default;

// ---------------------------------------------------------------- the walk

template <typename T>
bool NestedSequenceParser<T>::parse(PyObject* obj, bool allowNonInteger) {
    if (!isSequence(obj)) return parseScalar(obj, allowNonInteger);
    if (detail::isStrObject(obj)) {
        PyErr_SetString(PyExc_ValueError, "value passed to initializer must be numeric.");
        return false;
    }
    detail::RecursionGuard guard;
    if (!guard.entered()) return false;
    return parseSequence(obj, allowNonInteger);
}

template <typename T>
bool NestedSequenceParser<T>::parseScalar(PyObject* obj, bool allowNonInteger) {
    T value{};
    try {
        auto result = convertPyObject<T>(obj, allowNonInteger);
        if (!result.m_value) {
            PyErr_SetString(result.m_exceptionType, result.m_message.c_str());
            return false;
        }
        value = *result.m_value;
    } catch (const std::runtime_error& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return false;
    }
    // Python code that ran while an object of another class was converted
    // may have left an error; it ends the walk rather than riding along.
    if (!isPlainNumber(obj) && PyErr_Occurred()) return false;
    if (!checkLeafDepth()) return false;
    m_elements.push_back(value);
    if (m_parsedDims.empty()) {
        m_parsedDims.push_back(1);
        m_parsedDims.push_back(1);
    }
    if (m_storageReserved) return true;
    uint64_t count = 0;
    if (!checkedElementCount(m_levelLengths, count)) {
        return setAllocationErrorForDims(m_levelLengths, parserElementName<T>());
    }
    return reserveElements(static_cast<std::size_t>(count));
}

template <typename T>
bool NestedSequenceParser<T>::parseSequence(PyObject* obj, bool allowNonInteger) {
    const auto [homogeneous, n] = checkSequenceHomogeneity(obj);
    if (n < 0) return false;  // the interpreter's error stays
    if (!homogeneous) {
        PyErr_SetString(PyExc_ValueError, "elements of array are of different lengths or types.");
        return false;
    }
    incrementDepth();
    const std::size_t level = static_cast<std::size_t>(getLevelIndex());
    if (m_parsedDims.size() <= level) m_parsedDims.push_back(kUnsetDim);
    if (m_levelLengths.size() <= level) m_levelLengths.push_back(0);
    m_levelLengths[level] = n;

    for (Py_ssize_t i = 0; i < n; ++i) {
        // The sequence may have shrunk meanwhile (Python code runs in the
        // conversions); the item access then reports the interpreter's error.
        PyRef item(sequenceItem(obj, i));
        if (!item) return false;
        if (!parse(item.get(), allowNonInteger)) return false;
    }

    if (m_parsedDims[level] == kUnsetDim) {
        m_parsedDims[level] = n;
    } else if (m_parsedDims[level] != n) {
        return detail::setRectangularityError();
    }
    m_levelLengths[level] = 0;
    decrementDepth();
    if (m_depth == 0) {
        uint64_t count = 0;
        if (!checkedElementCount(m_parsedDims, count) || count != m_elements.size()) {
            return detail::setRectangularityError();
        }
    }
    return true;
}

template <typename T>
bool NestedSequenceParser<T>::checkLeafDepth() {
    if (m_leafDepth == 0) {
        m_leafDepth = m_depth;
    } else if (m_leafDepth != m_depth) {
        return detail::setRectangularityError();
    }
    return true;
}

template <typename T>
bool NestedSequenceParser<T>::checkLevelLength(std::size_t level) {
    if (m_levelLengths[level] == m_parsedDims[level]) return true;
    return detail::setRectangularityError();
}

template <typename T>
bool NestedSequenceParser<T>::reserveElements(std::size_t n) {
    if (m_storageReserved) return true;
    try {
        m_elements.reserve(n);
    } catch (const std::exception&) {
        return setAllocationError(static_cast<uint64_t>(n), parserElementName<T>());
    }
    m_storageReserved = true;
    return true;
}

template <typename T>
int64_t NestedSequenceParser<T>::getNumElements() {
    const std::vector<int64_t>& dims = m_sizeDims.empty() ? m_parsedDims : m_sizeDims;
    uint64_t count = 0;
    // A count beyond the signed range cannot equal any number of elements
    // held; it is answered as the largest signed value and never stored.
    if (!checkedElementCount(dims, count) ||
        count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    const int64_t product = static_cast<int64_t>(count);
    if (product > 0 && m_numElements == 0) m_numElements = product;
    return m_numElements;
}

template <typename T>
std::string NestedSequenceParser<T>::parsedDimsToString() const {
    return sizesToString(m_parsedDims);
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::copyElementsToBuffer() {
    const std::size_t count = m_elements.size();
    if (!byteCountFits(count, sizeof(T))) {
        setAllocationError(static_cast<uint64_t>(count), parserElementName<T>());
        throwPythonError();
    }
    data::ElementBuffer<T> buffer = m_factory.template makeBuffer<T>(count);
    T* out = buffer.data();
    if (count == 0) return buffer;
    if (out == nullptr) {
        setAllocationError(static_cast<uint64_t>(count), parserElementName<T>());
        throwPythonError();
    }
    if constexpr (std::is_same_v<T, bool>) {
        std::copy(m_elements.begin(), m_elements.end(), out);
    } else {
        std::memcpy(static_cast<void*>(out), m_elements.data(), count * sizeof(T));
    }
    return buffer;
}

// ------------------------------------------------- the constructor's roads

namespace detail {
inline bool isGiven(PyObject* obj) noexcept { return obj != nullptr && obj != Py_None; }
}  // namespace detail

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseConstructorArgs(PyObject* args, PyObject* kwargs,
                                                                     bool& ok) {
    PyObject* arguments[4];
    if (!unpackConstructorArgs(args, kwargs, arguments)) {
        ok = false;
        return failedBuffer();
    }
    PyObject* const initializer = arguments[0];
    PyObject* const size = arguments[1];
    PyObject* const vector = arguments[2];
    // The arguments are borrowed from the tuple and the dictionary. In the
    // pickled form the dictionary is the caller's own object, which Python
    // code run during the walk may empty: the arguments are held until the
    // parse is over.
    const PyRef heldInitializer = PyRef::borrowed(initializer);
    const PyRef heldSize = PyRef::borrowed(size);
    const PyRef heldVector = PyRef::borrowed(vector);
    return parseConstructorArgs(initializer, size, vector, kwargs, ok);
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseConstructorArgs(PyObject* initializer, PyObject* size,
                                                                     PyObject* vector, PyObject* kwargs,
                                                                     bool& ok) {
    const bool haveInitializer = detail::isGiven(initializer);
    const bool haveSize = detail::isGiven(size);
    const bool haveVector = detail::isGiven(vector);
    ok = true;
    auto fail = [&]() {
        ok = false;
        return failedBuffer();
    };

    if (!haveInitializer && !haveSize && !haveVector) {
        static const std::vector<int64_t> defaultDims{0, 0};
        ok = setSizeDims(defaultDims);
        if (!ok) return failedBuffer();
        return m_factory.template makeBuffer<T>(0);
    }
    if (haveInitializer && haveVector) {
        const bool vectorByKeyword = kwargs != nullptr && PyDict_GetItemString(kwargs, "vector") != nullptr;
        PyErr_SetString(PyExc_TypeError,
                        vectorByKeyword ? "initializer and 'vector' must not both be specified."
                                        : "more than two positional arguments must not be specified. A third "
                                          "will be treated as 'vector', which must not be specified when an "
                                          "initializer is specified.");
        return fail();
    }
    if (haveSize && !parseSize(size)) return fail();

    if (haveSize && !haveVector && !haveInitializer) {
        const int64_t n = getNumElements();
        const uint64_t count = static_cast<uint64_t>(n);
        if (!byteCountFits(count, sizeof(T))) {
            setAllocationError(count, parserElementName<T>());
            return fail();
        }
        data::ElementBuffer<T> buffer = m_factory.template makeBuffer<T>(static_cast<std::size_t>(count));
        if (n > 0 && buffer.data() == nullptr) {
            setAllocationError(count, parserElementName<T>());
            return fail();
        }
        m_isColumnMajor = true;
        if (n > 0) std::memset(static_cast<void*>(buffer.data()), 0, static_cast<std::size_t>(count) * sizeof(T));
        return buffer;
    }
    if (haveVector) {
        data::ElementBuffer<T> buffer = parseVector(vector, ok);
        if (!ok) return failedBuffer();
        return buffer;
    }
    data::ElementBuffer<T> buffer = parseInitializer(initializer, ok);
    if (!ok) return failedBuffer();
    if (size != nullptr && !checkInitializerDims()) return fail();
    return buffer;
}

template <typename T>
bool NestedSequenceParser<T>::setSizeDims(const std::vector<int64_t>& dims) {
    if (m_sizeDims.capacity() < dims.size()) m_sizeDims.reserve(dims.size());
    m_sizeDims.insert(m_sizeDims.end(), dims.begin(), dims.end());
    uint64_t product = 0;
    if (!checkedElementCount(dims, product)) return setAllocationErrorForDims(dims, parserElementName<T>());
    return reserveElements(static_cast<std::size_t>(product));
}

template <typename T>
bool NestedSequenceParser<T>::parseSize(PyObject* value) {
    if (!PySequence_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "value of 'size' must be a sequence.");
        return false;
    }
    const Py_ssize_t n = sequenceLength(value);
    if (n < 0) return false;  // the length query's own error
    if (n == 0) {
        PyErr_SetString(PyExc_ValueError, "sequence passed to 'size' must not be empty.");
        return false;
    }
    // Grown item by item: a reported length is only trusted as far as items
    // actually come.
    std::vector<int64_t> dims;
    dims.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(n, 64)));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item(sequenceItem(value, i));
        if (!item) {
            PyErr_Clear();
            const std::string message = "Item " + std::to_string(i) +
                                        " could not be retrieved from the value associated with the 'size' keyword.";
            PyErr_SetString(PyExc_RuntimeError, message.c_str());
            return false;
        }
        if (!PyLong_Check(item.get())) {
            PyErr_SetString(PyExc_TypeError, "dimensions must be nonnegative integers.");
            return false;
        }
        int overflow = 0;
        const long long d = PyLong_AsLongLongAndOverflow(item.get(), &overflow);
        if (d == -1 && PyErr_Occurred()) return false;
        if (overflow < 0 || d < 0) {
            PyErr_SetString(PyExc_ValueError,
                            "size cannot contain negative dimensions. Use nonnegative integers for dimensions.");
            return false;
        }
        if (overflow > 0) {
            PyErr_SetString(PyExc_ValueError,
                            "size cannot contain dimensions beyond the signed 64-bit range. Use nonnegative "
                            "integers below 2**63 for dimensions.");
            return false;
        }
        dims.push_back(static_cast<int64_t>(d));
    }
    if (dims.size() == 1) {
        dims.insert(dims.begin(), 1);
    } else {
        while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    }
    return setSizeDims(dims);
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseVector(PyObject* value, bool& ok) {
    ok = true;
    m_vectorGiven = true;
    auto fail = [&]() {
        ok = false;
        return failedBuffer();
    };
    if (!PySequence_Check(value)) {
        PyErr_SetString(PyExc_ValueError, "value of 'vector' must be a sequence.");
        return fail();
    }
    if (detail::isStrObject(value)) {
        PyErr_SetString(PyExc_ValueError, "value passed to 'vector' must be numeric.");
        return fail();
    }
    const Py_ssize_t n = sequenceLength(value);
    if (n < 0) return fail();  // the length query's own error; nothing stored
    if (m_sizeDims.empty()) m_parsedDims.push_back(1);
    m_parsedDims.push_back(n);
    if (!checkInitializerDims()) return fail();

    const uint64_t count = static_cast<uint64_t>(n);
    if (!byteCountFits(count, sizeof(T))) {
        setAllocationError(count, parserElementName<T>());
        return fail();
    }
    data::ElementBuffer<T> buffer = m_factory.template makeBuffer<T>(static_cast<std::size_t>(n));
    T* out = buffer.data();
    if (n > 0 && out == nullptr) {
        setAllocationError(count, parserElementName<T>());
        return fail();
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item(sequenceItem(value, i));
        if (!item) {
            PyErr_Clear();
            const std::string message = "item " + std::to_string(i) + " could not be retrieved.";
            PyErr_SetString(PyExc_RuntimeError, message.c_str());
            return fail();
        }
        if (isSequence(item.get())) {
            PyErr_SetString(PyExc_TypeError, "value of 'vector' must be an unnested sequence.");
            return fail();
        }
        try {
            auto result = convertPyObject<T>(item.get(), true);
            if (!result.m_value) {
                PyErr_SetString(PyExc_ValueError, result.m_message.c_str());
                return fail();
            }
            if (!isPlainNumber(item.get()) && PyErr_Occurred()) return fail();
            out[i] = *result.m_value;
        } catch (const std::runtime_error& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
            return fail();
        }
    }
    return buffer;
}

template <typename T>
data::ElementBuffer<T> NestedSequenceParser<T>::parseInitializer(PyObject* obj, bool& ok) {
    if (detail::isStrObject(obj)) {
        PyErr_SetString(PyExc_ValueError, "value passed to initializer must be numeric.");
        ok = false;
        return failedBuffer();
    }
    m_initializerGiven = true;
    // Room for the dimensions of common nestings, so the walk does not grow
    // them one level at a time.
    m_parsedDims.reserve(kReservedLevels);
    m_levelLengths.reserve(kReservedLevels);
    ok = parse(obj, true) && finalizeInitializerDims();
    if (!ok) return failedBuffer();
    trimTrailingSingletonDims();
    if constexpr (!std::is_same_v<T, bool>) {
        // The caller copies or reorders the elements once the layout is
        // known (a `size` may still make them column-major).
        if (m_reorderFromElements) {
            m_elementsLeftForReorder = true;
            return failedBuffer();
        }
    }
    return copyElementsToBuffer();
}

// ------------------------------------------------------ dimension rules

template <typename T>
bool NestedSequenceParser<T>::setShapeMismatch() {
    const std::string message = "dimensions of initializer (" + sizesToString(m_parsedDims) +
                                ") do not match dimensions specified by 'size' (" + sizesToString(m_sizeDims) +
                                ").";
    PyErr_SetString(ShapeError, message.c_str());
    return false;
}

template <typename T>
bool NestedSequenceParser<T>::finalizeInitializerDims() {
    if (m_parsedDims.size() != 1) return true;
    const int64_t n = m_parsedDims[0];
    if (m_sizeDims.empty()) {
        m_parsedDims.assign({n != 0 ? 1 : 0, n});
        return true;
    }
    if (static_cast<int64_t>(m_elements.size()) != getNumElements()) return setShapeMismatch();
    return true;
}

template <typename T>
void NestedSequenceParser<T>::trimTrailingSingletonDims() {
    while (m_parsedDims.size() > 2 && m_parsedDims.back() == 1) m_parsedDims.pop_back();
}

template <typename T>
bool NestedSequenceParser<T>::checkInitializerDims() {
    if (m_sizeDims.empty()) return true;
    if (m_sizeDims == m_parsedDims) return true;
    uint64_t parsedCount = 0;
    uint64_t sizeCount = 0;
    const bool parsedFits = checkedElementCount(m_parsedDims, parsedCount);
    const bool sizeFits = checkedElementCount(m_sizeDims, sizeCount);
    if (!parsedFits || !sizeFits || parsedCount != sizeCount) return setShapeMismatch();
    if (m_sizeDims.size() == 2 && m_sizeDims[0] == 1 && m_parsedDims.size() == 1 && m_parsedDims[0] == 1) {
        return true;
    }
    if (m_parsedDims.size() == 1 && m_parsedDims[0] > 1) {
        m_isColumnMajor = true;
        return true;
    }
    if (sizeCount == 0) return true;
    const std::string message = "dimensions of initializer (" + sizesToString(m_parsedDims) +
                                ") do not match dimensions specified by 'size' (" + sizesToString(m_sizeDims) +
                                ").";
    PyErr_SetString(SizeError, message.c_str());
    return false;
}

template <typename T>
void NestedSequenceParser<T>::setRowVectorDims(int64_t n) {
    m_parsedDims.assign({1, n});
}

}  // namespace vexlar::python
