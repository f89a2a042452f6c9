#include "indexing/IndexedArray.hpp"

#include <Python.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"
#include "data/ArrayFactory.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

namespace {

// Where the selection lies in the element copy: the first element, the
// positions along the selected dimension (count and byte step) and the
// whole dimensions after it.
struct Selection {
    const char* m_first = nullptr;
    int64_t m_length = 0;      // positions along dimension c
    int64_t m_innerStep = 0;   // bytes from one position to the next
    std::size_t m_outerBegin = 0;  // first dimension taken whole
    int64_t m_count = 0;       // elements selected
    std::vector<std::size_t> m_dims;
};

Selection selectionOf(const MDArrayHandle& handle) {
    checkViewFitsShape(handle);
    const MDArrayWrapper& w = *handle.m_wrapper;
    if (w.m_buf == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
    const std::size_t c = static_cast<std::size_t>(handle.m_numberOfIntegerIndicesSoFar);
    Selection s;
    int64_t offset = 0;
    for (std::size_t k = 0; k < c; ++k)
        offset += std::get<IntegerIndex>(handle.m_indexItems[k]).m_index * w.m_bytewiseStrides[k];
    int64_t firstPosition = 0;
    int64_t step = 1;
    s.m_length = w.m_shape[c];
    if (lastIndexIsSlice(handle)) {
        const SliceIndex& slice = std::get<SliceIndex>(handle.m_indexItems.back());
        s.m_length = slice.sliceLen();
        if (s.m_length > 0) {
            firstPosition = *slice.m_start;
            step = *slice.m_step;
        }
    }
    s.m_first = w.m_buf + offset + firstPosition * w.m_bytewiseStrides[c];
    s.m_innerStep = step * w.m_bytewiseStrides[c];
    s.m_outerBegin = c + 1;
    s.m_dims.push_back(static_cast<std::size_t>(s.m_length));
    s.m_count = s.m_length;
    for (std::size_t k = c + 1; k < w.m_shape.size(); ++k) {
        s.m_dims.push_back(static_cast<std::size_t>(w.m_shape[k]));
        s.m_count *= w.m_shape[k];  // at most the element count: no overflow
    }
    return s;
}

// Copies the selected elements into `out` in column-major order of the
// selection (its first dimension fastest). Linear in the number of elements
// selected: an empty selection walks nothing, whatever its extents.
template <typename U>
void gather(const MDArrayWrapper& w, const Selection& s, U* out) {
    if (s.m_count == 0) return;
    constexpr bool normalize = std::is_same_v<U, bool>;
    const std::size_t nOuter = w.m_shape.size() - s.m_outerBegin;
    if (!normalize && s.m_innerStep == static_cast<int64_t>(sizeof(U)) && s.m_outerBegin == 1) {
        // The whole array, or a contiguous run of its first dimension.
        if (nOuter == 0 || s.m_length == w.m_shape[0]) {
            std::memcpy(static_cast<void*>(out), s.m_first, static_cast<std::size_t>(s.m_count) * sizeof(U));
            return;
        }
    }
    std::vector<int64_t> counter(nOuter, 0);
    int64_t outerOffset = 0;
    for (;;) {
        const char* p = s.m_first + outerOffset;
        for (int64_t i = 0; i < s.m_length; ++i, p += s.m_innerStep) *out++ = loadElement<U>(p);
        // The next position of the whole dimensions, the first fastest.
        std::size_t j = 0;
        for (; j < nOuter; ++j) {
            const std::size_t k = s.m_outerBegin + j;
            if (++counter[j] < w.m_shape[k]) {
                outerOffset += w.m_bytewiseStrides[k];
                break;
            }
            outerOffset -= (w.m_shape[k] - 1) * w.m_bytewiseStrides[k];
            counter[j] = 0;
        }
        if (j == nOuter) return;
    }
}

}  // namespace

template <typename U>
data::Array IndexedArrayVisitor::operator()(data::TypedArray<U>&&) const {
    if constexpr (std::is_same_v<U, char16_t>) {
        // No array object holds char16 elements.
        raise(PyExc_RuntimeError, "invalid type.");
    } else {
        const MDArrayWrapper& w = *m_handle->m_wrapper;
        if (w.m_elemSizeInBytes != static_cast<int64_t>(sizeof(U))) raise(PyExc_RuntimeError, "type does not match.");
        Selection s = selectionOf(*m_handle);
        if (m_rowVector && s.m_dims.size() == 1) s.m_dims.insert(s.m_dims.begin(), 1);
        data::ArrayFactory factory;
        data::ElementBuffer<U> block = factory.makeBuffer<U>(static_cast<std::size_t>(s.m_count));
        if (s.m_count != 0 && block.data() == nullptr) throw std::bad_alloc();
        gather<U>(w, s, block.data());
        return factory.makeArrayFromBuffer<U>(std::move(s.m_dims), std::move(block), data::BufferLayout::ColumnMajor);
    }
}

#define VEXLAR_INSTANTIATE_INDEXED_ARRAY(T, Code) \
    template data::Array IndexedArrayVisitor::operator()(data::TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_INDEXED_ARRAY)
#undef VEXLAR_INSTANTIATE_INDEXED_ARRAY

data::Array buildIndexedArray(const MDArrayHandle& handle, bool rowVector) {
    // The dispatch runs on a further shared copy of the wrapper's array; the
    // elements themselves are read from the element copy.
    return data::apply_numeric_visitor(data::Array(handle.m_wrapper->m_array),
                                       IndexedArrayVisitor{&handle, 0, rowVector});
}

data::Array getIndexedArray(MDArrayHandle& handle, bool rowVector) {
    if (!handle.m_indexedArrayAsMDA) handle.m_indexedArrayAsMDA = buildIndexedArray(handle, rowVector);
    return *handle.m_indexedArrayAsMDA;
}

}  // namespace vexlar::python
