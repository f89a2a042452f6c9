// Item and slice assignment: the dispatch of a[key] = value to the four
// writers (one element, a slice of the last dimension, a sub-array at an
// integer index, a slice of an earlier dimension).
//
// The multi-element writers read and convert the whole right-hand side with
// the constructor's parser before anything is written. Reading it can run
// Python code (a user sequence's __getitem__ or __len__), and that code can
// reshape the very array being assigned to; the writers therefore compare
// the array's shape after the parse with the shape the positions were
// computed for, and refuse to write when it changed. Every shape and count
// check happens before the first write.
#include <complex>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "construction/NestedSequenceParser.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyObjectToElement.hpp"
#include "indexing/ArrayElementTypes.hpp"
#include "indexing/ElementAccess.hpp"
#include "indexing/IndexItem.hpp"
#include "indexing/IndexingEntries.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

namespace {

constexpr const char* kShapeMismatch =
    "unable to perform assignment because the left and right sides have a different shape.";
constexpr const char* kCountMismatch = "length of slice does not match number of elements.";

// The geometry that positions were computed against.
class ShapeSnapshot {
public:
    explicit ShapeSnapshot(const MDArrayWrapper& w) : m_nDim(w.m_nDim), m_shape(w.m_shape) {}
    // Throws with RuntimeError set when the array changed shape since.
    void requireUnchanged(const MDArrayWrapper& w) const {
        if (w.m_nDim != m_nDim || w.m_shape != m_shape)
            raise(PyExc_RuntimeError, "array was reshaped while the assigned value was read.");
    }

private:
    int32_t m_nDim;
    std::vector<int64_t> m_shape;
};

// Element k of a parser's elements as a T (the bool vector is packed).
template <typename T>
T elementAt(const std::vector<T>& elements, size_t k) {
    return static_cast<T>(elements[k]);
}

// Parses `value` as the right-hand side of an assignment of element type T.
// False with the parser's Python error set.
template <typename T>
bool parseValue(NestedSequenceParser<T>& parser, PyObject* value) {
    return parser.parse(value, false);
}

template <typename T>
int assignAtSubscript(MDArrayHandle& handle, PyObject* key, PyObject* value);

}  // namespace

template <typename T>
int MDArrayHandle::setElementAtLastDimension(int64_t position, PyObject* value) {
    ConversionResult<T> converted = convertPyObject<T>(value, false);
    if (!converted.m_value) {
        PyErr_SetString(converted.m_exceptionType, converted.m_message.c_str());
        return -1;
    }
    // The element's address checks every position against the current shape
    // (the conversion may have run Python code); its offset in m_buf gives
    // the column-major element number in both stores.
    const char* address = elementAddressAtLastDimension(*this, position, sizeof(T));
    const int64_t n = (address - m_wrapper->m_buf) / m_wrapper->m_elemSizeInBytes;
    return m_wrapper->setValueAtElement<T>(n, *converted.m_value) ? 0 : -1;
}

template <typename T>
int MDArrayHandle::assignSliceAtLastDimension(const std::vector<int64_t>& positions, PyObject* value) {
    const ShapeSnapshot before(*m_wrapper);
    NestedSequenceParser<T> parser;
    if (!parseValue(parser, value)) return -1;
    before.requireUnchanged(*m_wrapper);
    const std::vector<T>& elements = parser.getElements();
    if (parser.getParsedDims().size() != 1 || elements.size() != positions.size())
        raise(PyExc_ValueError, kShapeMismatch);
    bool ok = false;
    std::vector<int64_t> indices = getIntegerIndices(ok);
    if (!ok) return -1;
    indices.push_back(0);
    for (size_t k = 0; k < positions.size(); ++k) {
        indices.back() = positions[k];
        if (!m_wrapper->setValue<T>(indices, elementAt(elements, k))) return -1;
    }
    return 0;
}

template <typename T>
int MDArrayHandle::assignSubarrayByIntegerIndex(int64_t key, PyObject* value) {
    const MDArrayWrapper& w = *m_wrapper;
    const ShapeSnapshot before(w);
    const size_t d = static_cast<size_t>(m_numberOfIntegerIndicesSoFar);
    NestedSequenceParser<T> parser;
    if (!parseValue(parser, value)) return -1;
    before.requireUnchanged(w);
    const std::vector<int64_t> dims = parser.getParsedDims();
    const std::vector<T>& elements = parser.getElements();
    const size_t nDim = static_cast<size_t>(w.m_nDim);
    if (d + 1 > nDim || dims.size() != nDim - d - 1) raise(PyExc_ValueError, kShapeMismatch);
    int64_t count = 1;
    for (size_t j = 0; j < dims.size(); ++j) {
        if (dims[j] != w.m_shape[d + 1 + j]) raise(PyExc_ValueError, kShapeMismatch);
        count *= dims[j];
    }
    if (static_cast<int64_t>(elements.size()) != count) raise(PyExc_ValueError, kShapeMismatch);

    // The walk covers dimension d (fixed at key) and runs every later one over
    // its whole extent.
    std::vector<IndexItem> items;
    items.reserve(d + 1);
    std::vector<int64_t> index(nDim, 0);
    for (size_t i = 0; i < d; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&m_indexItems.at(i));
        if (item == nullptr) raise(PyExc_RuntimeError, "slice index unexpectedly found.");
        items.emplace_back(*item);
        index[i] = item->m_index;
    }
    items.emplace_back(IntegerIndex(key));
    index[d] = key;
    for (size_t k = 0; k < elements.size(); ++k) {
        if (!m_wrapper->setValue<T>(index, elementAt(elements, k))) return -1;
        if (k + 1 < elements.size() && !advanceIndices(index, w.m_shape, items))
            raise(PyExc_RuntimeError, kShapeMismatch);
    }
    return 0;
}

template <typename T>
int MDArrayHandle::assignSliceBeforeLastDimension(SliceIndex& item, PyObject* value, int64_t length) {
    const MDArrayWrapper& w = *m_wrapper;
    const ShapeSnapshot before(w);
    NestedSequenceParser<T> parser;
    if (!parseValue(parser, value)) return -1;
    before.requireUnchanged(w);
    const std::vector<T>& elements = parser.getElements();
    const int64_t m = parser.getNumElements();
    if (m == 0) {
        if (item.sliceLen() == 0) return 0;
        raise(PyExc_ValueError, "slice is nonempty but values are empty.");
    }
    if (item.sliceLen() == 0)
        raise(PyExc_ValueError, "slice is empty, but number of elements assigned is greater than zero.");

    MDArrayHandle block(*this);
    if (lastIndexIsSlice()) {
        if (!composeWithTrailingSlice(item, length)) return -1;
        block.removeTrailingSlice();
    }
    block.addSliceIndex(item);
    if (!block.viewFitsShape()) raise(PyExc_RuntimeError, kIndexExceedsDimensions);

    // Number of positions of the block: the slice's positions times the
    // extents of every later dimension. Compared with the element count
    // before anything is written.
    int64_t positions = item.sliceLen();
    for (size_t dim = static_cast<size_t>(m_numberOfIntegerIndicesSoFar) + 1; dim < w.m_shape.size(); ++dim)
        if (__builtin_mul_overflow(positions, w.m_shape[dim], &positions)) raise(PyExc_ValueError, kCountMismatch);
    if (positions != m || static_cast<int64_t>(elements.size()) != m) raise(PyExc_ValueError, kCountMismatch);

    std::vector<int64_t> index = block.firstIndexPerDimension(w.m_nDim);
    for (int64_t k = 0; k < m; ++k) {
        if (!m_wrapper->setValue<T>(index, elementAt(elements, static_cast<size_t>(k)))) return -1;
        if (k + 1 < m && !advanceIndices(index, w.m_shape, block.m_indexItems))
            raise(PyExc_ValueError, kCountMismatch);
    }
    return 0;
}

template <typename T>
int MDArrayHandle::setItemByIntegerIndex(int64_t index, int64_t length, PyObject* value) {
    IntegerIndex item(index);
    if (!item.normalize(length))
        raise(PyExc_IndexError, "index has an invalid value: " + std::to_string(index));
    if (lastIndexIsSlice() && !indexIntoTrailingSlice(item, length)) return -1;
    if (m_numberOfIntegerIndicesSoFar + 1 == m_wrapper->m_nDim)
        return setElementAtLastDimension<T>(item.m_index, value);
    return assignSubarrayByIntegerIndex<T>(item.m_index, value);
}

namespace {

// The complex-or-real choice of every worker, made once.
template <typename T, typename F>
int withElementType(const MDArrayHandle& handle, F&& f) {
    if constexpr (std::is_same_v<T, bool>) {
        return f(static_cast<bool*>(nullptr));
    } else {
        if (handle.m_isComplex) return f(static_cast<std::complex<T>*>(nullptr));
        return f(static_cast<T*>(nullptr));
    }
}

template <typename T>
int assignAtSubscript(MDArrayHandle& handle, PyObject* key, PyObject* value) {
    const MDArrayWrapper& w = *handle.m_wrapper;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    if (count >= w.m_nDim) raise(PyExc_RuntimeError, "too many indices.");
    const int64_t length = handle.currentDimensionLength();
    if (PyLong_Check(key)) {
        const Py_ssize_t index = PyLong_AsSsize_t(key);
        if (index == -1 && PyErr_Occurred()) throwPythonError();
        return withElementType<T>(handle, [&](auto* tag) {
            using E = std::remove_pointer_t<decltype(tag)>;
            return handle.setItemByIntegerIndex<E>(index, length, value);
        });
    }
    if (PySlice_Check(key)) {
        // Reading the slice's values can run Python code (__index__).
        const ShapeSnapshot before(w);
        SliceIndex item;
        if (!sliceIndexFromPySlice(key, length, item)) return -1;
        before.requireUnchanged(w);
        if (count == w.m_nDim - 1) {
            if (handle.lastIndexIsSlice() && !handle.composeWithTrailingSlice(item, length)) return -1;
            bool ok = false;
            const std::vector<int64_t> positions = item.getIntegerIndexValues(length, ok);
            if (!ok) {
                PyErr_Clear();
                raise(PyExc_RuntimeError, "unable to normalize index.");
            }
            return withElementType<T>(handle, [&](auto* tag) {
                using E = std::remove_pointer_t<decltype(tag)>;
                return handle.assignSliceAtLastDimension<E>(positions, value);
            });
        }
        return withElementType<T>(handle, [&](auto* tag) {
            using E = std::remove_pointer_t<decltype(tag)>;
            return handle.assignSliceBeforeLastDimension<E>(item, value, length);
        });
    }
    raise(PyExc_RuntimeError, "index is not an integer or slice.");
}

}  // namespace

template <typename T>
int setItemBySubscript(PyObject* self, PyObject* key, PyObject* value) {
    return guarded(-1, [&] {
        MDArrayHandle& handle = requireHandle(self);
        if (value == nullptr) raise(PyExc_TypeError, "array elements cannot be deleted.");
        return assignAtSubscript<T>(handle, key, value);
    });
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                                         \
    template int MDArrayHandle::setElementAtLastDimension<T>(int64_t, PyObject*);                       \
    template int MDArrayHandle::assignSliceAtLastDimension<T>(const std::vector<int64_t>&, PyObject*);  \
    template int MDArrayHandle::assignSubarrayByIntegerIndex<T>(int64_t, PyObject*);                    \
    template int MDArrayHandle::assignSliceBeforeLastDimension<T>(SliceIndex&, PyObject*, int64_t);     \
    template int MDArrayHandle::setItemByIntegerIndex<T>(int64_t, int64_t, PyObject*);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

#define VEXLAR_INSTANTIATE_ASSIGNMENT(E, T, S, C, R, CX, F, CC) \
    template int setItemBySubscript<T>(PyObject*, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_ASSIGNMENT)
#undef VEXLAR_INSTANTIATE_ASSIGNMENT

}  // namespace vexlar::python
