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

// Column-major copy of a row-major rows-by-cols matrix, tile by tile so that
// reads and writes both stay within a few cache lines. `source` is indexed
// (a pointer, or the packed vector of logical elements).
template <typename T, typename Source>
void transposeIntoColumnMajor(const Source& source, T* out, std::size_t rows, std::size_t cols) {
    constexpr std::size_t tile = 32;
    for (std::size_t r0 = 0; r0 < rows; r0 += tile) {
        const std::size_t r1 = std::min(rows, r0 + tile);
        for (std::size_t c0 = 0; c0 < cols; c0 += tile) {
            const std::size_t c1 = std::min(cols, c0 + tile);
            for (std::size_t c = c0; c < c1; ++c) {
                for (std::size_t r = r0; r < r1; ++r) out[r + c * rows] = source[r * cols + c];
            }
        }
    }
}

template <typename T, typename Source>
void gatherByOffsets(const Source& source, T* out, DimsView dims) {
    const int64_t n = static_cast<int64_t>(dims.size());
    std::vector<int64_t> strides(dims.size());
    rowMajorStrides(dims, strides);
    std::size_t count = 1;
    for (int64_t d : dims) count *= static_cast<std::size_t>(d);
    std::vector<int64_t> offsets;
    offsets.reserve(count);
    {
        std::vector<int64_t> counter(dims.size(), 0);
        collectElementOffsets(dims, strides, 0, -1, n, offsets, counter, n - 1);
    }
    for (std::size_t k = 0; k < offsets.size(); ++k) out[k] = source[static_cast<std::size_t>(offsets[k])];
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

// The row-major elements for dims (at least one entry; as many elements as
// their product) into `out` in column-major order. Each element is copied
// whole, so a complex element moves with both parts. Throws std::bad_alloc
// when the list of element offsets of three or more dimensions cannot be had.
template <typename T>
void reorderIntoColumnMajor(const std::vector<T>& elements, T* out, DimsView dims) {
    auto reorder = [&](const auto& source) {
        if (dims.size() == 2) {
            detail::transposeIntoColumnMajor(source, out, static_cast<std::size_t>(dims[0]),
                                             static_cast<std::size_t>(dims[1]));
        } else {
            detail::gatherByOffsets(source, out, dims);
        }
    };
    if constexpr (std::is_same_v<T, bool>) {
        reorder(elements);
    } else {
        reorder(elements.data());
    }
}

}  // namespace vexlar::python
