// Element blocks and the shared element storages that hold them.
#include "runtime/Objects.hpp"

#include "runtime/ElementTypeCodes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace vexlar::runtime {

namespace {

struct BlockInfo {
    std::size_t m_bytes;
    bool m_held;  // taken over by a storage
};

// Every runtime block, under its own lock. Blocks are made and freed once per
// array, not once per element access.
std::unordered_map<const void*, BlockInfo>& blocks() {
    static auto* table = new std::unordered_map<const void*, BlockInfo>();  // never destroyed
    return *table;
}
std::mutex& blocksLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
using BlocksGuard = std::lock_guard<std::mutex>;

std::atomic<int64_t> g_liveStorages{0};

// Blocks of this many bytes and more are asked to be backed by transparent
// huge pages (the whole pages inside the block), so that filling a fresh one
// takes a page fault per huge page instead of one per 4 KiB page. The block
// keeps the address and size malloc gave it.
constexpr std::size_t kHugePageAdviceBytes = std::size_t{1} << 22;

void adviseHugePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePageAdviceBytes) {
        return;
    }
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (begin + bytes) & ~(pageSize - 1);
    if (end > first) {
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // advice only
    }
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

void fatal(const char* message) {
    std::fprintf(stderr, "vexlar runtime: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

// Larger blocks are refused as out of memory without asking the allocator:
// no machine this runs on has that much, and a sanitizer's allocator ends
// the process on such a request instead of failing it.
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 40;

void* allocateBlock(std::size_t bytes, bool zeroed) {
    if (bytes > kMaxBlockBytes) {
        throw std::bad_alloc();
    }
    std::size_t size = bytes == 0 ? 1 : bytes;
    void* block = zeroed ? std::calloc(1, size) : std::malloc(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // A large zeroed block is fresh memory that calloc has not touched, or
    // memory it has just cleared: advised after the call either way.
    adviseHugePages(block, size);
    try {
        BlocksGuard guard(blocksLock());
        // Overwrites a stale entry of a runtime block that a caller freed
        // through another function.
        blocks()[block] = BlockInfo{bytes, false};
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

void freeBlock(void* block) {
    if (block == nullptr) {
        return;
    }
    {
        BlocksGuard guard(blocksLock());
        auto found = blocks().find(block);
        if (found == blocks().end()) {
            fatal("free of a block that is not a live runtime block (freed twice, or foreign)");
    }
        if (found->second.m_held) {
            fatal("free of a block that an array still holds");
        }
        blocks().erase(found);
    }
    std::free(block);
}

void disposeBlock(void* block, BufferDeleterFn deleter) {
    if (block != nullptr && deleter != nullptr) {
        deleter(block);
    }
}

bool runtimeBlockSize(const void* block, std::size_t& bytes) {
    BlocksGuard guard(blocksLock());
    auto found = blocks().find(block);
    if (found == blocks().end()) {
        return false;
    }
    bytes = found->second.m_bytes;
    return true;
}

void markBlockHeld(void* block, bool held) {
    BlocksGuard guard(blocksLock());
    auto found = blocks().find(block);
    if (found == blocks().end()) {
        return;
    }
    if (held && found->second.m_held) {
        fatal("a block that an array holds was handed over again");
    }
    found->second.m_held = held;
}

int64_t liveBlocks() {
    BlocksGuard guard(blocksLock());
    return static_cast<int64_t>(blocks().size());
}

Storage* newStorage(void* block, BufferDeleterFn deleter) {
    auto* storage = new Storage{block, deleter, {1}};
    markBlockHeld(block, true);
    g_liveStorages.fetch_add(1, std::memory_order_relaxed);
    return storage;
}

void retainStorage(Storage* storage) { storage->m_holders.fetch_add(1, std::memory_order_relaxed); }

void releaseStorage(Storage* storage) {
    if (storage == nullptr || storage->m_holders.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    void* block = storage->m_data;
    BufferDeleterFn deleter = storage->m_deleter;
    delete storage;
    g_liveStorages.fetch_sub(1, std::memory_order_relaxed);
    markBlockHeld(block, false);
    disposeBlock(block, deleter);
}

void dissolveStorage(Storage* storage) {
    markBlockHeld(storage->m_data, false);
    delete storage;
    g_liveStorages.fetch_sub(1, std::memory_order_relaxed);
}

int64_t liveStorages() { return g_liveStorages.load(std::memory_order_relaxed); }

bool elementCountOf(const std::size_t* dims, std::size_t numDims, std::size_t elementSize,
                    std::size_t& count, std::size_t& bytes) noexcept {
    constexpr std::size_t maxBytes = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    std::size_t product = 1;
    bool overflow = false;
    for (std::size_t i = 0; i < numDims; ++i) {
        if (dims[i] == 0) {
            product = 0;
            overflow = false;
            break;
        }
        if (product > maxBytes / dims[i]) {
            overflow = true;  // still 0 if a later dimension is 0
        } else {
            product *= dims[i];
        }
    }
    if (overflow || (elementSize != 0 && product > maxBytes / elementSize)) {
        return false;
    }
    count = product;
    bytes = product * elementSize;
    return true;
}

std::size_t storageElementSize(int32_t type) noexcept {
    std::size_t size = data::elementSizeOf(type);
    return size == 0 ? 1 : size;
}

}  // namespace vexlar::runtime
