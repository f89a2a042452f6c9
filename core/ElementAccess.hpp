// Checked addressing and reading of single elements in a wrapper's element
// copy. Every position is tested against the wrapper's current shape, so a
// view made before its array changed shape can never reach outside m_buf.
// Reads make no runtime call. Failures set RuntimeError and throw
// PythonErrorSet.
#pragma once

#include <Python.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

inline constexpr const char* kIndexExceedsDimensions = "index exceeds array dimensions.";

// The element of type T stored at `address`. A logical byte (or part) is
// read as its truth value, whatever other value it holds: only 0 and 1 are
// valid bool objects, and an array handed in through the capsule may hold
// any byte.
template <typename T>
T loadElement(const char* address) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char byte;
        std::memcpy(&byte, address, 1);
        return byte != 0;
    } else if constexpr (std::is_same_v<T, std::complex<bool>>) {
        unsigned char bytes[2];
        std::memcpy(bytes, address, 2);
        return {bytes[0] != 0, bytes[1] != 0};
    } else {
        T value;
        std::memcpy(static_cast<void*>(&value), address, sizeof(T));
        return value;
    }
}

// The byte offset of `position` along dimension k, checked against the
// current extent (the one check every addressing shares).
inline int64_t checkedOffsetAlong(const MDArrayWrapper& w, std::size_t k, int64_t position) {
    if (k >= w.m_shape.size() || k >= w.m_bytewiseStrides.size() || position < 0 || position >= w.m_shape[k])
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    return position * w.m_bytewiseStrides[k];
}

// The wrapper of a handle that has an element copy ("null data pointer."
// otherwise).
inline const MDArrayWrapper& requireElementCopy(const MDArrayHandle& handle) {
    if (!handle.m_wrapper || handle.m_wrapper->m_buf == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
    return *handle.m_wrapper;
}

// Address of the element (or first element of the block) at a leading index
// in the element copy: m_buf plus sum(index[k] * stride k). An empty index
// gives m_buf. RuntimeError "null data pointer." without an element copy,
// "index exceeds array dimensions." for more entries than m_nDim or an entry
// outside its extent.
inline const char* elementAddress(const MDArrayHandle& handle, const std::vector<int64_t>& index) {
    const MDArrayWrapper& w = requireElementCopy(handle);
    int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) offset += checkedOffsetAlong(w, k, index[k]);
    return w.m_buf + offset;
}

// Address of the element that `handle` (whose integer items fix every
// dimension but the last) shows at `position` of the last dimension, for
// elements of `elementSize` bytes ("type does not match." otherwise).
inline const char* elementAddressAtLastDimension(const MDArrayHandle& handle, int64_t position,
                                                 std::size_t elementSize) {
    const MDArrayWrapper& w = requireElementCopy(handle);
    const int64_t nDim = w.m_nDim;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    if (count + 1 != nDim || static_cast<int64_t>(handle.m_indexItems.size()) < count)
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    if (static_cast<int64_t>(elementSize) != w.m_elemSizeInBytes) raise(PyExc_RuntimeError, "type does not match.");
    int64_t offset = 0;
    for (int64_t k = 0; k < count; ++k) {
        const auto* item = std::get_if<IntegerIndex>(&handle.m_indexItems[static_cast<std::size_t>(k)]);
        if (item == nullptr) raise(PyExc_RuntimeError, "slice index unexpectedly found.");
        offset += checkedOffsetAlong(w, static_cast<std::size_t>(k), item->m_index);
    }
    offset += checkedOffsetAlong(w, static_cast<std::size_t>(nDim - 1), position);
    return w.m_buf + offset;
}

// The element at a full index as a new Python object.
template <typename T>
PyObject* elementToPyObject(const MDArrayHandle& handle, const std::vector<int64_t>& index) {
    return checked(valueToPyObject<T>(loadElement<T>(elementAddress(handle, index))));
}

}  // namespace vexlar::python
