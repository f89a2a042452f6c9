#include "indexing/SetValue.hpp"

#include <Python.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "conversion/PyErrors.hpp"
#include "core/ArrayElementTypes.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

namespace {

[[noreturn]] void raiseUnableToSet() { raise(PyExc_RuntimeError, "unable to set value."); }

// True when `index` has m_nDim entries, each inside its extent.
bool indexFitsShape(const MDArrayWrapper& w, const std::vector<int64_t>& index) noexcept {
    if (static_cast<int64_t>(index.size()) != w.m_nDim || w.m_shape.size() != index.size()) return false;
    for (std::size_t k = 0; k < index.size(); ++k)
        if (index[k] < 0 || index[k] >= w.m_shape[k]) return false;
    return true;
}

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

template <typename T>
void setValue(MDArrayWrapper& wrapper, const std::vector<int64_t>& indices, const T& value) {
    if (!indexFitsShape(wrapper, indices)) raiseUnableToSet();
    setValueAtElement<T>(wrapper, linearIndexOf(wrapper, indices), value);
}

template <typename T>
void setValueAtElement(MDArrayWrapper& w, int64_t n, const T& value) {
    if (n < 0 || n >= w.m_numElems || static_cast<int64_t>(sizeof(T)) != w.m_elemSizeInBytes || w.m_buf == nullptr)
        raiseUnableToSet();
    auto result = data::apply_numeric_visitor(std::move(w.m_array), CheckedSetElement<T>{{n, value}});
    w.m_array = std::move(result.first);
    if (!result.second) raiseUnableToSet();
    std::memcpy(w.m_buf + n * w.m_elemSizeInBytes, &value, sizeof(T));
    noteChange(w);
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                                    \
    template void setValue<T>(MDArrayWrapper&, const std::vector<int64_t>&, const T&); \
    template void setValueAtElement<T>(MDArrayWrapper&, int64_t, const T&);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

}  // namespace vexlar::python
