// The per-object state of every array object: the shared MDArrayWrapper,
// the Python element type and complexity, and the index items applied so far
// (integer items for fixed leading dimensions, then at most one slice item).
// A view's handle shares its parent's wrapper and extends its index items.
//
// The handle is a plain holder; the operations over it live with the code
// that owns them: the index walk in core/IndexWalk.hpp, element addressing
// and reads in core/ElementAccess.hpp, item access and assignment in
// indexing/, the nested lists and text forms in output/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/IndexItem.hpp"
#include "core/MDArrayWrapper.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "data/Array.hpp"

namespace vexlar::python {

struct MDArrayHandle {
    // A handle with a wrapper of its own around the array (taken over /
    // shared); order 'F' when columnMajor, else 'C'. No index items.
    MDArrayHandle(data::Array&& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    MDArrayHandle(const data::Array& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    // A handle of a wrapper made for it (not shared yet). No index items.
    MDArrayHandle(std::shared_ptr<MDArrayWrapper> wrapper, SupportedArrayEnum e, bool isComplex) noexcept;
    // Shares the wrapper, copies type, complexity and index items; the
    // cached indexed array is not copied.
    MDArrayHandle(const MDArrayHandle& other);
    // The handle of a view of `parent` one item further: the parent's items
    // without its trailing slice (an item resolved against a view that ends
    // in one replaces it), then `next`, an integer item counted. The items
    // are copied into one allocation of their final size.
    MDArrayHandle(const MDArrayHandle& parent, const IndexItem& next);
    MDArrayHandle& operator=(const MDArrayHandle&) = delete;
    ~MDArrayHandle() = default;  // cached array, then items, then the wrapper

    // Handles are made and destroyed only under the interpreter's lock, one
    // for every view: their storage comes from the interpreter's small-object
    // allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    std::shared_ptr<MDArrayWrapper> m_wrapper;
    SupportedArrayEnum m_supportedArrayEnum;
    bool m_isComplex;
    std::vector<IndexItem> m_indexItems;
    int64_t m_numberOfIntegerIndicesSoFar = 0;
    // The array of the part this handle stands for, as handed out through
    // the capsule (indexing/IndexedArray.hpp); empty until first asked for.
    std::optional<data::Array> m_indexedArrayAsMDA;
    // The wrapper's m_changeCount when m_indexedArrayAsMDA was built: a
    // later change makes the next request build it anew.
    uint64_t m_indexedArrayChangeCount = 0;
};

}  // namespace vexlar::python
