// Shared by the runtime tests: typed access to the entries, owning handles,
// and a fixture that proves every test leaves no runtime object behind.
#pragma once

#include "data/ElementTypes.hpp"
#include "runtime/RuntimeEntry.hpp"
#include "runtime/TestControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace vexlar::runtime::test {

using namespace vexlar::data;
using detail::IteratorImpl;
using detail::ReferenceImpl;
using impl::ArrayFactoryImpl;
using impl::ArrayImpl;

// Fn must be the exact function pointer type of the entry that number selects. The cast is
// unchecked, so a mismatched pair still compiles, and calling through it is undefined behaviour.
template <typename Fn>
Fn entry(RuntimeEntry number) {
    return reinterpret_cast<Fn>(get_function_ptr(static_cast<int>(number)));
}

// Every entry, looked up once per test.
struct Entries {
    NewArrayFn newArray = entry<NewArrayFn>(RuntimeEntry::NewArray);
    NewScalarFn newScalar = entry<NewScalarFn>(RuntimeEntry::NewScalar);
    AdoptBufferFn adoptBuffer = entry<AdoptBufferFn>(RuntimeEntry::AdoptBuffer);
    NewBufferFn newBuffer = entry<NewBufferFn>(RuntimeEntry::NewBuffer);
    NewFactoryFn newFactory = entry<NewFactoryFn>(RuntimeEntry::NewFactory);
    DestroyFactoryFn destroyFactory = entry<DestroyFactoryFn>(RuntimeEntry::DestroyFactory);
    DestroyReferenceFn destroyReference = entry<DestroyReferenceFn>(RuntimeEntry::DestroyReference);
    NewEmptyArrayFn newEmptyArray = entry<NewEmptyArrayFn>(RuntimeEntry::NewEmptyArray);
    DestroyArrayFn destroyArray = entry<DestroyArrayFn>(RuntimeEntry::DestroyArray);
    QueryDimsFn queryDims = entry<QueryDimsFn>(RuntimeEntry::QueryDims);
    QueryElementCountFn queryElementCount = entry<QueryElementCountFn>(RuntimeEntry::QueryElementCount);
    QueryTypeFn queryType = entry<QueryTypeFn>(RuntimeEntry::QueryType);
    UnshareArrayFn unshareArray = entry<UnshareArrayFn>(RuntimeEntry::UnshareArray);
    ElementReferenceFn elementReference = entry<ElementReferenceFn>(RuntimeEntry::ElementReference);
    IteratorBeginEndFn iteratorBegin = entry<IteratorBeginEndFn>(RuntimeEntry::IteratorBegin);
    IteratorBeginEndFn iteratorEnd = entry<IteratorBeginEndFn>(RuntimeEntry::IteratorEnd);
    CheckConvertibleFn checkConvertible = entry<CheckConvertibleFn>(RuntimeEntry::CheckConvertible);
    TakeBufferFn takeBuffer = entry<TakeBufferFn>(RuntimeEntry::TakeBuffer);
    IteratorCloneFn iteratorClone = entry<IteratorCloneFn>(RuntimeEntry::IteratorClone);
    DestroyIteratorFn destroyIterator = entry<DestroyIteratorFn>(RuntimeEntry::DestroyIterator);
    IteratorElementPtrFn iteratorElementPtr = entry<IteratorElementPtrFn>(RuntimeEntry::IteratorElementPtr);
    IteratorReferenceFn iteratorReference = entry<IteratorReferenceFn>(RuntimeEntry::IteratorReference);
    ReferenceElementPtrFn referenceElementPtr =
        entry<ReferenceElementPtrFn>(RuntimeEntry::ReferenceElementPtr);
    SetComplexValueFn setComplexValue = entry<SetComplexValueFn>(RuntimeEntry::SetComplexValue);
    AdoptBufferWithLayoutFn adoptBufferWithLayout =
        entry<AdoptBufferWithLayoutFn>(RuntimeEntry::AdoptBufferWithLayout);
    IteratorComplexElementPtrFn iteratorComplexElementPtr =
        entry<IteratorComplexElementPtrFn>(RuntimeEntry::IteratorComplexElementPtr);
    // The V2 pair has the same function type as iteratorBegin and iteratorEnd, so the compiler
    // cannot catch a mix-up among the four; only the enumerator tells them apart.
    IteratorBeginEndFn iteratorBeginV2 = entry<IteratorBeginEndFn>(RuntimeEntry::IteratorBeginV2);
    IteratorBeginEndFn iteratorEndV2 = entry<IteratorBeginEndFn>(RuntimeEntry::IteratorEndV2);
};

inline int32_t code(ArrayTypeCode c) { return static_cast<int32_t>(c); }

class RuntimeTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown.
    void SetUp() override {
        vxrt_reset();
        ASSERT_EQ(rt.newFactory(&factory), 0);
    }

    // Kept arrays go first, then the factory, and only then are the counts read. An array or
    // iterator that a test obtains without keep() is the test's own to destroy.
    void TearDown() override {
        for (ArrayImpl* array : arrays) {
            rt.destroyArray(array);
        }
        rt.destroyFactory(factory);
        vxrt_reset();
        // EXPECT rather than ASSERT, so one leaked kind does not hide the counts of the others.
        EXPECT_EQ(vxrt_live_arrays(), 0);
        EXPECT_EQ(vxrt_live_iterators(), 0);
        EXPECT_EQ(vxrt_live_references(), 0);
        EXPECT_EQ(vxrt_live_factories(), 0);
        EXPECT_EQ(vxrt_live_blocks(), 0);
        EXPECT_EQ(vxrt_live_storages(), 0);
    }

    // An array destroyed at the end of the test.
    ArrayImpl* keep(ArrayImpl* array) {
        // Null is passed through but not recorded, so a caller can still check a failed creation
        // and TearDown sees real arrays only.
        if (array != nullptr) {
            arrays.push_back(array);
        }
        return array;
    }
    // Destroys a kept array before the test ends. It leaves the list first, or TearDown would
    // destroy it a second time. The array must be in the list, because erase does not accept the
    // end iterator.
    void drop(ArrayImpl* array) {
        arrays.erase(std::find(arrays.begin(), arrays.end(), array));
        rt.destroyArray(array);
    }

    // The vector is taken by value because data() must not be const for some callers' literals; an
    // empty one passes a count of 0.
    ArrayImpl* make(int32_t type, std::vector<std::size_t> dims) {
        ArrayImpl* array = nullptr;
        EXPECT_EQ(rt.newArray(factory, type, dims.data(), dims.size(), &array), 0);
        return keep(array);
    }

    std::vector<std::size_t> dimsOf(ArrayImpl* array) {
        std::size_t n = 99;
        const std::size_t* dims = nullptr;
        rt.queryDims(array, &n, &dims);
        // Copies the extents out, so the result stays usable after the array is destroyed.
        return std::vector<std::size_t>(dims, dims + n);
    }

    int32_t typeOf(ArrayImpl* array) {
        // Preset so that a query that writes nothing yields -100 instead of an indeterminate
        // value.
        int32_t type = -100;
        EXPECT_EQ(rt.queryType(array, &type), 0);
        return type;
    }

    // Address of the element at the begin (or end) position, read-only.
    unsigned char* at(ArrayImpl* array, bool end = false, bool writable = false) {
        IteratorImpl* it = end ? rt.iteratorEnd(array, writable) : rt.iteratorBegin(array, writable);
        void* element = nullptr;
        rt.iteratorElementPtr(it, &element);
        // The iterator is gone before the address is used, so callers hold a bare pointer into the
        // elements and have no iterator to release. An end address is for comparison, not for
        // reading.
        rt.destroyIterator(it);
        return static_cast<unsigned char*>(element);
    }

    // The index counts elements of T from the begin position, not per dimension: index 3 of a
    // double array lands 24 bytes in. T must match the array's element size, and nothing checks
    // the bound. The address is fetched anew with writable set on each call.
    template <typename T>
    void write(ArrayImpl* array, std::size_t index, T value) {
        std::memcpy(at(array, false, true) + index * sizeof(T), &value, sizeof(T));
    }

    // Same offset rule as write(), but through a read-only iterator. memcpy puts no alignment
    // demand on the address.
    template <typename T>
    T read(ArrayImpl* array, std::size_t index) {
        T value;
        std::memcpy(&value, at(array) + index * sizeof(T), sizeof(T));
        return value;
    }

    Entries rt;
    ArrayFactoryImpl* factory = nullptr;
    // Arrays the fixture owns. Each may appear once, since TearDown destroys every entry.
    std::vector<ArrayImpl*> arrays;
};

// A block from the client's own allocator, with a free function that counts.
struct ForeignBlocks {
    // One counter for the whole test binary; nothing here resets it, so a test must zero it or
    // compare against an earlier value.
    static inline int freed = 0;
    // calloc may return null for zero bytes, so an empty request takes one byte and still gets a
    // block of its own to release.
    static void* make(std::size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }
    // Pairs with make(), whose blocks come from calloc. The count rises on each call, even for a
    // null block.
    static void release(void* block) {
        ++freed;
        std::free(block);
    }
};

}  // namespace vexlar::runtime::test
