// Checked addressing of single elements in a wrapper's element copy. Every
// position is tested against the wrapper's current shape, so a view made
// before its array changed shape can never reach outside m_buf.
#pragma once

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

inline constexpr const char* kIndexExceedsDimensions = "index exceeds array dimensions.";

// True when `index` has m_nDim entries, each inside its extent.
inline bool indexFitsShape(const MDArrayWrapper& w, const std::vector<int64_t>& index) noexcept {
    if (static_cast<int64_t>(index.size()) != w.m_nDim || w.m_shape.size() != index.size()) return false;
    for (size_t k = 0; k < index.size(); ++k)
        if (index[k] < 0 || index[k] >= w.m_shape[k]) return false;
    return true;
}

// Address in m_buf of the element that `handle` (whose integer items fix
// every dimension but the last) shows at `position` of the last dimension.
// Throws with RuntimeError set when the element lies outside the array or
// the element size does not match.
inline const char* elementAddressAtLastDimension(const MDArrayHandle& handle, int64_t position,
                                                 size_t elementSize) {
    const MDArrayWrapper& w = *handle.m_wrapper;
    const int64_t nDim = w.m_nDim;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    if (count + 1 != nDim || static_cast<int64_t>(w.m_shape.size()) != nDim ||
        static_cast<int64_t>(handle.m_indexItems.size()) < count)
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    if (static_cast<int64_t>(elementSize) != w.m_elemSizeInBytes) raise(PyExc_RuntimeError, "type does not match.");
    int64_t offset = 0;
    for (int64_t k = 0; k < count; ++k) {
        const auto* item = std::get_if<IntegerIndex>(&handle.m_indexItems[static_cast<size_t>(k)]);
        if (item == nullptr) raise(PyExc_RuntimeError, "slice index unexpectedly found.");
        if (item->m_index < 0 || item->m_index >= w.m_shape[static_cast<size_t>(k)])
            raise(PyExc_RuntimeError, kIndexExceedsDimensions);
        offset += item->m_index * w.m_bytewiseStrides[static_cast<size_t>(k)];
    }
    if (position < 0 || position >= w.m_shape[static_cast<size_t>(nDim - 1)])
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    if (w.m_buf == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
    offset += position * w.m_bytewiseStrides[static_cast<size_t>(nDim - 1)];
    return w.m_buf + offset;
}

}  // namespace vexlar::python
