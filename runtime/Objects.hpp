// Inner objects of the stand-in array runtime: element blocks, shared element
// storages, arrays, factories, iterators and element references. Arrays,
// factories, iterators and references live in pools whose cookies tell a live
// handle from a destroyed or foreign one (runtime/Pool.hpp); element blocks
// are registered, so a block freed twice or handed over twice is caught.
// All of it is internal to the library.
#pragma once

#include "runtime/RuntimeEntry.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexlar::runtime {

using data::BufferDeleterFn;

// Status codes that the entries return.
enum Status : int {
    kOk = 0,
    kIndexInvalid = 1,        // element index past the last element
    kDataTypeMismatch = 8,    // invalid type code, or one that does not match the array
    kArrayTypeMismatch = 9,   // a complex value stored into a real array
    kOutOfMemory = 19,
    kBadArgument = 20,        // null handle or null result slot
    kEmptyArrayIndex = 21,    // element index into an array without elements
    kLayoutMismatch = 23,     // unknown buffer layout, or a block smaller than the dimensions need
    kTooManyElements = 26,    // the element count or byte size overflows
};

// Ends the process with a message: the caller handed over a pointer that is
// not (or no longer) a live object of the kind (double destroy, use after
// destroy, foreign pointer).
[[noreturn]] void fatal(const char* message);

// --- element blocks ----------------------------------------------------------

// A block of at least `bytes` bytes (at least one, so never null), registered
// as held by the caller; a large one is advised for transparent huge pages.
// Throws std::bad_alloc.
void* allocateBlock(std::size_t bytes, bool zeroed);
// The free function handed out with every runtime block.
void freeBlock(void* block);
// Frees a block through its own free function (nothing for a null block or a
// null free function).
void disposeBlock(void* block, BufferDeleterFn deleter);
// For a runtime block: its byte size, through `bytes`; false for a block the
// runtime did not allocate.
bool runtimeBlockSize(const void* block, std::size_t& bytes);
// Marks a runtime block as taken over by a storage (true) or handed back to a
// caller (false); ends the process when a block is taken over twice. Does
// nothing for a block the runtime did not allocate.
void markBlockHeld(void* block, bool held);
int64_t liveBlocks();

// --- shared element storage --------------------------------------------------

struct Storage {
    void* m_data;
    BufferDeleterFn m_deleter;
    std::atomic<std::size_t> m_holders;
};

// A storage holding (taking over) the block, with one holder.
Storage* newStorage(void* block, BufferDeleterFn deleter);
void retainStorage(Storage* storage);
// Drops one holder; the last frees the block and the storage.
void releaseStorage(Storage* storage);
// Drops the storage object, handing its block back (unmarked) to the caller.
void dissolveStorage(Storage* storage);
int64_t liveStorages();

// --- element counts ----------------------------------------------------------

// The element count (product of the dimensions) and byte size; false when
// either overflows (or the byte size exceeds what a pointer can address).
bool elementCountOf(const std::size_t* dims, std::size_t numDims, std::size_t elementSize,
                    std::size_t& count, std::size_t& bytes) noexcept;
// Element size used for storage of a type code: the element size of a valid
// code, 1 for any other code.
std::size_t storageElementSize(int32_t type) noexcept;

}  // namespace vexlar::runtime

namespace vexlar::data::impl {

class ArrayImpl {
public:
    int32_t m_type;
    std::size_t m_elementSize;
    std::vector<std::size_t> m_dims;
    std::size_t m_count;
    runtime::Storage* m_storage;  // null when the array has no elements
    uint64_t m_serial;            // tells an array from a later one at the same address

    // Address of the first element; a valid non-null address also without elements.
    unsigned char* data() const noexcept;
};

class ArrayFactoryImpl {
public:
    uint64_t m_serial;
};

}  // namespace vexlar::data::impl

namespace vexlar::data::detail {

// A position inside an array: iterators and element references are both.
struct Position {
    impl::ArrayImpl* m_array;
    uint64_t m_arraySerial;
    std::size_t m_index;  // 0 to the element count (the end position)
    bool m_writable;
};

class IteratorImpl {
public:
    Position m_position;
};

class ReferenceImpl {
public:
    Position m_position;
};

}  // namespace vexlar::data::detail

namespace vexlar::runtime {

using data::detail::IteratorImpl;
using data::detail::Position;
using data::detail::ReferenceImpl;
using data::impl::ArrayFactoryImpl;
using data::impl::ArrayImpl;

// --- live objects ------------------------------------------------------------
// The check functions end the process for a non-null pointer that is not a
// live object of their kind.

// A new registered array (storage taken over as is; null for no elements).
ArrayImpl* newArray(int32_t type, const std::size_t* dims, std::size_t numDims, std::size_t count,
                    Storage* storage);
// A new registered array with its own zeroed elements. Returns a status.
int newZeroedArray(int32_t type, const std::size_t* dims, std::size_t numDims, ArrayImpl** out);
void checkArray(const ArrayImpl* array, const char* use);
void destroyArray(ArrayImpl* array);
// Gives the array storage of its own when it shares it. Throws std::bad_alloc.
void makeStorageOwn(ArrayImpl& array);

ArrayFactoryImpl* newFactory();
void checkFactory(const ArrayFactoryImpl* factory, const char* use);
void destroyFactory(ArrayFactoryImpl* factory);

IteratorImpl* newIterator(const Position& position);
void checkIterator(const IteratorImpl* it, const char* use);
void destroyIterator(IteratorImpl* it);

ReferenceImpl* newReference(const Position& position);
void checkReference(const ReferenceImpl* ref, const char* use);
void destroyReference(ReferenceImpl* ref);

// The array of a position; ends the process when that array was destroyed.
ArrayImpl& arrayAt(const Position& position, const char* use);
// Address of the element at a position (the end position included); a
// writable position first gives its array storage of its own.
void* elementAddress(const Position& position, const char* use);

int64_t liveArrays();
int64_t liveFactories();
int64_t liveIterators();
int64_t liveReferences();

}  // namespace vexlar::runtime
