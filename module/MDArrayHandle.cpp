/*
 * Creates handles, either around a wrapper of their own or onto the wrapper of an existing handle,
 * and turns leading indices into byte addresses in that wrapper's element copy. Handles that share
 * a wrapper resolve an index to the same memory. An address is computed from the wrapper's shape
 * and strides at the time of the call, so it holds only until the element copy is reallocated.
 */
#include "module/MDArrayHandle.hpp"

#include "conversion/PyErrors.hpp"

namespace vexlar::python {

MDArrayHandle::MDArrayHandle(data::Array&& array, SupportedArrayEnum e, bool isComplex, bool columnMajor)
    : m_wrapper(std::make_shared<MDArrayWrapper>(std::move(array), columnMajor ? 'F' : 'C')),
      m_supportedArrayEnum(e),
      m_isComplex(isComplex) {}

MDArrayHandle::MDArrayHandle(const data::Array& array, SupportedArrayEnum e, bool isComplex, bool columnMajor)
    : m_wrapper(std::make_shared<MDArrayWrapper>(array, columnMajor ? 'F' : 'C')),
      m_supportedArrayEnum(e),
      m_isComplex(isComplex) {}

MDArrayHandle::MDArrayHandle(const MDArrayHandle& other)
    : m_wrapper(other.m_wrapper),
      m_supportedArrayEnum(other.m_supportedArrayEnum),
      m_isComplex(other.m_isComplex),
      m_indexItems(other.m_indexItems),
      m_numberOfIntegerIndicesSoFar(other.m_numberOfIntegerIndicesSoFar) {}

char* MDArrayHandle::elementAddress(const std::vector<int64_t>& index) const {
    if (!m_wrapper || m_wrapper->m_buf == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "null data pointer.");
        return nullptr;
    }
    const MDArrayWrapper& wrapper = *m_wrapper;
    // The loop reads both vectors at k, so the index must fit each of them.
    if (index.size() > wrapper.m_bytewiseStrides.size() || index.size() > wrapper.m_shape.size()) {
        PyErr_SetString(PyExc_RuntimeError, "index exceeds array dimensions.");
        return nullptr;
    }
    int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
        if (index[k] < 0 || index[k] >= wrapper.m_shape[k]) {
            PyErr_SetString(PyExc_RuntimeError, "index exceeds array dimensions.");
            return nullptr;
        }
        // With 8-byte elements, shape 3-by-4 and strides {8, 24}, index {2, 1} gives 2*8 + 1*24 =
        // 40.
        offset += index[k] * wrapper.m_bytewiseStrides[k];
    }
    return wrapper.m_buf + offset;
}

}  // namespace vexlar::python
