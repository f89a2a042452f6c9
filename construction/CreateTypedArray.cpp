/*
 * Works out where elements lie in row-major storage, lists those positions in a chosen walking
 * order, and tells when reordering is needless.
 */
#include "construction/CreateTypedArray.hpp"

namespace vexlar::python {

void rowMajorStrides(DimsView dims, std::vector<int64_t>& strides) {
    const std::size_t n = dims.size();
    if (n == 0) return;
    strides[n - 1] = 1;
    // Stops at k == 1, since an unsigned k could never fall below 0.
    for (std::size_t k = n - 1; k >= 1; --k) strides[k - 1] = strides[k] * dims[k];
}

void collectElementOffsets(DimsView dims, const std::vector<int64_t>& strides,
                           int64_t finalDim, int64_t step, int64_t numDims, std::vector<int64_t>& offsets,
                           std::vector<int64_t>& counter, int64_t currentDim) {
    const std::size_t d = static_cast<std::size_t>(currentDim);
    // Counters must start at zero. Dims [2, 3] with strides [3, 1], finalDim 0, step -1 and
    // currentDim 1 append 0, 3, 1, 4, 2, 5.
    while (counter[d] != dims[d]) {
        if (currentDim == finalDim) {
            int64_t offset = 0;
            for (int64_t i = 0; i < numDims; ++i) {
                offset += counter[static_cast<std::size_t>(i)] * strides[static_cast<std::size_t>(i)];
            }
            offsets.push_back(offset);
        } else {
            collectElementOffsets(dims, strides, finalDim, step, numDims, offsets, counter, currentDim + step);
        }
        ++counter[d];
    }
    // Without this reset the outer level's next pass would find the counter at its limit and
    // append nothing.
    counter[d] = 0;
}

bool orderIsIrrelevant(DimsView dims) noexcept {
    int above = 0;
    // Zero entries don't count: [0, 5] passes, having no elements to order, while [2, 3] fails.
    for (int64_t d : dims) above += d > 1 ? 1 : 0;
    return above <= 1;
}

}  // namespace vexlar::python
