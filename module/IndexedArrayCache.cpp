// The array of the part a handle stands for, built once through the index
// items' materialisation and kept by the handle.
#include "data/NumericVisitor.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

std::optional<data::Array> MDArrayHandle::buildIndexedArray(bool rowVector) {
    // The build runs on a further shared copy of the wrapper's array.
    return data::apply_numeric_visitor(data::Array(m_wrapper->m_array), data::IndexedArrayVisitor{this, 0, rowVector});
}

std::optional<data::Array> MDArrayHandle::getIndexedArray(bool rowVector) {
    if (!m_indexedArrayAsMDA) m_indexedArrayAsMDA = buildIndexedArray(rowVector);
    return m_indexedArrayAsMDA;
}

}  // namespace vexlar::python
