// The numbered entry points of the stand-in runtime and get_function_ptr.
// Entries that return a status report bad input (null handles and slots,
// invalid type codes, sizes that do not match, counts that overflow) with a
// nonzero status; the others leave their results null or zero. A non-null
// handle that is not a live object of its kind ends the process with a
// message (see fatal()).
#include "runtime/ElementTypeCodes.hpp"
#include "runtime/RuntimeEntry.hpp"
#include "runtime/Controls.hpp"
#include "runtime/Objects.hpp"

#include <cstring>
#include <new>

namespace vexlar::runtime {
namespace {

using data::isComplexTypeCode;
using data::isValidTypeCode;
using data::RuntimeEntry;

constexpr int32_t kColumnMajor = 0;
constexpr int32_t kRowMajor = 1;
constexpr int kForceNewHandle = 1;  // armed on UnshareArray: answer with a new handle

// Counts the call of an entry.
class EntryCall {
public:
    explicit EntryCall(RuntimeEntry entry) noexcept
        : m_control(*entryControl(static_cast<int>(entry))) {
        m_control.m_calls.fetch_add(1, std::memory_order_relaxed);
    }
    // The failure status armed by vxrt_fail_next, once; 0 when none is.
    int pendingFailure() noexcept {
        // Reading first keeps the common path free of a write to shared memory.
        return m_control.m_failNext.load(std::memory_order_relaxed) == 0
                   ? 0
                   : m_control.m_failNext.exchange(0);
    }

private:
    EntryControl& m_control;
};

template <typename Body>
int statusOf(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

template <typename T>
void clearSlot(T* slot) noexcept {
    if (slot != nullptr) {
        *slot = T{};
    }
}

// --- row-major to column-major -----------------------------------------------

template <std::size_t Size>
void reorderRowMajor(const unsigned char* source, unsigned char* target, const std::size_t* dims,
                     std::size_t numDims, std::size_t count) {
    // Walks the source in its own order (last index fastest) with an odometer
    // of indices and keeps the column-major offset of the current element.
    std::vector<std::size_t> index(numDims, 0);
    std::vector<std::size_t> stride(numDims);
    std::size_t step = 1;
    for (std::size_t k = 0; k < numDims; ++k) {
        stride[k] = step;
        step *= dims[k];
    }
    std::size_t offset = 0;
    for (std::size_t s = 0; s < count; ++s) {
        std::memcpy(target + offset * Size, source + s * Size, Size);
        for (std::size_t k = numDims; k-- > 0;) {
            if (++index[k] < dims[k]) {
                offset += stride[k];
                break;
            }
            offset -= (dims[k] - 1) * stride[k];
            index[k] = 0;
        }
    }
}

void reorderRowMajor(const void* source, void* target, const std::size_t* dims,
                     std::size_t numDims, std::size_t count, std::size_t elementSize) {
    auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(target);
    switch (elementSize) {
        case 1: return reorderRowMajor<1>(from, to, dims, numDims, count);
        case 2: return reorderRowMajor<2>(from, to, dims, numDims, count);
        case 4: return reorderRowMajor<4>(from, to, dims, numDims, count);
        case 8: return reorderRowMajor<8>(from, to, dims, numDims, count);
        default: return reorderRowMajor<16>(from, to, dims, numDims, count);
    }
}

// Both orders agree when at most one dimension is longer than 1.
bool ordersDiffer(const std::size_t* dims, std::size_t numDims) {
    std::size_t longDims = 0;
    for (std::size_t k = 0; k < numDims; ++k) {
        longDims += dims[k] > 1 ? 1 : 0;
    }
    return longDims > 1;
}

// --- entries -------------------------------------------------------------------

int newArrayEntry(ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
                  std::size_t numDims, ArrayImpl** out) {
    EntryCall call(RuntimeEntry::NewArray);
    clearSlot(out);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (factory == nullptr || out == nullptr || (numDims != 0 && dims == nullptr)) {
        return kBadArgument;
    }
    checkFactory(factory, "making an array");
    if (!isValidTypeCode(type)) {
        return kDataTypeMismatch;
    }
    return statusOf([&] { return newZeroedArray(type, dims, numDims, out); });
}

int newScalarEntry(ArrayFactoryImpl* factory, int32_t type, const void* value, ArrayImpl** out) {
    EntryCall call(RuntimeEntry::NewScalar);
    clearSlot(out);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (factory == nullptr || value == nullptr || out == nullptr) {
        return kBadArgument;
    }
    checkFactory(factory, "making a scalar");
    if (!isValidTypeCode(type)) {
        return kDataTypeMismatch;
    }
    return statusOf([&] {
        const std::size_t dims[2] = {1, 1};
        int status = newZeroedArray(type, dims, 2, out);
        if (status == kOk) {
            std::memcpy((*out)->data(), value, (*out)->m_elementSize);
        }
        return status;
    });
}

// Entries 11 and 110. The block belongs to the runtime from the call on: when
// the adoption fails, the block is freed here through its free function.
int adoptBlock(EntryCall& call, ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
               std::size_t numDims, void* block, BufferDeleterFn deleter, ArrayImpl** out,
               int32_t layout) {
    clearSlot(out);
    auto reject = [&](int status) {
        disposeBlock(block, deleter);
        return status;
    };
    if (int status = call.pendingFailure()) {
        return reject(status);
    }
    if (factory == nullptr || out == nullptr || (numDims != 0 && dims == nullptr)) {
        return reject(kBadArgument);
    }
    checkFactory(factory, "adopting a block");
    if (!isValidTypeCode(type)) {
        return reject(kDataTypeMismatch);
    }
    if (layout != kColumnMajor && layout != kRowMajor) {
        return reject(kLayoutMismatch);
    }
    const std::size_t elementSize = storageElementSize(type);
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!elementCountOf(dims, numDims, elementSize, count, bytes)) {
        return reject(kTooManyElements);
    }
    if (block == nullptr) {
        if (count != 0) {
            return kBadArgument;
        }
    } else if (deleter == nullptr) {
        return kBadArgument;  // a block that nobody could free
    }
    std::size_t blockBytes = 0;
    if (block != nullptr && runtimeBlockSize(block, blockBytes) && blockBytes < bytes) {
        return reject(kLayoutMismatch);
    }
    Storage* storage = nullptr;
    try {
        if (count == 0) {
            disposeBlock(block, deleter);
            block = nullptr;
        } else {
            if (layout == kRowMajor && ordersDiffer(dims, numDims)) {
                void* reordered = allocateBlock(bytes, false);
                reorderRowMajor(block, reordered, dims, numDims, count, elementSize);
                disposeBlock(block, deleter);
                block = reordered;
                deleter = &freeBlock;
            }
            storage = newStorage(block, deleter);
            block = nullptr;
        }
        *out = newArray(type, dims, numDims, count, storage);
        return kOk;
    } catch (const std::bad_alloc&) {
        releaseStorage(storage);
        return reject(kOutOfMemory);
    }
}

int adoptBufferEntry(ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
                     std::size_t numDims, void* block, BufferDeleterFn deleter, ArrayImpl** out) {
    EntryCall call(RuntimeEntry::AdoptBuffer);
    return adoptBlock(call, factory, type, dims, numDims, block, deleter, out, kColumnMajor);
}

int adoptBufferWithLayoutEntry(ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
                               std::size_t numDims, void* block, BufferDeleterFn deleter,
                               ArrayImpl** out, int32_t layout) {
    EntryCall call(RuntimeEntry::AdoptBufferWithLayout);
    return adoptBlock(call, factory, type, dims, numDims, block, deleter, out, layout);
}

int newBufferEntry(ArrayFactoryImpl* factory, void** block, BufferDeleterFn* deleter,
                   int32_t type, std::size_t count) {
    EntryCall call(RuntimeEntry::NewBuffer);
    clearSlot(block);
    clearSlot(deleter);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (factory == nullptr || block == nullptr || deleter == nullptr) {
        return kBadArgument;
    }
    checkFactory(factory, "making a block");
    if (!isValidTypeCode(type)) {
        return kDataTypeMismatch;
    }
    std::size_t elements = 0;
    std::size_t bytes = 0;
    if (!elementCountOf(&count, 1, storageElementSize(type), elements, bytes)) {
        return kTooManyElements;
    }
    return statusOf([&] {
        *block = allocateBlock(bytes, false);
        *deleter = &freeBlock;
        return kOk;
    });
}

int newFactoryEntry(ArrayFactoryImpl** out) {
    EntryCall call(RuntimeEntry::NewFactory);
    clearSlot(out);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (out == nullptr) {
        return kBadArgument;
    }
    return statusOf([&] {
        *out = newFactory();
        return kOk;
    });
}

void destroyFactoryEntry(ArrayFactoryImpl* factory) {
    EntryCall call(RuntimeEntry::DestroyFactory);
    if (factory != nullptr) {
        destroyFactory(factory);
    }
}

void destroyReferenceEntry(ReferenceImpl* ref) {
    EntryCall call(RuntimeEntry::DestroyReference);
    if (ref != nullptr) {
        destroyReference(ref);
    }
}

ArrayImpl* newEmptyArrayEntry() {
    EntryCall call(RuntimeEntry::NewEmptyArray);
    const std::size_t dims[2] = {0, 0};
    try {
        return newArray(static_cast<int32_t>(data::ArrayTypeCode::Double), dims, 2, 0, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyArrayEntry(ArrayImpl* array) {
    EntryCall call(RuntimeEntry::DestroyArray);
    if (array != nullptr) {
        destroyArray(array);
    }
}

void queryDimsEntry(ArrayImpl* array, std::size_t* numDims, const std::size_t** dims) {
    EntryCall call(RuntimeEntry::QueryDims);
    clearSlot(numDims);
    clearSlot(dims);
    if (array == nullptr) {
        return;
    }
    checkArray(array, "asking for the dimensions");
    if (numDims != nullptr) {
        *numDims = array->m_dims.size();
    }
    if (dims != nullptr) {
        *dims = array->m_dims.data();
    }
}

std::size_t queryElementCountEntry(ArrayImpl* array) {
    EntryCall call(RuntimeEntry::QueryElementCount);
    if (array == nullptr) {
        return 0;
    }
    checkArray(array, "asking for the element count");
    return array->m_count;
}

int queryTypeEntry(ArrayImpl* array, int32_t* type) {
    EntryCall call(RuntimeEntry::QueryType);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (array == nullptr || type == nullptr) {
        return kBadArgument;
    }
    checkArray(array, "asking for the type");
    *type = array->m_type;  // any code the array was made with, invalid ones included
    return kOk;
}

// A sole holder keeps its handle: when its storage is shared it gets storage
// of its own. A holder that shares the handle with others gets a new handle
// that shares the storage until one of them writes.
bool unshareArrayEntry(ArrayImpl* array, bool soleHolder, ArrayImpl** out) {
    EntryCall call(RuntimeEntry::UnshareArray);
    clearSlot(out);
    // An armed "failure" picks the answer: 1 a new handle whoever holds,
    // any other value false without doing anything.
    const int forced = call.pendingFailure();
    if (array == nullptr || out == nullptr || (forced != 0 && forced != kForceNewHandle)) {
        return false;
    }
    checkArray(array, "unsharing an array");
    try {
        if (soleHolder && forced == 0) {
            makeStorageOwn(*array);
            return false;
        }
        Storage* storage = array->m_storage;
        *out = newArray(array->m_type, array->m_dims.data(), array->m_dims.size(), array->m_count,
                        storage);
        if (storage != nullptr) {
            retainStorage(storage);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // The writer keeps the handle; its writes make the storage its own
        // or end the process (elementAddress).
        return false;
    }
}

int elementReferenceEntry(ArrayImpl* array, std::size_t linearIndex, ReferenceImpl** out) {
    EntryCall call(RuntimeEntry::ElementReference);
    clearSlot(out);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (array == nullptr || out == nullptr) {
        return kBadArgument;
    }
    checkArray(array, "referring to an element");
    if (array->m_count == 0) {
        return kEmptyArrayIndex;
    }
    if (linearIndex >= array->m_count) {
        return kIndexInvalid;
    }
    return statusOf([&] {
        *out = newReference(Position{array, array->m_serial, linearIndex, true});
        return kOk;
    });
}

template <RuntimeEntry Entry, bool AtEnd>
IteratorImpl* iteratorEntry(ArrayImpl* array, bool writable) {
    EntryCall call(Entry);
    if (array == nullptr) {
        return nullptr;
    }
    checkArray(array, "making an iterator");
    try {
        return newIterator(Position{array, array->m_serial, AtEnd ? array->m_count : 0, writable});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int checkConvertibleEntry(int32_t targetType, int32_t actualType, bool* ok) {
    EntryCall call(RuntimeEntry::CheckConvertible);
    clearSlot(ok);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (ok == nullptr) {
        return kBadArgument;
    }
    if (!isValidTypeCode(targetType) || !isValidTypeCode(actualType)) {
        return kDataTypeMismatch;
    }
    *ok = targetType == actualType;
    return kOk;
}

// A sole holder of unshared storage hands its block over and is left empty
// (0 by 0); every other caller gets a copy of the elements in a new block.
int takeBufferEntry(ArrayImpl* array, bool soleHolder, void** block, BufferDeleterFn* deleter) {
    EntryCall call(RuntimeEntry::TakeBuffer);
    clearSlot(block);
    clearSlot(deleter);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (array == nullptr || block == nullptr || deleter == nullptr) {
        return kBadArgument;
    }
    checkArray(array, "taking the block out of an array");
    return statusOf([&] {
        Storage* storage = array->m_storage;
        if (soleHolder && storage != nullptr && storage->m_holders == 1) {
            array->m_dims.assign(2, 0);
            *block = storage->m_data;
            *deleter = storage->m_deleter;
            dissolveStorage(storage);
            array->m_storage = nullptr;
            array->m_count = 0;
            return kOk;
        }
        std::size_t bytes = array->m_count * array->m_elementSize;
        void* copy = allocateBlock(bytes, false);
        std::memcpy(copy, array->data(), bytes);
        *block = copy;
        *deleter = &freeBlock;
        return kOk;
    });
}

IteratorImpl* iteratorCloneEntry(IteratorImpl* it) {
    EntryCall call(RuntimeEntry::IteratorClone);
    if (it == nullptr) {
        return nullptr;
    }
    checkIterator(it, "cloning an iterator");
    try {
        return newIterator(it->m_position);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyIteratorEntry(IteratorImpl* it) {
    EntryCall call(RuntimeEntry::DestroyIterator);
    if (it != nullptr) {
        destroyIterator(it);
    }
}

template <RuntimeEntry Entry>
void iteratorElementPtrEntry(IteratorImpl* it, void** element) {
    EntryCall call(Entry);
    clearSlot(element);
    if (it == nullptr || element == nullptr) {
        return;
    }
    checkIterator(it, "asking for an element address");
    *element = elementAddress(it->m_position, "asking an iterator for an element address");
}

void iteratorReferenceEntry(IteratorImpl* it, ReferenceImpl** out) {
    EntryCall call(RuntimeEntry::IteratorReference);
    clearSlot(out);
    if (it == nullptr || out == nullptr) {
        return;
    }
    checkIterator(it, "referring to the element of an iterator");
    try {
        *out = newReference(it->m_position);
    } catch (const std::bad_alloc&) {
    }
}

int referenceElementPtrEntry(ReferenceImpl* ref, void** element, std::size_t* word) {
    EntryCall call(RuntimeEntry::ReferenceElementPtr);
    clearSlot(element);
    clearSlot(word);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (ref == nullptr || element == nullptr) {
        return kBadArgument;
    }
    checkReference(ref, "asking for an element address");
    *element = elementAddress(ref->m_position, "asking a reference for an element address");
    return kOk;
}

int setComplexValueEntry(ReferenceImpl* ref, int32_t type, const void* real, const void* imag) {
    EntryCall call(RuntimeEntry::SetComplexValue);
    if (int status = call.pendingFailure()) {
        return status;
    }
    if (ref == nullptr || real == nullptr || imag == nullptr) {
        return kBadArgument;
    }
    checkReference(ref, "storing a complex value");
    ArrayImpl& array = arrayAt(ref->m_position, "storing a complex value");
    if (!isValidTypeCode(type) || type != array.m_type) {
        return kDataTypeMismatch;
    }
    if (!isComplexTypeCode(type)) {
        return kArrayTypeMismatch;
    }
    if (ref->m_position.m_index >= array.m_count) {
        return kIndexInvalid;
    }
    return statusOf([&] {
        makeStorageOwn(array);
        const std::size_t part = array.m_elementSize / 2;
        unsigned char* element = array.data() + ref->m_position.m_index * array.m_elementSize;
        std::memcpy(element, real, part);
        std::memcpy(element + part, imag, part);
        return kOk;
    });
}

// --- the table ---------------------------------------------------------------

struct EntryPoint {
    RuntimeEntry m_entry;
    void* m_function;
};

// Taking the function through its contract type makes the compiler check
// each signature against runtime/RuntimeEntry.hpp.
template <typename Fn>
void* address(Fn function) {
    return reinterpret_cast<void*>(function);
}

const EntryPoint kEntryPoints[] = {
    {RuntimeEntry::NewArray, address<data::NewArrayFn>(&newArrayEntry)},
    {RuntimeEntry::NewScalar, address<data::NewScalarFn>(&newScalarEntry)},
    {RuntimeEntry::AdoptBuffer, address<data::AdoptBufferFn>(&adoptBufferEntry)},
    {RuntimeEntry::NewBuffer, address<data::NewBufferFn>(&newBufferEntry)},
    {RuntimeEntry::NewFactory, address<data::NewFactoryFn>(&newFactoryEntry)},
    {RuntimeEntry::DestroyFactory, address<data::DestroyFactoryFn>(&destroyFactoryEntry)},
    {RuntimeEntry::DestroyReference, address<data::DestroyReferenceFn>(&destroyReferenceEntry)},
    {RuntimeEntry::NewEmptyArray, address<data::NewEmptyArrayFn>(&newEmptyArrayEntry)},
    {RuntimeEntry::DestroyArray, address<data::DestroyArrayFn>(&destroyArrayEntry)},
    {RuntimeEntry::QueryDims, address<data::QueryDimsFn>(&queryDimsEntry)},
    {RuntimeEntry::QueryElementCount, address<data::QueryElementCountFn>(&queryElementCountEntry)},
    {RuntimeEntry::QueryType, address<data::QueryTypeFn>(&queryTypeEntry)},
    {RuntimeEntry::UnshareArray, address<data::UnshareArrayFn>(&unshareArrayEntry)},
    {RuntimeEntry::ElementReference, address<data::ElementReferenceFn>(&elementReferenceEntry)},
    {RuntimeEntry::IteratorBegin,
     address<data::IteratorBeginEndFn>(&iteratorEntry<RuntimeEntry::IteratorBegin, false>)},
    {RuntimeEntry::IteratorEnd,
     address<data::IteratorBeginEndFn>(&iteratorEntry<RuntimeEntry::IteratorEnd, true>)},
    {RuntimeEntry::CheckConvertible, address<data::CheckConvertibleFn>(&checkConvertibleEntry)},
    {RuntimeEntry::TakeBuffer, address<data::TakeBufferFn>(&takeBufferEntry)},
    {RuntimeEntry::IteratorClone, address<data::IteratorCloneFn>(&iteratorCloneEntry)},
    {RuntimeEntry::DestroyIterator, address<data::DestroyIteratorFn>(&destroyIteratorEntry)},
    {RuntimeEntry::IteratorElementPtr,
     address<data::IteratorElementPtrFn>(&iteratorElementPtrEntry<RuntimeEntry::IteratorElementPtr>)},
    {RuntimeEntry::IteratorReference, address<data::IteratorReferenceFn>(&iteratorReferenceEntry)},
    {RuntimeEntry::ReferenceElementPtr,
     address<data::ReferenceElementPtrFn>(&referenceElementPtrEntry)},
    {RuntimeEntry::SetComplexValue, address<data::SetComplexValueFn>(&setComplexValueEntry)},
    {RuntimeEntry::AdoptBufferWithLayout,
     address<data::AdoptBufferWithLayoutFn>(&adoptBufferWithLayoutEntry)},
    {RuntimeEntry::IteratorComplexElementPtr,
     address<data::IteratorComplexElementPtrFn>(
         &iteratorElementPtrEntry<RuntimeEntry::IteratorComplexElementPtr>)},
    {RuntimeEntry::IteratorBeginV2,
     address<data::IteratorBeginEndFn>(&iteratorEntry<RuntimeEntry::IteratorBeginV2, false>)},
    {RuntimeEntry::IteratorEndV2,
     address<data::IteratorBeginEndFn>(&iteratorEntry<RuntimeEntry::IteratorEndV2, true>)},
};

}  // namespace
}  // namespace vexlar::runtime

extern "C" void* get_function_ptr(int entry) {
    using namespace vexlar::runtime;
    if (EntryControl* control = entryControl(entry)) {
        control->m_lookups.fetch_add(1, std::memory_order_relaxed);
        if (control->m_absent.load()) {
            return nullptr;
        }
    }
    for (const EntryPoint& point : kEntryPoints) {
        if (static_cast<int>(point.m_entry) == entry) {
            return point.m_function;
        }
    }
    return nullptr;
}
