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
#include <type_traits>
#include <vector>

#include "construction/NestedSequenceParser.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyObjectToElement.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexItem.hpp"
#include "core/IndexWalk.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "indexing/IndexingEntries.hpp"
#include "indexing/SetValue.hpp"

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

// The column-major element numbers of a block of the array, in the order in
// which an assignment's values arrive: dimension by dimension, the last one
// fastest. Every dimension is either fixed at one position or runs over
// positions start, start + step, ... (count of them); every position is
// checked against the current extent when the block is described ("unable
// to set value." otherwise), so every number lies inside the array.
class ElementNumbers {
public:
    explicit ElementNumbers(const MDArrayWrapper& w) : m_wrapper(w) {
        if (w.m_elemSizeInBytes <= 0 || w.m_bytewiseStrides.size() != w.m_shape.size()) raiseUnableToSet();
        m_runs.reserve(w.m_shape.size());
    }

    void fix(size_t dim, int64_t position) { m_base += checkedPosition(dim, position) * elementStride(dim); }

    void run(size_t dim, int64_t start, int64_t step, int64_t count) {
        if (count <= 0) {
            m_empty = true;
            return;
        }
        checkedPosition(dim, start);
        int64_t last = 0;
        if (__builtin_mul_overflow(count - 1, step, &last) || __builtin_add_overflow(last, start, &last))
            raiseUnableToSet();
        checkedPosition(dim, last);
        // Both ends lie inside the dimension, so with two or more positions
        // the step is below the extent and the distance in elements below
        // the element count; a single position's step (it may be huge) is
        // never taken.
        const int64_t stride = count > 1 ? step * elementStride(dim) : 0;
        m_runs.push_back(Run{start * elementStride(dim), stride, count});
    }

    // Calls f(n) for every element number, in order.
    template <typename F>
    void forEach(F&& f) const {
        if (m_empty) return;
        if (m_runs.empty()) return f(m_base);
        walk(0, m_base, f);
    }

private:
    struct Run {
        int64_t m_offset;  // of the first position, in elements
        int64_t m_stride;  // between two positions, in elements
        int64_t m_count;
    };

    int64_t checkedPosition(size_t dim, int64_t position) const {
        if (dim >= m_wrapper.m_shape.size() || position < 0 || position >= m_wrapper.m_shape[dim]) raiseUnableToSet();
        return position;
    }
    int64_t elementStride(size_t dim) const { return m_wrapper.m_bytewiseStrides[dim] / m_wrapper.m_elemSizeInBytes; }

    template <typename F>
    void walk(size_t r, int64_t n, F& f) const {
        const Run& run = m_runs[r];
        n += run.m_offset;
        // No position is computed past the last one: it may lie beyond the
        // range of int64_t.
        for (int64_t i = 0;;) {
            if (r + 1 == m_runs.size()) {
                f(n);
            } else {
                walk(r + 1, n, f);
            }
            if (++i == run.m_count) return;
            n += run.m_stride;
        }
    }

    const MDArrayWrapper& m_wrapper;
    int64_t m_base = 0;
    bool m_empty = false;
    std::vector<Run> m_runs;
};

// The element numbers of a view's integer items (fixed) and the rest.
void fixIntegerItems(ElementNumbers& numbers, const MDArrayHandle& handle, size_t count) {
    if (count > handle.m_indexItems.size()) raise(PyExc_RuntimeError, "slice index unexpectedly found.");
    for (size_t i = 0; i < count; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&handle.m_indexItems[i]);
        if (item == nullptr) raise(PyExc_RuntimeError, "slice index unexpectedly found.");
        numbers.fix(i, item->m_index);
    }
}

// Writes the parsed elements, in order, at the element numbers.
template <typename T>
void writeElements(MDArrayWrapper& w, const ElementNumbers& numbers, const std::vector<T>& elements) {
    ElementWrites<T> writes(w);
    size_t k = 0;
    numbers.forEach([&](int64_t n) { writes.atElement(n, elementAt(elements, k++)); });
}

// The right-hand side of a multi-element assignment of element type T,
// parsed and converted before anything is written; the array's shape must
// come out of the parse unchanged.
template <typename T>
void parseValue(NestedSequenceParser<T>& parser, PyObject* value, const MDArrayWrapper& w) {
    const ShapeSnapshot before(w);
    parser.parse(value, false);
    before.requireUnchanged(w);
}

template <typename T>
void setElementAtLastDimension(MDArrayHandle& handle, int64_t position, PyObject* value) {
    const T converted = convertPyObject<T>(value, false).valueOrRaise();
    // The element's address checks every position against the current shape
    // (the conversion may have run Python code); its offset in m_buf gives
    // the column-major element number in both stores.
    MDArrayWrapper& w = *handle.m_wrapper;
    const char* address = elementAddressAtLastDimension(handle, position, sizeof(T));
    setValueAtElement<T>(w, (address - w.m_buf) / w.m_elemSizeInBytes, converted);
}

// `item` is the key's slice, normalised and composed with the view's
// trailing slice: positions of the whole last dimension.
template <typename T>
void assignSliceAtLastDimension(MDArrayHandle& handle, const SliceIndex& item, PyObject* value) {
    MDArrayWrapper& w = *handle.m_wrapper;
    NestedSequenceParser<T> parser;
    parseValue(parser, value, w);
    const std::vector<T>& elements = parser.m_elements;
    const int64_t count = item.sliceLen();
    if (parser.m_parsedDims.size() != 1 || static_cast<int64_t>(elements.size()) != count)
        raise(PyExc_ValueError, kShapeMismatch);
    ElementNumbers numbers(w);
    const size_t last = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
    fixIntegerItems(numbers, handle, last);
    numbers.run(last, item.m_start.value_or(0), item.m_step.value_or(1), count);
    writeElements(w, numbers, elements);
}

template <typename T>
void assignSubarrayByIntegerIndex(MDArrayHandle& handle, int64_t key, PyObject* value) {
    MDArrayWrapper& w = *handle.m_wrapper;
    const size_t d = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
    NestedSequenceParser<T> parser;
    parseValue(parser, value, w);
    const DimList& dims = parser.m_parsedDims;
    const std::vector<T>& elements = parser.m_elements;
    const size_t nDim = static_cast<size_t>(w.m_nDim);
    if (d + 1 > nDim || dims.size() != nDim - d - 1) raise(PyExc_ValueError, kShapeMismatch);
    int64_t count = 1;
    for (size_t j = 0; j < dims.size(); ++j) {
        if (dims[j] != w.m_shape[d + 1 + j]) raise(PyExc_ValueError, kShapeMismatch);
        count *= dims[j];
    }
    if (static_cast<int64_t>(elements.size()) != count) raise(PyExc_ValueError, kShapeMismatch);

    // Dimension d is fixed at key; every later one runs over its whole
    // extent, the last fastest.
    ElementNumbers numbers(w);
    fixIntegerItems(numbers, handle, d);
    numbers.fix(d, key);
    for (size_t dim = d + 1; dim < nDim; ++dim) numbers.run(dim, 0, 1, w.m_shape[dim]);
    writeElements(w, numbers, elements);
}

// `item` is the key's slice, normalised and composed with the view's
// trailing slice: positions of the whole dimension.
template <typename T>
void assignSliceBeforeLastDimension(MDArrayHandle& handle, const SliceIndex& item, PyObject* value) {
    MDArrayWrapper& w = *handle.m_wrapper;
    NestedSequenceParser<T> parser;
    parseValue(parser, value, w);
    const std::vector<T>& elements = parser.m_elements;
    const int64_t m = parser.getNumElements();
    if (m == 0) {
        if (item.sliceLen() == 0) return;
        raise(PyExc_ValueError, "slice is nonempty but values are empty.");
    }
    if (item.sliceLen() == 0)
        raise(PyExc_ValueError, "slice is empty, but number of elements assigned is greater than zero.");

    const MDArrayHandle block(handle, item);
    if (!viewFitsShape(block)) raise(PyExc_RuntimeError, kIndexExceedsDimensions);

    // Number of positions of the block: the slice's positions times the
    // extents of every later dimension. Compared with the element count
    // before anything is written.
    int64_t positions = item.sliceLen();
    for (size_t dim = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar) + 1; dim < w.m_shape.size(); ++dim)
        if (__builtin_mul_overflow(positions, w.m_shape[dim], &positions)) raise(PyExc_ValueError, kCountMismatch);
    if (positions != m || static_cast<int64_t>(elements.size()) != m) raise(PyExc_ValueError, kCountMismatch);

    // The integer items stay fixed, dimension count runs over the slice's
    // positions in its own order, every later one over its whole extent.
    const size_t count = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
    ElementNumbers numbers(w);
    fixIntegerItems(numbers, block, count);
    numbers.run(count, item.m_start.value_or(0), item.m_step.value_or(1), item.sliceLen());
    for (size_t dim = count + 1; dim < w.m_shape.size(); ++dim) numbers.run(dim, 0, 1, w.m_shape[dim]);
    writeElements(w, numbers, elements);
}

}  // namespace

template <typename T>
void setItemBySubscript(MDArrayHandle& handle, PyObject* key, PyObject* value) {
    // The key is resolved, and may have run Python code, before the value is
    // read; the workers address the array as it is then.
    const ResolvedKey resolved = resolveKey(handle, key);
    withElementType<T>(handle.m_isComplex, [&](auto* tag) {
        using E = std::remove_pointer_t<decltype(tag)>;
        if (const auto* integer = std::get_if<IntegerIndex>(&resolved.m_item)) {
            if (resolved.m_lastDimension) return setElementAtLastDimension<E>(handle, integer->m_index, value);
            return assignSubarrayByIntegerIndex<E>(handle, integer->m_index, value);
        }
        const SliceIndex& slice = std::get<SliceIndex>(resolved.m_item);
        if (!resolved.m_lastDimension) return assignSliceBeforeLastDimension<E>(handle, slice, value);
        if (!slice.m_isNormalized) raise(PyExc_RuntimeError, "unable to normalize index.");
        assignSliceAtLastDimension<E>(handle, slice, value);
    });
}

#define VEXLAR_INSTANTIATE_ASSIGNMENT(E, T, S, C, R, CX, F, CC) \
    template void setItemBySubscript<T>(MDArrayHandle&, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_ASSIGNMENT)
#undef VEXLAR_INSTANTIATE_ASSIGNMENT

}  // namespace vexlar::python
