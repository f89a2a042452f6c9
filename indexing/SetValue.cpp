// The element write shared by every assignment: the runtime array first,
// through its copy-on-write, then the element copy at the same element number.
#include <Python.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/NumericVisitor.hpp"
#include "data/VisitorOperations.hpp"
#include "indexing/ArrayElementTypes.hpp"
#include "indexing/ElementAccess.hpp"
#include "module/MDArrayWrapper.hpp"

namespace vexlar::python {

namespace {

// The runtime store of one element, reporting whether it found an array of
// element type T (only then is the element copy written).
template <typename T>
struct CheckedSetElement {
    using ResultType = std::pair<data::Array, bool>;
    data::SetElementVisitor<T> m_store;
    template <typename U>
    ResultType operator()(data::TypedArray<U>&& array) const {
        return {m_store(std::move(array)), std::is_same_v<U, T>};
    }
};

}  // namespace

// Writes one element at a full index into the runtime array (through its
// copy-on-write) and then into the element copy. Fails, writing neither
// store, when the index does not address an element of the current array or
// the runtime array does not hold elements of type T.
template <typename T>
bool MDArrayWrapper::setValue(const std::vector<int64_t>& indices, const T& value) {
    return setValueAtElement<T>(indexFitsShape(*this, indices) ? linearIndexOf(indices) : -1, value);
}

template <typename T>
bool MDArrayWrapper::setValueAtElement(int64_t n, const T& value) {
    if (n < 0 || n >= m_numElems || static_cast<int64_t>(sizeof(T)) != m_elemSizeInBytes || m_buf == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "unable to set value.");
        return false;
    }
    auto result = data::apply_numeric_visitor(std::move(m_array), CheckedSetElement<T>{{n, value}});
    m_array = std::move(result.first);
    if (!result.second) {
        PyErr_SetString(PyExc_RuntimeError, "unable to set value.");
        return false;
    }
    std::memcpy(m_buf + n * m_elemSizeInBytes, &value, sizeof(T));
    return true;
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                       \
    template bool MDArrayWrapper::setValue<T>(const std::vector<int64_t>&, const T&); \
    template bool MDArrayWrapper::setValueAtElement<T>(int64_t, const T&);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

}  // namespace vexlar::python
