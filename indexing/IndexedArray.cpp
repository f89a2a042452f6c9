#include "indexing/IndexedArray.hpp"

#include <Python.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"
#include "data/ArrayFactory.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

template <typename U>
data::Array IndexedArrayVisitor::operator()(data::TypedArray<U>&&) const {
    if constexpr (std::is_same_v<U, char16_t>) {
        // No array object holds char16 elements.
        raise(PyExc_RuntimeError, "invalid type.");
    } else {
        const MDArrayWrapper& w = *m_handle->m_wrapper;
        if (w.m_elemSizeInBytes != static_cast<int64_t>(sizeof(U))) raise(PyExc_RuntimeError, "type does not match.");
        ElementSelection s = selectionOf(*m_handle);
        if (m_rowVector && s.m_dims.size() == 1) s.m_dims.insert(s.m_dims.begin(), 1);
        data::ArrayFactory factory;
        data::ElementBuffer<U> block = factory.makeBuffer<U>(static_cast<std::size_t>(s.m_count));
        if (s.m_count != 0 && block.data() == nullptr) throw std::bad_alloc();
        gatherSelection<U>(s, block.data());
        return factory.makeArrayFromBuffer<U>(std::move(s.m_dims), std::move(block), data::BufferLayout::ColumnMajor);
    }
}

#define VEXLAR_INSTANTIATE_INDEXED_ARRAY(T, Code) \
    template data::Array IndexedArrayVisitor::operator()(data::TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_INDEXED_ARRAY)
#undef VEXLAR_INSTANTIATE_INDEXED_ARRAY

data::Array buildIndexedArray(const MDArrayHandle& handle, bool rowVector) {
    // The dispatch runs on a further shared copy of the wrapper's array; the
    // elements themselves are read from the element copy.
    return data::apply_numeric_visitor(data::Array(handle.m_wrapper->m_array),
                                       IndexedArrayVisitor{&handle, rowVector});
}

data::Array getIndexedArray(MDArrayHandle& handle, bool rowVector) {
    const uint64_t changes = handle.m_wrapper->m_changeCount;
    if (!handle.m_indexedArrayAsMDA || handle.m_indexedArrayChangeCount != changes) {
        // The kept array goes only once its successor stands.
        handle.m_indexedArrayAsMDA = buildIndexedArray(handle, rowVector);
        handle.m_indexedArrayChangeCount = changes;
    }
    return *handle.m_indexedArrayAsMDA;
}

}  // namespace vexlar::python
