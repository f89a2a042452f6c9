// The shared array-and-buffer object behind every array object: one runtime
// array and a malloc'ed copy of all its elements in column-major order, with
// the geometry that addresses the copy. Reads never call the runtime: they go
// to m_buf.
//
// Ownership and lifetime
// ----------------------
// - A wrapper is held through std::shared_ptr by every MDArrayHandle of one
//   array: the object made for it, every view made from it by item access,
//   slicing or iteration, and every iteration state. It dies with the last.
// - m_array is the wrapper's share of the runtime array. Other holders may
//   share the same runtime array (a clone, a capsule client that copied it);
//   every write therefore goes through the runtime's copy-on-write first, and
//   may leave m_array holding a new runtime array. Reshape replaces m_array.
// - m_buf is owned by the wrapper alone: allocated with malloc by the fill
//   at construction, freed with free by the destructor. It is never shared
//   and never moved: no operation reallocates it after construction, so its
//   address stays valid for the wrapper's life. Element writes change its
//   bytes in place (also while it is exported: the export is read-only for
//   its consumers, not immutable).
// - m_exports counts the buffer views currently exported (Py_buffer): only
//   the buffer protocol's get and release slots change it. A view's `obj`
//   holds a strong reference to the exporting array object (possibly a view
//   object); that object's handle holds the wrapper, so m_buf, m_shape and
//   m_bytewiseStrides outlive every export. The view points straight into
//   m_buf and into the storage of m_shape and m_bytewiseStrides: while
//   m_exports is above zero none of the three may be reallocated or resized.
//   Reshape, the only operation that replaces the geometry, is refused while
//   an export is alive; every function that (re)allocates asserts it.
// - m_changeCount grows with every change of what the wrapper holds (an
//   element write, a reshape), so a copy made from it can tell whether it
//   still shows the current elements.
// - A runtime array without dimensions (handed in through the capsule)
//   holds one element: the wrapper shows it as a 1-by-1 array, so every
//   operation works on it; m_array keeps the runtime's own dimensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/Array.hpp"

namespace vexlar::python {

struct MDArrayWrapper {
    // Takes the array over (the caller's array is left empty) / shares it,
    // then fills every field and the element copy from it (fillFromArray).
    // order is 'F' (column-major) for every wrapper the module makes.
    MDArrayWrapper(data::Array&& array, char order);
    MDArrayWrapper(const data::Array& array, char order);
    // Shares m_array, copies the geometry, starts with no exports and makes
    // an element copy of its own: one block copy of the source's, which
    // mirrors m_array.
    MDArrayWrapper(const MDArrayWrapper& other);
    MDArrayWrapper& operator=(const MDArrayWrapper&) = delete;
    ~MDArrayWrapper();

    data::Array m_array;
    std::vector<int64_t> m_shape;
    std::vector<int64_t> m_bytewiseStrides;
    char m_order = 'F';
    int32_t m_isReadOnly = 1;
    int32_t m_exports = 0;
    int32_t m_nDim = 0;
    int64_t m_numElems = 0;
    int64_t m_bufferSizeInBytes = 0;
    int64_t m_elemSizeInBytes = 0;
    char* m_buf = nullptr;
    uint64_t m_changeCount = 0;
};

// Records a change of the elements or the geometry (see m_changeCount).
inline void noteChange(MDArrayWrapper& wrapper) noexcept { ++wrapper.m_changeCount; }

// Called when m_array's runtime array gains a holder that outlives the call
// at hand: handed out of the module (the capsule's getter), or shared with
// another wrapper (a clone). From then on another holder may share its
// storage, so writes go through the runtime's copy-on-write check again.
void noteArrayHandedOut(MDArrayWrapper& wrapper) noexcept;

// A further, lasting holder of the wrapper's runtime array (see
// noteArrayHandedOut); temporary copies for one dispatch need not use it.
inline data::Array shareArray(MDArrayWrapper& wrapper) {
    noteArrayHandedOut(wrapper);
    return wrapper.m_array;
}

// Recomputes every field from m_array and fills a fresh m_buf. Only for a
// wrapper without exports.
void fillFromArray(MDArrayWrapper& wrapper);

// Frees m_buf, allocates m_bufferSizeInBytes bytes (at least one) and fills
// them from m_array. An allocation failure raises MemoryError
// (PythonErrorSet) and leaves m_buf null. Only for a wrapper without exports.
void reallocateBuffer(MDArrayWrapper& wrapper);

// The contiguous byte strides of the wrapper's shape and element size in
// its order (column-major for 'F').
std::vector<int64_t> computeBytewiseStrides(const MDArrayWrapper& wrapper);

// Column-major element number of a (leading) index: the sum of
// index[k] * stride k divided by the element size; -1 when the index has
// more entries than m_nDim. Entries are not checked against m_shape.
int64_t linearIndexOf(const MDArrayWrapper& wrapper, const std::vector<int64_t>& index) noexcept;

}  // namespace vexlar::python
