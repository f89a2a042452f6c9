#include "core/MDArrayWrapper.hpp"

#include <Python.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "conversion/PyErrors.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

static_assert(sizeof(Py_ssize_t) == sizeof(int64_t), "shape and strides are handed to the interpreter as Py_ssize_t");

namespace {

// The spare element copy: the last freed element copy of a middle size,
// kept for the next element copy of about its size instead of going back to
// the C heap. Every array that holds elements of its own holds two blocks of
// one size (its runtime block and its element copy); when such a pair is
// freed, glibc's heap finds twice its adaptive mmap threshold free at its
// top and gives the memory back to the kernel, so that the next array of
// that size pays a page fault per page of both blocks again (a loop of
// clones and writes, or of constructions, of 10**5 doubles paid 14 times
// NumPy's time). With one of the pair kept, the heap keeps the other, and
// neither costs fresh memory the next time. At most one block is kept: from
// 128 KiB, below which the pair stays under the trimming threshold, up to
// 32 MiB, the largest block glibc's heap keeps itself (larger blocks are
// fresh memory on every allocation anyway). The process's allocator
// settings are left alone.
constexpr std::size_t kSpareMinBytes = std::size_t{1} << 17;
constexpr std::size_t kSpareMaxBytes = std::size_t{1} << 25;

struct SpareBlock {
    std::mutex m_lock;  // element copies may be freed on any thread
    char* m_block = nullptr;
    std::size_t m_bytes = 0;  // the block's usable size
};

SpareBlock& spareBlock() {
    static auto* spare = new SpareBlock();  // never destroyed: blocks are freed during process exit
    return *spare;
}

// The usable size of a malloc'ed block; 0 where the C library cannot tell
// (no block is kept there).
std::size_t usableSize(char* block) noexcept {
#if defined(__GLIBC__)
    return malloc_usable_size(block);
#else
    (void)block;
    return 0;
#endif
}

// The spare block when it holds `bytes` bytes and not much more (an eighth
// at most), else null.
char* takeSpare(std::size_t bytes) noexcept {
    if (bytes < kSpareMinBytes || bytes > kSpareMaxBytes) return nullptr;
    SpareBlock& spare = spareBlock();
    std::lock_guard<std::mutex> guard(spare.m_lock);
    if (spare.m_block == nullptr || spare.m_bytes < bytes || spare.m_bytes - bytes > bytes / 8) return nullptr;
    char* block = spare.m_block;
    spare.m_block = nullptr;
    spare.m_bytes = 0;
    return block;
}

// Frees an element copy (null is nothing), or keeps it as the spare block
// in place of the one kept before.
void releaseElementCopy(char* block) noexcept {
    if (block == nullptr) return;
    const std::size_t bytes = usableSize(block);
    if (bytes >= kSpareMinBytes && bytes <= kSpareMaxBytes) {
        SpareBlock& spare = spareBlock();
        std::lock_guard<std::mutex> guard(spare.m_lock);
        std::swap(block, spare.m_block);
        spare.m_bytes = bytes;
    }
    std::free(block);
}

// A constructor that throws runs no destructor: the element copy made so far
// is freed here, the members are destroyed by the language.
template <typename Fill>
void fillOrRelease(MDArrayWrapper& wrapper, Fill&& fill) {
    try {
        fill();
    } catch (...) {
        releaseElementCopy(wrapper.m_buf);
        wrapper.m_buf = nullptr;
        throw;
    }
}

// A block of `bytes` bytes for an element copy: the spare block when it
// fits, else a malloc'ed one, advised for huge pages when it is large. An
// empty array still gets a block of its own (a zero-byte request may yield
// null, which would read as a missing element copy). MemoryError
// (PythonErrorSet) when no block can be had.
char* allocateElementCopy(int64_t bytes) {
    const std::size_t size = bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
    char* block = takeSpare(size);
    if (block == nullptr) block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) {
        PyErr_NoMemory();
        throwPythonError();
    }
    adviseLargeBlock(block, size);
    return block;
}

}  // namespace

void adviseHugePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    if (block == nullptr) return;
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (begin + bytes) & ~(pageSize - 1);
    // Advice only: a kernel without transparent huge pages refuses it, and
    // the block is used as it is.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

MDArrayWrapper::MDArrayWrapper(data::Array&& array, char order) : m_array(std::move(array)), m_order(order) {
    fillOrRelease(*this, [&] { fillFromArray(*this); });
}

MDArrayWrapper::MDArrayWrapper(const data::Array& array, char order) : m_array(array), m_order(order) {
    fillOrRelease(*this, [&] { fillFromArray(*this); });
}

MDArrayWrapper::MDArrayWrapper(data::Array&& array, std::vector<int64_t> shape, int64_t elemSizeInBytes,
                               ElementCopy&& elements)
    : m_array(std::move(array)), m_shape(std::move(shape)), m_order('F'), m_elemSizeInBytes(elemSizeInBytes) {
    m_nDim = static_cast<int32_t>(m_shape.size());
    m_bytewiseStrides = computeBytewiseStrides(*this);
    m_numElems = 1;
    for (int64_t extent : m_shape) m_numElems *= extent;
    m_bufferSizeInBytes = m_numElems * m_elemSizeInBytes;
    m_buf = elements.release();
}

MDArrayWrapper::~MDArrayWrapper() { releaseElementCopy(m_buf); }

ElementCopy::ElementCopy(const void* source, int64_t bytes) : m_data(allocateElementCopy(bytes)) {
    if (bytes > 0) std::memcpy(m_data, source, static_cast<std::size_t>(bytes));
}

ElementCopy::ElementCopy(int64_t bytes) : m_data(allocateElementCopy(bytes)) {}

ElementCopy::~ElementCopy() { releaseElementCopy(m_data); }

char* ElementCopy::release() noexcept {
    char* data = m_data;
    m_data = nullptr;
    return data;
}

void fillFromArray(MDArrayWrapper& w) {
    assert(w.m_exports == 0 && "the geometry and element copy of an exported wrapper must not move");
    std::vector<std::size_t> dims = w.m_array.fetchDimensions();
    w.m_numElems = static_cast<int64_t>(w.m_array.fetchElementCount());
    // No dimensions: the one element (or none) as a 1-by-1 (0-by-0) array.
    if (dims.empty()) dims.assign(2, w.m_numElems == 0 ? 0 : 1);
    w.m_nDim = static_cast<int32_t>(dims.size());
    w.m_shape.assign(dims.begin(), dims.end());
    w.m_elemSizeInBytes =
        static_cast<int64_t>(data::apply_numeric_visitor(w.m_array, data::ElementSizeVisitor{}));
    w.m_bytewiseStrides = computeBytewiseStrides(w);
    w.m_bufferSizeInBytes = w.m_elemSizeInBytes * w.m_numElems;
    reallocateBuffer(w);
}

std::vector<int64_t> computeBytewiseStrides(const MDArrayWrapper& w) {
    std::vector<int64_t> strides(static_cast<std::size_t>(w.m_nDim), 0);
    if (w.m_nDim > 0) {
        PyBuffer_FillContiguousStrides(w.m_nDim, reinterpret_cast<Py_ssize_t*>(const_cast<int64_t*>(w.m_shape.data())),
                                       reinterpret_cast<Py_ssize_t*>(strides.data()),
                                       static_cast<int>(w.m_elemSizeInBytes), w.m_order);
    }
    return strides;
}

void reallocateBuffer(MDArrayWrapper& w) {
    assert(w.m_exports == 0 && "the element copy of an exported wrapper must not move");
    releaseElementCopy(w.m_buf);
    w.m_buf = nullptr;
    w.m_buf = allocateElementCopy(w.m_bufferSizeInBytes);
    data::apply_numeric_visitor(w.m_array,
                                data::DataCopyVisitor{w.m_buf, static_cast<std::size_t>(w.m_bufferSizeInBytes)});
}

void noteArrayHandedOut(MDArrayWrapper& wrapper) noexcept {
    wrapper.m_array.markExposed();
    dropWriteCache(wrapper);
}

int64_t linearIndexOf(const MDArrayWrapper& w, const std::vector<int64_t>& index) noexcept {
    if (index.size() > static_cast<std::size_t>(w.m_nDim) || index.size() > w.m_bytewiseStrides.size() ||
        w.m_elemSizeInBytes == 0)
        return -1;
    int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) offset += index[k] * w.m_bytewiseStrides[k];
    return offset / w.m_elemSizeInBytes;
}

}  // namespace vexlar::python
