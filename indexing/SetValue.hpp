// The element write shared by every assignment: the runtime array first,
// through its copy-on-write, then the element copy at the same element
// number, so every view of the array sees the new value.
//
// A write goes through the full copy-on-write series of the runtime (type
// query and narrowing, unshare, writable iterator, element pointer) unless
// the wrapper's write cache holds the address of the runtime array's
// elements (see the ownership rules in core/MDArrayWrapper.hpp); a series
// leaves the cache set again where that is sound.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::python {

// RuntimeError "unable to set value." (PythonErrorSet): a write that
// addresses no element of the array.
[[noreturn]] void raiseUnableToSet();

// Writes one element at a full index. RuntimeError "unable to set value.",
// writing neither store, when the index does not address an element of the
// current array or the runtime array does not hold elements of type T.
template <typename T>
void setValue(MDArrayWrapper& wrapper, const std::vector<int64_t>& indices, const T& value);

// A write that the cache cannot take: through the series (or a refusal).
template <typename T>
void setValueThroughSeries(MDArrayWrapper& wrapper, int64_t n, const T& value);

// The elements that the wrapper's write cache holds for a write of T at
// element n, or null when the write must go through the series.
template <typename T>
[[gnu::always_inline]] inline T* cachedElements(const MDArrayWrapper& w, int64_t n) noexcept {
    const WriteCache& cache = w.m_writeCache;
    if (cache.m_array == nullptr || cache.m_array != w.m_array.getImpl() ||
        cache.m_typeCode != data::arrayTypeCodeOf<T> || n < 0 || n >= cache.m_elementCount || n >= w.m_numElems ||
        w.m_buf == nullptr || w.m_array.useCount() != 1)
        return nullptr;
    return static_cast<T*>(cache.m_elements);
}

// The same for column-major element number n (0 <= n < m_numElems).
template <typename T>
inline void setValueAtElement(MDArrayWrapper& w, int64_t n, const T& value) {
    if (T* elements = cachedElements<T>(w, n)) {
        elements[n] = value;
        std::memcpy(w.m_buf + n * static_cast<int64_t>(sizeof(T)), static_cast<const void*>(&value), sizeof(T));
        noteChange(w);
        return;
    }
    setValueThroughSeries<T>(w, n, value);
}

// The element writes of one assignment of several elements, made after its
// value was read whole and before any Python code runs again: the first
// write that finds no cached address goes through the series, and the
// elements' address it leaves serves the later writes of the assignment,
// also for a runtime array that was handed out (nothing else can reach the
// runtime array in between). Each write checks and reports as
// setValueAtElement.
template <typename T>
class ElementWrites {
public:
    explicit ElementWrites(MDArrayWrapper& wrapper) noexcept : m_wrapper(wrapper) {}
    ElementWrites(const ElementWrites&) = delete;
    ElementWrites& operator=(const ElementWrites&) = delete;

    void atElement(int64_t n, const T& value) {
        if (m_elements != nullptr && n >= 0 && n < m_count) {
            m_elements[n] = value;
            std::memcpy(m_copy + n * static_cast<int64_t>(sizeof(T)), static_cast<const void*>(&value), sizeof(T));
            noteChange(m_wrapper);
            return;
        }
        firstWrite(n, value);
    }

private:
    // A write through the cache or the series, which leaves the addresses
    // that serve the rest of the assignment.
    void firstWrite(int64_t n, const T& value);

    MDArrayWrapper& m_wrapper;
    // Valid until the assignment ends: the runtime array's elements (null:
    // none yet), the element copy, and the number of elements both hold.
    T* m_elements = nullptr;
    char* m_copy = nullptr;
    int64_t m_count = 0;
};

}  // namespace vexlar::python
