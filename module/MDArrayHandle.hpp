// The per-object state of every array object: the shared MDArrayWrapper,
// the Python element type and complexity, and the index items applied so far
// (integer items for fixed leading dimensions, then at most one slice item).
// A view's handle shares its parent's wrapper and extends its index items.
#pragma once

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/Array.hpp"
#include "indexing/IndexItem.hpp"
#include "module/MDArrayWrapper.hpp"
#include "module/SupportedArrayEnum.hpp"

namespace vexlar::python {

class MDArrayHandle {
public:
    // A handle with a wrapper of its own around the array (taken over /
    // shared); order 'F' when columnMajor, else 'C'. No index items.
    MDArrayHandle(data::Array&& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    MDArrayHandle(const data::Array& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    // Shares the wrapper, copies type, complexity and index items; the
    // cached indexed array is not copied.
    MDArrayHandle(const MDArrayHandle& other);
    MDArrayHandle& operator=(const MDArrayHandle&) = delete;
    ~MDArrayHandle() = default;  // cached array, then items, then the wrapper

    // Address of the element (or block) at a leading index in the wrapper's
    // element copy: m_buf plus sum(index[k] * stride k). A null m_buf sets
    // RuntimeError "null data pointer." and returns null. Entries beyond
    // m_nDim are ignored; callers pass normalised indices.
    char* elementAddress(const std::vector<int64_t>& index) const;

    // The element of m_buf at a full index (m_nDim normalised entries) as a
    // new Python object, or null with an error set. Defined in
    // module/HandleElementReads.hpp.
    template <typename T>
    PyObject* elementToPyObject(const std::vector<int64_t>& index) const;

    bool isComplex() const noexcept { return m_isComplex; }
    SupportedArrayEnum supportedArrayEnum() const noexcept { return m_supportedArrayEnum; }
    int64_t numberOfIntegerIndicesSoFar() const noexcept { return m_numberOfIntegerIndicesSoFar; }
    int32_t nDim() const noexcept { return m_wrapper->m_nDim; }
    int64_t numElems() const noexcept { return m_wrapper->m_numElems; }
    std::vector<IndexItem>& indexItems() noexcept { return m_indexItems; }
    const std::vector<IndexItem>& indexItems() const noexcept { return m_indexItems; }
    void setIndexedArray(std::optional<data::Array> array) { m_indexedArrayAsMDA = std::move(array); }

    // -- members of other subsystems (index walking, materialisation,
    //    nested lists, text forms) are declared below by their owners --

    std::shared_ptr<MDArrayWrapper> m_wrapper;
    SupportedArrayEnum m_supportedArrayEnum;
    bool m_isComplex;
    std::vector<IndexItem> m_indexItems;
    int64_t m_numberOfIntegerIndicesSoFar = 0;
    std::optional<data::Array> m_indexedArrayAsMDA;
};

}  // namespace vexlar::python
