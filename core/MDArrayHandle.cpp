#include "core/MDArrayHandle.hpp"

#include <utility>

namespace vexlar::python {

MDArrayHandle::MDArrayHandle(data::Array&& array, SupportedArrayEnum e, bool isComplex, bool columnMajor)
    : m_wrapper(std::make_shared<MDArrayWrapper>(std::move(array), columnMajor ? 'F' : 'C')),
      m_supportedArrayEnum(e),
      m_isComplex(isComplex) {}

MDArrayHandle::MDArrayHandle(const data::Array& array, SupportedArrayEnum e, bool isComplex, bool columnMajor)
    : m_wrapper(std::make_shared<MDArrayWrapper>(array, columnMajor ? 'F' : 'C')),
      m_supportedArrayEnum(e),
      m_isComplex(isComplex) {}

MDArrayHandle::MDArrayHandle(std::shared_ptr<MDArrayWrapper> wrapper, SupportedArrayEnum e, bool isComplex) noexcept
    : m_wrapper(std::move(wrapper)), m_supportedArrayEnum(e), m_isComplex(isComplex) {}

MDArrayHandle::MDArrayHandle(const MDArrayHandle& other)
    : m_wrapper(other.m_wrapper),
      m_supportedArrayEnum(other.m_supportedArrayEnum),
      m_isComplex(other.m_isComplex),
      m_indexItems(other.m_indexItems),
      m_numberOfIntegerIndicesSoFar(other.m_numberOfIntegerIndicesSoFar) {}

}  // namespace vexlar::python
