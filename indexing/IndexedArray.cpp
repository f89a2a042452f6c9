/*
 * Copies the elements a handle selects into newly allocated runtime storage. A build dispatches on
 * the element type of the wrapper's array; the visitor then checks the element size, resolves the
 * selection, allocates a block for it, gathers into that block and moves it into the array
 * factory. One visitor returns the bare array, the other also fills an element copy and wraps the
 * two together. getIndexedArray sits on top and keeps a bare result in the handle, using the
 * wrapper's change count to tell when it is stale.
 */
#include "indexing/IndexedArray.hpp"

#include <Python.h>

#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"
#include "data/ArrayFactory.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

namespace {

// The handle's selection, checked against the element type U of its array.
template <typename U>
ElementSelection selectionOfType(const MDArrayHandle& handle) {
    // Compares widths only: with 4-byte elements both float and int32_t pass. The type itself
    // comes from the dispatch on the runtime array.
    if (handle.m_wrapper->m_elemSizeInBytes != static_cast<int64_t>(sizeof(U)))
        raise(PyExc_RuntimeError, "type does not match.");
    return selectionOf(handle);
}

// A runtime block for the selection's elements.
template <typename U>
data::ElementBuffer<U> blockFor(const data::ArrayFactory& factory, const ElementSelection& s) {
    const std::size_t count = static_cast<std::size_t>(s.m_count);
    data::ElementBuffer<U> block = factory.makeBuffer<U>(count);
    // An empty selection may get a null block, so null counts as a failed allocation only when
    // there are elements to store.
    if (count != 0 && block.data() == nullptr) throw std::bad_alloc();
    adviseLargeBlock(block.data(), count * sizeof(U));
    return block;
}

// No array object holds char16 elements.
[[noreturn]] void raiseInvalidType() { raise(PyExc_RuntimeError, "invalid type."); }

}  // namespace

template <typename U>
data::Array IndexedArrayVisitor::operator()(data::TypedArray<U>&&) const {
    if constexpr (std::is_same_v<U, char16_t>) {
        // The constexpr branch discards the rest for char16_t, so no gathering code is
        // instantiated for it.
        raiseInvalidType();
    } else {
        ElementSelection s = selectionOfType<U>(*m_handle);
        // A selection of shape [5] becomes [1, 5], while [2, 3] stays as it is. The element count
        // does not change, so the block size and the gathering are unaffected.
        if (m_rowVector && s.m_dims.size() == 1) s.m_dims.insert(s.m_dims.begin(), 1);
        data::ArrayFactory factory;
        data::ElementBuffer<U> block = blockFor<U>(factory, s);
        gatherSelection<U>(s, block.data());
        return factory.makeArrayFromBuffer<U>(s.m_dims.data(), s.m_dims.size(), std::move(block),
                                              data::BufferLayout::ColumnMajor);
    }
}

template <typename U>
std::shared_ptr<MDArrayWrapper> IndexedWrapperVisitor::operator()(data::TypedArray<U>&&) const {
    if constexpr (std::is_same_v<U, char16_t>) {
        raiseInvalidType();
    } else {
        const ElementSelection s = selectionOfType<U>(*m_handle);
        data::ArrayFactory factory;
        data::ElementBuffer<U> block = blockFor<U>(factory, s);
        // Sized in bytes, unlike the block: 6 doubles need 48.
        ElementCopy elements(s.m_count * static_cast<int64_t>(sizeof(U)));
        gatherSelection<U>(s, block.data(), reinterpret_cast<U*>(elements.data()));
        data::Array array = factory.makeArrayFromBuffer<U>(s.m_dims.data(), s.m_dims.size(), std::move(block),
                                                           data::BufferLayout::ColumnMajor);
        return std::make_shared<MDArrayWrapper>(std::move(array), std::vector<int64_t>(s.m_dims.begin(), s.m_dims.end()),
                                                static_cast<int64_t>(sizeof(U)), std::move(elements));
    }
}

#define VEXLAR_INSTANTIATE_INDEXED_ARRAY(T, Code)                                          \
    template data::Array IndexedArrayVisitor::operator()(data::TypedArray<T>&&) const; \
    template std::shared_ptr<MDArrayWrapper> IndexedWrapperVisitor::operator()(data::TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_INDEXED_ARRAY)
#undef VEXLAR_INSTANTIATE_INDEXED_ARRAY

// The dispatches run on a further shared copy of the wrapper's array; the
// elements themselves are read from the element copy.
data::Array buildIndexedArray(const MDArrayHandle& handle, bool rowVector) {
    return data::apply_numeric_visitor(data::Array(handle.m_wrapper->m_array),
                                       IndexedArrayVisitor{&handle, rowVector});
}

std::shared_ptr<MDArrayWrapper> buildIndexedWrapper(const MDArrayHandle& handle) {
    return data::apply_numeric_visitor(data::Array(handle.m_wrapper->m_array), IndexedWrapperVisitor{&handle});
}

data::Array getIndexedArray(MDArrayHandle& handle, bool rowVector) {
    const uint64_t changes = handle.m_wrapper->m_changeCount;
    if (!handle.m_indexedArrayAsMDA || handle.m_indexedArrayChangeCount != changes) {
        // The kept array goes only once its successor stands.
        handle.m_indexedArrayAsMDA = buildIndexedArray(handle, rowVector);
        // Reached only after a successful build. If the build throws, the old array and its count
        // both stay, and the next call tries again. With 7 stored and the wrapper at 9, this call
        // rebuilds and stores 9.
        handle.m_indexedArrayChangeCount = changes;
    }
    return *handle.m_indexedArrayAsMDA;
}

}  // namespace vexlar::python
