/*
 * Builds the handles of arrays and of their views, and supplies their storage. Handles made from
 * an array get a new wrapper, while a copy or a view takes a further reference to the existing
 * one, so the wrapper outlives the handle it was made for as long as a view needs it.
 */
#include "core/MDArrayHandle.hpp"

#include <Python.h>

#include <new>
#include <utility>

namespace vexlar::python {

void* MDArrayHandle::operator new(std::size_t size) {
    // This form of operator new must not return null, so a failed request becomes std::bad_alloc.
    if (void* p = PyObject_Malloc(size)) return p;
    throw std::bad_alloc();
}

void MDArrayHandle::operator delete(void* p) noexcept { PyObject_Free(p); }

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

// Written out because a defaulted copy would take the cached array and its change count along.
MDArrayHandle::MDArrayHandle(const MDArrayHandle& other)
    : m_wrapper(other.m_wrapper),
      m_supportedArrayEnum(other.m_supportedArrayEnum),
      m_isComplex(other.m_isComplex),
      m_indexItems(other.m_indexItems),
      m_numberOfIntegerIndicesSoFar(other.m_numberOfIntegerIndicesSoFar) {}

MDArrayHandle::MDArrayHandle(const MDArrayHandle& parent, const IndexItem& next)
    : m_wrapper(parent.m_wrapper),
      m_supportedArrayEnum(parent.m_supportedArrayEnum),
      m_isComplex(parent.m_isComplex),
      m_numberOfIntegerIndicesSoFar(parent.m_numberOfIntegerIndicesSoFar) {
    const std::vector<IndexItem>& items = parent.m_indexItems;
    const bool endsInSlice = !items.empty() && std::holds_alternative<SliceIndex>(items.back());
    // Dropping the slice needs no change of the count, which covers integer items only. Parent
    // items 2 and a slice with next 3 give {2, 3} and raise the count from 1 to 2; with a slice as
    // next the count stays 1.
    const auto kept = items.end() - (endsInSlice ? 1 : 0);
    m_indexItems.reserve(static_cast<size_t>(kept - items.begin()) + 1);
    m_indexItems.insert(m_indexItems.end(), items.begin(), kept);
    m_indexItems.push_back(next);
    if (std::holds_alternative<IntegerIndex>(next)) ++m_numberOfIntegerIndicesSoFar;
}

}  // namespace vexlar::python
