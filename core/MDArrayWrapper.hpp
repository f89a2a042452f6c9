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
//   share the same runtime array (a clone) or its storage (a capsule
//   client's runtime copy); a write therefore goes through the runtime's
//   copy-on-write first, which may leave m_array holding a new runtime
//   array, unless the write cache (below) shows that nobody else can see the
//   runtime array's elements. Reshape replaces m_array.
// - m_buf is owned by the wrapper alone: allocated with malloc by the fill
//   at construction (a large one advised for huge pages, see
//   adviseLargeBlock), given up by the destructor (freed, or kept for the
//   next element copy of its size, see ElementCopy). It is never shared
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
// - The write cache (m_writeCache) keeps the writable address of element 0
//   of m_array's runtime array, so that writes can skip the copy-on-write
//   series (type query and narrowing, unshare, writable iterator, element
//   pointer). The rule that makes this sound: the runtime array may be
//   written in place only while this module is known to be its only
//   holder. That holds after one full series, when m_array alone holds the
//   runtime array (use count 1) and unshare has detached any storage it
//   shared, and it lasts until the runtime array is handed out: the
//   capsule's getter gives a whole array's runtime array to another
//   extension module, which may from then on make runtime copies that share
//   its storage, so from then on every write to that runtime array goes
//   through the unshare check again (noteArrayHandedOut marks it exposed in
//   its ownership record, which every holder of it sees, and drops the
//   cache). Every other lasting copy of m_array (shareArray), a
//   reshape and any replaced runtime array drop the cache
//   too, and a cached address is used only while m_array still holds the
//   very runtime array it was taken from, alone, with the element type of
//   the write. The cache is never made for an exposed runtime array. Within
//   one assignment no Python code runs between its element writes, so an
//   assignment of several elements needs one series at most, exposed or not
//   (indexing/SetValue.hpp).
// - A runtime array without dimensions (handed in through the capsule)
//   holds one element: the wrapper shows it as a 1-by-1 array, so every
//   operation works on it; m_array keeps the runtime's own dimensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/Array.hpp"

namespace vexlar::python {

// The writable address of element 0 of one runtime array, with what it is
// valid for (see the ownership rules above): m_array is null when there is
// no cached address.
struct WriteCache {
    const data::impl::ArrayImpl* m_array = nullptr;
    void* m_elements = nullptr;
    int32_t m_typeCode = -1;
    int64_t m_elementCount = 0;
};

// Blocks of this many bytes and more are large: the kernel is asked to back
// them with transparent huge pages.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 22;

// madvise(MADV_HUGEPAGE) over the whole pages inside the block.
void adviseHugePages(void* block, std::size_t bytes) noexcept;

// For a large block about to be filled (an element copy, or a runtime block
// the module fills before handing it to the runtime): the advice for huge
// pages, so that filling fresh memory costs a page fault per huge page
// rather than one per 4 KiB page. The block itself is left as it is (no
// alignment, no rounding); a smaller block, or a kernel that refuses the
// advice, changes nothing. Inline, so that a small block pays one comparison.
inline void adviseLargeBlock(void* block, std::size_t bytes) noexcept {
    if (bytes >= kLargeBlockBytes) adviseHugePages(block, bytes);
}

// An element copy filled before its wrapper exists: construction copies the
// elements while it holds them, before the runtime takes their block over;
// a part or a view's clone fills it in the same pass as its runtime block.
// A malloc'ed block of at least one byte, which the wrapper takes as m_buf.
// The element copy of a middle size (128 KiB to 32 MiB) freed last is not
// given back to the C heap but kept for the next element copy of about its
// size: every array holds two blocks of one size, and glibc's heap gives
// its top back to the kernel when such a pair is freed, so that the next
// array of that size would fill fresh memory again.
class ElementCopy {
public:
    // `bytes` bytes copied from `source` (which may be null for 0 bytes);
    // MemoryError (PythonErrorSet) when no block can be had.
    ElementCopy(const void* source, int64_t bytes);
    // A block for `bytes` bytes whose content the caller fills (data()).
    explicit ElementCopy(int64_t bytes);
    ElementCopy(ElementCopy&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    ElementCopy(const ElementCopy&) = delete;
    ElementCopy& operator=(const ElementCopy&) = delete;
    ElementCopy& operator=(ElementCopy&&) = delete;
    ~ElementCopy();
    char* data() const noexcept { return m_data; }
    // Hands the block out; the copy owns nothing afterwards.
    char* release() noexcept;

private:
    char* m_data;
};

struct MDArrayWrapper {
    // Takes the array over (the caller's array is left empty) / shares it,
    // then fills every field and the element copy from it (fillFromArray).
    // order is 'F' (column-major) for every wrapper the module makes.
    MDArrayWrapper(data::Array&& array, char order);
    MDArrayWrapper(const data::Array& array, char order);
    // Takes the array over with the geometry its maker knows (column-major
    // order, the given shape and element size) and the element copy filled
    // already: asks the runtime nothing.
    MDArrayWrapper(data::Array&& array, std::vector<int64_t> shape, int64_t elemSizeInBytes,
                   ElementCopy&& elements);
    // One wrapper per array: views share it through their handles.
    MDArrayWrapper(const MDArrayWrapper&) = delete;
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
    // Not part of the wrapper's value: a copy starts without one, and a copy
    // drops its source's (hence mutable).
    mutable WriteCache m_writeCache;
};

// Records a change of the elements or the geometry (see m_changeCount).
inline void noteChange(MDArrayWrapper& wrapper) noexcept { ++wrapper.m_changeCount; }

// Forgets the cached write address: the next write goes through the full
// copy-on-write series (and may cache again).
inline void dropWriteCache(const MDArrayWrapper& wrapper) noexcept { wrapper.m_writeCache = WriteCache{}; }

// Called when m_array's runtime array is handed out of the module (the
// capsule's getter of a whole array). Another extension module may from
// then on hold runtime copies that share its storage, so every later write
// to it goes through the runtime's copy-on-write check again: the runtime
// array is marked exposed, for every holder of it, and the cache dropped.
void noteArrayHandedOut(MDArrayWrapper& wrapper) noexcept;

// A further, lasting holder of the wrapper's runtime array inside the module
// (a clone sharing it); drops the write cache. Temporary copies for one
// dispatch need not use it.
inline data::Array shareArray(MDArrayWrapper& wrapper) {
    dropWriteCache(wrapper);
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
