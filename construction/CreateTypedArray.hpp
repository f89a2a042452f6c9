// Turning a filled element block into a runtime typed array. Blocks filled
// in nesting order (the last index fastest) are copied into a new block in
// the runtime's column-major order (the first index fastest); blocks already
// in column-major order, and blocks of fewer than two elements, are handed
// over unchanged. The runtime is only ever asked for column-major data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "construction/SizeText.hpp"
#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

// Row-major element strides of dims into `strides` (already sized to dims):
// [2, 3, 4] gives [12, 4, 1].
void rowMajorStrides(const std::vector<int64_t>& dims, std::vector<int64_t>& strides);

// The recursive odometer: appends, for every position of dims in the order
// in which `finalDim` changes fastest and `currentDim` (reached by `step`)
// slowest, the sum of counter[i] * strides[i].
void collectElementOffsets(const std::vector<int64_t>& dims, const std::vector<int64_t>& strides,
                           int64_t finalDim, int64_t step, int64_t numDims, std::vector<int64_t>& offsets,
                           std::vector<int64_t>& counter, int64_t currentDim);

// True when row-major and column-major order of dims coincide (at most one
// entry above 1), so reordering is a plain copy.
bool orderIsIrrelevant(const std::vector<int64_t>& dims) noexcept;

namespace detail {

// Column-major copy of a row-major rows-by-cols matrix, tile by tile so that
// reads and writes both stay within a few cache lines.
template <typename T>
void transposeIntoColumnMajor(const T* source, T* out, std::size_t rows, std::size_t cols) {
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

inline std::vector<std::size_t> toSizeDims(const std::vector<int64_t>& dims) {
    return std::vector<std::size_t>(dims.begin(), dims.end());
}
}  // namespace detail

// A new array holding the row-major elements at `source` in column-major
// order; `source` is only read.
template <typename T>
data::TypedArray<T> importRowMajorBuffer(data::ArrayFactory& factory, const T* source,
                                         const std::vector<int64_t>& sourceDims,
                                         const std::vector<int64_t>& arrayDims, std::size_t numElements) {
    uint64_t sourceCount = 0;
    uint64_t arrayCount = 0;
    if (sourceDims.empty() || !checkedElementCount(sourceDims, sourceCount) ||
        !checkedElementCount(arrayDims, arrayCount) || sourceCount != numElements || arrayCount != numElements) {
        throw std::logic_error("element count does not match the dimensions of the elements to reorder.");
    }
    if (!byteCountFits(numElements, sizeof(T))) throw std::bad_alloc();
    data::ElementBuffer<T> block = factory.template makeBuffer<T>(numElements);
    T* out = block.data();
    if (out == nullptr) throw std::bad_alloc();
    if (orderIsIrrelevant(sourceDims)) {
        std::memcpy(static_cast<void*>(out), static_cast<const void*>(source), numElements * sizeof(T));
    } else if (sourceDims.size() == 2) {
        detail::transposeIntoColumnMajor(source, out, static_cast<std::size_t>(sourceDims[0]),
                                         static_cast<std::size_t>(sourceDims[1]));
    } else {
        const int64_t n = static_cast<int64_t>(sourceDims.size());
        std::vector<int64_t> strides(sourceDims.size());
        rowMajorStrides(sourceDims, strides);
        std::vector<int64_t> offsets;
        offsets.reserve(numElements);
        {
            std::vector<int64_t> counter(sourceDims.size(), 0);
            collectElementOffsets(sourceDims, strides, 0, -1, n, offsets, counter, n - 1);
        }
        for (std::size_t k = 0; k < offsets.size(); ++k) out[k] = source[offsets[k]];
    }
    return factory.template makeArrayFromBuffer<T>(detail::toSizeDims(arrayDims), std::move(block),
                                                   data::BufferLayout::ColumnMajor);
}

// The array of a filled block. Unchanged path (fewer than two elements, or
// a column-major block): the array takes the block over and `buffer` is left
// empty. Reordering path: `buffer` keeps its block and frees it when dropped.
template <typename T>
data::TypedArray<T> createTypedArrayFromBuffer(data::ElementBuffer<T>&& buffer, bool isColumnMajor,
                                               data::ArrayFactory& factory,
                                               const std::vector<int64_t>& sourceDims,
                                               const std::vector<int64_t>& arrayDims, std::size_t numElements) {
    if (numElements < 2 || isColumnMajor) {
        return factory.template makeArrayFromBuffer<T>(detail::toSizeDims(sourceDims), std::move(buffer),
                                                       data::BufferLayout::ColumnMajor);
    }
    return importRowMajorBuffer<T>(factory, buffer.data(), sourceDims, arrayDims, numElements);
}

}  // namespace vexlar::python
