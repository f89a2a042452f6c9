// Bringing parsed elements into the runtime's storage order. The walk of
// nested sequences collects elements in nesting order (the last index
// fastest); every runtime array stores them in column-major order (the first
// index fastest). Elements already in column-major order, fewer than two
// elements, and dimensions with at most one entry above 1 (where both orders
// agree) are copied as they are; all others are reordered on the module's
// side, so the runtime is only ever asked for column-major data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "construction/DimList.hpp"

namespace vexlar::python {

// Row-major element strides of dims into `strides` (already sized to dims):
// [2, 3, 4] gives [12, 4, 1].
void rowMajorStrides(DimsView dims, std::vector<int64_t>& strides);

// The recursive odometer: appends, for every position of dims in the order
// in which `finalDim` changes fastest and `currentDim` (reached by `step`)
// slowest, the sum of counter[i] * strides[i].
void collectElementOffsets(DimsView dims, const std::vector<int64_t>& strides,
                           int64_t finalDim, int64_t step, int64_t numDims, std::vector<int64_t>& offsets,
                           std::vector<int64_t>& counter, int64_t currentDim);

// True when row-major and column-major order of dims coincide (at most one
// entry above 1), so reordering is a plain copy.
bool orderIsIrrelevant(DimsView dims) noexcept;

// Dimension lengths as the runtime takes them, in a fixed buffer for up to
// eight dimensions (a vector beyond). Entries are nonnegative.
class RuntimeDims {
public:
    explicit RuntimeDims(DimsView dims) : m_size(dims.size()) {
        std::size_t* out = m_inline;
        if (m_size > kInline) {
            m_heap.resize(m_size);
            out = m_heap.data();
        }
        for (std::size_t k = 0; k < m_size; ++k) out[k] = static_cast<std::size_t>(dims[k]);
        m_data = out;
    }
    RuntimeDims(const RuntimeDims&) = delete;
    RuntimeDims& operator=(const RuntimeDims&) = delete;

    const std::size_t* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }

private:
    static constexpr std::size_t kInline = 8;
    std::size_t m_inline[kInline];
    std::vector<std::size_t> m_heap;
    std::size_t m_size;
    const std::size_t* m_data = nullptr;
};

namespace detail {

// Column-major copy of a row-major rows-by-cols plane, tile by tile so that
// reads and writes both stay within a few cache lines: element (r, c) of
// the plane is source[from + r * rowStep + c] and goes to
// out[r + c * columnStep]. `source` is indexed (a pointer, or the packed
// vector of logical elements).
template <typename T, typename Source>
void transposePlane(const Source& source, std::size_t from, std::size_t rowStep, T* out, std::size_t rows,
                    std::size_t cols, std::size_t columnStep) {
    constexpr std::size_t tile = 32;
    for (std::size_t r0 = 0; r0 < rows; r0 += tile) {
        const std::size_t r1 = std::min(rows, r0 + tile);
        for (std::size_t c0 = 0; c0 < cols; c0 += tile) {
            const std::size_t c1 = std::min(cols, c0 + tile);
            for (std::size_t c = c0; c < c1; ++c) {
                for (std::size_t r = r0; r < r1; ++r) out[r + c * columnStep] = source[from + r * rowStep + c];
            }
        }
    }
}

// The reordering of any number of dimensions (at least two) without a list
// of positions: with the dimensions between the first and the last fixed,
// the elements form a plane of the first and the last dimension, row-major
// in the source (the last index fastest) and column-major in the result
// (the first index fastest). Each plane is transposed in tiles; an odometer
// over the middle dimensions moves both planes on, first middle dimension
// fastest, so the result is written in order, plane after plane.
template <typename T, typename Source>
void transposeIntoColumnMajor(const Source& source, T* out, DimsView dims) {
    const std::size_t n = dims.size();
    const std::size_t rows = static_cast<std::size_t>(dims[0]);
    const std::size_t cols = static_cast<std::size_t>(dims[n - 1]);
    // Element strides of dimension k: sourceStep[k] in the source (row-major),
    // outStep[k] in the result (column-major). A DimList keeps them without
    // an allocation up to eight dimensions.
    DimList sourceStep;
    DimList outStep;
    DimList counter;
    for (std::size_t k = 0; k < n; ++k) {
        sourceStep.push_back(1);
        outStep.push_back(1);
        counter.push_back(0);
    }
    for (std::size_t k = n - 1; k >= 1; --k) sourceStep[k - 1] = sourceStep[k] * dims[k];
    for (std::size_t k = 1; k < n; ++k) outStep[k] = outStep[k - 1] * dims[k - 1];
    std::size_t from = 0;
    std::size_t to = 0;
    for (;;) {
        transposePlane(source, from, static_cast<std::size_t>(sourceStep[0]), out + to, rows, cols,
                       static_cast<std::size_t>(outStep[n - 1]));
        std::size_t k = 1;
        for (; k + 1 < n; ++k) {
            from += static_cast<std::size_t>(sourceStep[k]);
            to += static_cast<std::size_t>(outStep[k]);
            if (++counter[k] < dims[k]) break;
            from -= static_cast<std::size_t>(dims[k] * sourceStep[k]);
            to -= static_cast<std::size_t>(dims[k] * outStep[k]);
            counter[k] = 0;
        }
        if (k + 1 >= n) return;
    }
}

}  // namespace detail

// The `count` elements as they are into `out` (logical elements one byte each).
template <typename T>
void copyInOrder(const std::vector<T>& elements, T* out, std::size_t count) {
    if constexpr (std::is_same_v<T, bool>) {
        std::copy(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(count), out);
    } else {
        std::memcpy(static_cast<void*>(out), static_cast<const void*>(elements.data()), count * sizeof(T));
    }
}

// The row-major elements for dims (at least two entries; as many elements as
// their product) into `out` in column-major order. Each element is copied
// whole, so a complex element moves with both parts; nothing is allocated
// beyond dimension lists of more than eight entries.
template <typename T>
void reorderIntoColumnMajor(const std::vector<T>& elements, T* out, DimsView dims) {
    if constexpr (std::is_same_v<T, bool>) {
        detail::transposeIntoColumnMajor(elements, out, dims);
    } else {
        detail::transposeIntoColumnMajor(elements.data(), out, dims);
    }
}

}  // namespace vexlar::python
