#include "indexing/SetValue.hpp"

#include <Python.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "conversion/PyErrors.hpp"
#include "core/ArrayElementTypes.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

void raiseUnableToSet() { raise(PyExc_RuntimeError, "unable to set value."); }

namespace {

constexpr const char* kNotSeparated = "array could not be separated from its other holders for writing.";

// True when `index` has m_nDim entries, each inside its extent.
bool indexFitsShape(const MDArrayWrapper& w, const std::vector<int64_t>& index) noexcept {
    if (static_cast<int64_t>(index.size()) != w.m_nDim || w.m_shape.size() != index.size()) return false;
    for (std::size_t k = 0; k < index.size(); ++k)
        if (index[k] < 0 || index[k] >= w.m_shape[k]) return false;
    return true;
}

// The checks of every write, before either store is touched.
template <typename T>
void checkElement(const MDArrayWrapper& w, int64_t n) {
    if (n < 0 || n >= w.m_numElems || static_cast<int64_t>(sizeof(T)) != w.m_elemSizeInBytes || w.m_buf == nullptr)
        raiseUnableToSet();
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

// One write through the full copy-on-write series. Gives the address of the
// elements that took it while m_array holds their runtime array alone
// (unshare has detached any storage it shared), else an empty record. The
// wrapper caches that address unless the runtime array is exposed.
template <typename T>
WriteCache writeThroughSeries(MDArrayWrapper& w, int64_t n, const T& value) {
    dropWriteCache(w);
    T* elements = nullptr;
    bool notSeparated = false;
    auto result = data::apply_numeric_visitor(std::move(w.m_array),
                                              CheckedSetElement<T>{{n, value, &elements, &notSeparated}});
    w.m_array = std::move(result.first);
    // Another holder (a clone) shares the runtime array and the runtime
    // gave no array of our own to write: written in place, the other
    // holder would see it.
    if (notSeparated) raise(PyExc_MemoryError, kNotSeparated);
    if (!result.second || elements == nullptr) raiseUnableToSet();
    if (w.m_array.useCount() != 1) return WriteCache{};
    const WriteCache written{w.m_array.getImpl(), elements, data::arrayTypeCodeOf<T>,
                             static_cast<int64_t>(w.m_array.fetchElementCount())};
    if (!w.m_array.isExposed()) w.m_writeCache = written;
    return written;
}

template <typename T>
void storeInElementCopy(MDArrayWrapper& w, int64_t n, const T& value) noexcept {
    std::memcpy(w.m_buf + n * w.m_elemSizeInBytes, static_cast<const void*>(&value), sizeof(T));
    noteChange(w);
}

}  // namespace

template <typename T>
void setValue(MDArrayWrapper& wrapper, const std::vector<int64_t>& indices, const T& value) {
    if (!indexFitsShape(wrapper, indices)) raiseUnableToSet();
    setValueAtElement<T>(wrapper, linearIndexOf(wrapper, indices), value);
}

template <typename T>
void setValueThroughSeries(MDArrayWrapper& w, int64_t n, const T& value) {
    checkElement<T>(w, n);
    writeThroughSeries<T>(w, n, value);
    storeInElementCopy(w, n, value);
}

template <typename T>
void ElementWrites<T>::firstWrite(int64_t n, const T& value) {
    MDArrayWrapper& w = m_wrapper;
    checkElement<T>(w, n);
    WriteCache written = w.m_writeCache;
    if (T* cached = cachedElements<T>(w, n)) {
        cached[n] = value;
    } else {
        written = writeThroughSeries<T>(w, n, value);
    }
    storeInElementCopy(w, n, value);
    if (written.m_array != nullptr) {
        m_elements = static_cast<T*>(written.m_elements);
        m_copy = w.m_buf;
        m_count = std::min(written.m_elementCount, w.m_numElems);
    }
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                      \
    template void setValue<T>(MDArrayWrapper&, const std::vector<int64_t>&, const T&); \
    template void setValueThroughSeries<T>(MDArrayWrapper&, int64_t, const T&);       \
    template class ElementWrites<T>;
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

}  // namespace vexlar::python
