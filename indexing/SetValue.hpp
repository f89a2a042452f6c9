// The element write shared by every assignment: the runtime array first,
// through its copy-on-write, then the element copy at the same element
// number, so every view of the array sees the new value.
#pragma once

#include <cstdint>
#include <vector>

#include "core/MDArrayWrapper.hpp"

namespace vexlar::python {

// Writes one element at a full index. RuntimeError "unable to set value.",
// writing neither store, when the index does not address an element of the
// current array or the runtime array does not hold elements of type T.
template <typename T>
void setValue(MDArrayWrapper& wrapper, const std::vector<int64_t>& indices, const T& value);

// The same for column-major element number n (0 <= n < m_numElems).
template <typename T>
void setValueAtElement(MDArrayWrapper& wrapper, int64_t n, const T& value);

}  // namespace vexlar::python
