// Registry of the live arrays, factories, iterators and element references.
// Every handle that comes back into the runtime is looked up here, so a
// destroyed or foreign handle is reported instead of being used.
#include "runtime/Objects.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace vexlar::runtime {

namespace {

// Empty arrays point here, so every array has a non-null element address.
alignas(16) unsigned char g_noElements[16];

struct Registry {
    std::unordered_map<const ArrayImpl*, uint64_t> m_arrays;  // array -> serial
    std::unordered_set<const ArrayFactoryImpl*> m_factories;
    std::unordered_set<const IteratorImpl*> m_iterators;
    std::unordered_set<const ReferenceImpl*> m_references;
    uint64_t m_nextSerial = 1;
};

Registry& registry() {
    static auto* instance = new Registry();  // never destroyed (release during exit)
    return *instance;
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
    Registry& reg = registry();
    auto* array = new ArrayImpl{type, storageElementSize(type),
                                std::vector<std::size_t>(dims, dims + numDims), count, storage,
                                reg.m_nextSerial++};
    try {
        reg.m_arrays.emplace(array, array->m_serial);
    } catch (...) {
        delete array;
        throw;
    }
    return array;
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
    if (registry().m_arrays.count(array) == 0) {
        unknownObject("array", use);
    }
}

void destroyArray(ArrayImpl* array) {
    checkArray(array, "destroying an array");
    registry().m_arrays.erase(array);
    releaseStorage(array->m_storage);
    delete array;
}

void makeStorageOwn(ArrayImpl& array) {
    Storage* shared = array.m_storage;
    if (shared == nullptr || shared->m_holders == 1) {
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
    Registry& reg = registry();
    auto* factory = new ArrayFactoryImpl{reg.m_nextSerial++};
    try {
        reg.m_factories.insert(factory);
    } catch (...) {
        delete factory;
        throw;
    }
    return factory;
}

void checkFactory(const ArrayFactoryImpl* factory, const char* use) {
    if (registry().m_factories.count(factory) == 0) {
        unknownObject("factory", use);
    }
}

void destroyFactory(ArrayFactoryImpl* factory) {
    checkFactory(factory, "destroying a factory");
    registry().m_factories.erase(factory);
    delete factory;
}

namespace {

template <typename Object>
Object* registerNew(std::unordered_set<const Object*>& set, const Position& position) {
    auto* object = new Object{position};
    try {
        set.insert(object);
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

}  // namespace

IteratorImpl* newIterator(const Position& position) {
    return registerNew(registry().m_iterators, position);
}

void checkIterator(const IteratorImpl* it, const char* use) {
    if (registry().m_iterators.count(it) == 0) {
        unknownObject("iterator", use);
    }
}

void destroyIterator(IteratorImpl* it) {
    checkIterator(it, "destroying an iterator");
    registry().m_iterators.erase(it);
    delete it;
}

ReferenceImpl* newReference(const Position& position) {
    return registerNew(registry().m_references, position);
}

void checkReference(const ReferenceImpl* ref, const char* use) {
    if (registry().m_references.count(ref) == 0) {
        unknownObject("element reference", use);
    }
}

void destroyReference(ReferenceImpl* ref) {
    checkReference(ref, "destroying an element reference");
    registry().m_references.erase(ref);
    delete ref;
}

ArrayImpl& arrayAt(const Position& position, const char* use) {
    auto found = registry().m_arrays.find(position.m_array);
    if (found == registry().m_arrays.end() || found->second != position.m_arraySerial) {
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

int64_t liveArrays() { return static_cast<int64_t>(registry().m_arrays.size()); }
int64_t liveFactories() { return static_cast<int64_t>(registry().m_factories.size()); }
int64_t liveIterators() { return static_cast<int64_t>(registry().m_iterators.size()); }
int64_t liveReferences() { return static_cast<int64_t>(registry().m_references.size()); }

}  // namespace vexlar::runtime
