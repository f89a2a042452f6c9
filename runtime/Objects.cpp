// The live arrays, factories, iterators and element references, each kind in
// its own pool. Every handle that comes back into the runtime is checked
// against its pool's cookie, so a destroyed or foreign handle is reported
// instead of being used.
#include "runtime/Objects.hpp"

#include "runtime/Pool.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace vexlar::runtime {

namespace {

// Empty arrays point here, so every array has a non-null element address.
alignas(16) unsigned char g_noElements[16];

std::atomic<uint64_t> g_nextSerial{1};

// Never destroyed: objects may be released during process exit.
ObjectPool<ArrayImpl>& arrays() {
    static auto* pool = new ObjectPool<ArrayImpl>(0x5658415252415931ull);
    return *pool;
}
ObjectPool<ArrayFactoryImpl>& factories() {
    static auto* pool = new ObjectPool<ArrayFactoryImpl>(0x5658464143544f52ull);
    return *pool;
}
ObjectPool<IteratorImpl>& iterators() {
    static auto* pool = new ObjectPool<IteratorImpl>(0x5658495445524154ull);
    return *pool;
}
ObjectPool<ReferenceImpl>& references() {
    static auto* pool = new ObjectPool<ReferenceImpl>(0x565852454645524eull);
    return *pool;
}

[[noreturn]] void unknownObject(const char* kind, const char* use) {
    char message[200];
    std::snprintf(message, sizeof message, "%s: not a live %s (destroyed already, or foreign)", use,
                  kind);
    fatal(message);
}

}  // namespace

}  // namespace vexlar::runtime

namespace vexlar::data::impl {

unsigned char* ArrayImpl::data() const noexcept {
    return m_storage != nullptr ? static_cast<unsigned char*>(m_storage->m_data)
                                : runtime::g_noElements;
}

}  // namespace vexlar::data::impl

namespace vexlar::runtime {

ArrayImpl* newArray(int32_t type, const std::size_t* dims, std::size_t numDims, std::size_t count,
                    Storage* storage) {
    return arrays().make(type, storageElementSize(type),
                         std::vector<std::size_t>(dims, dims + numDims), count, storage,
                         g_nextSerial.fetch_add(1, std::memory_order_relaxed));
}

int newZeroedArray(int32_t type, const std::size_t* dims, std::size_t numDims, ArrayImpl** out) {
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!elementCountOf(dims, numDims, storageElementSize(type), count, bytes)) {
        return kTooManyElements;
    }
    Storage* storage = nullptr;
    if (count != 0) {
        void* block = allocateBlock(bytes, true);
        try {
            storage = newStorage(block, &freeBlock);
        } catch (...) {
            freeBlock(block);
            throw;
        }
    }
    try {
        *out = newArray(type, dims, numDims, count, storage);
    } catch (...) {
        releaseStorage(storage);
        throw;
    }
    return kOk;
}

void checkArray(const ArrayImpl* array, const char* use) {
    if (!arrays().isLive(array)) {
        unknownObject("array", use);
    }
}

void destroyArray(ArrayImpl* array) {
    checkArray(array, "destroying an array");
    Storage* storage = array->m_storage;
    arrays().destroy(array);
    releaseStorage(storage);
}

void makeStorageOwn(ArrayImpl& array) {
    Storage* shared = array.m_storage;
    if (shared == nullptr || shared->m_holders.load(std::memory_order_acquire) == 1) {
        return;
    }
    std::size_t bytes = array.m_count * array.m_elementSize;
    void* block = allocateBlock(bytes, false);
    std::memcpy(block, shared->m_data, bytes);
    try {
        array.m_storage = newStorage(block, &freeBlock);
    } catch (...) {
        freeBlock(block);
        throw;
    }
    releaseStorage(shared);
}

ArrayFactoryImpl* newFactory() {
    return factories().make(g_nextSerial.fetch_add(1, std::memory_order_relaxed));
}

void checkFactory(const ArrayFactoryImpl* factory, const char* use) {
    if (!factories().isLive(factory)) {
        unknownObject("factory", use);
    }
}

void destroyFactory(ArrayFactoryImpl* factory) {
    checkFactory(factory, "destroying a factory");
    factories().destroy(factory);
}

IteratorImpl* newIterator(const Position& position) { return iterators().make(position); }

void checkIterator(const IteratorImpl* it, const char* use) {
    if (!iterators().isLive(it)) {
        unknownObject("iterator", use);
    }
}

void destroyIterator(IteratorImpl* it) {
    checkIterator(it, "destroying an iterator");
    iterators().destroy(it);
}

ReferenceImpl* newReference(const Position& position) { return references().make(position); }

void checkReference(const ReferenceImpl* ref, const char* use) {
    if (!references().isLive(ref)) {
        unknownObject("element reference", use);
    }
}

void destroyReference(ReferenceImpl* ref) {
    checkReference(ref, "destroying an element reference");
    references().destroy(ref);
}

ArrayImpl& arrayAt(const Position& position, const char* use) {
    // A slot that holds a later array carries another serial.
    if (!arrays().isLive(position.m_array) || position.m_array->m_serial != position.m_arraySerial) {
        char message[200];
        std::snprintf(message, sizeof message, "%s: the array of the position was destroyed", use);
        fatal(message);
    }
    return *position.m_array;
}

void* elementAddress(const Position& position, const char* use) {
    ArrayImpl& array = arrayAt(position, use);
    if (position.m_writable) {
        try {
            makeStorageOwn(array);
        } catch (const std::bad_alloc&) {
            fatal("out of memory while copying shared elements for a write");
        }
    }
    // A position never lies past the end, even after the array gave its block away.
    return array.data() + std::min(position.m_index, array.m_count) * array.m_elementSize;
}

int64_t liveArrays() { return arrays().live(); }
int64_t liveFactories() { return factories().live(); }
int64_t liveIterators() { return iterators().live(); }
int64_t liveReferences() { return references().live(); }

}  // namespace vexlar::runtime
