// Shared storage with copy-on-write, taking blocks out and adopting them.
#include "tests/cpp/support/RuntimeEntryTestSupport.hpp"

#include <complex>
#include <limits>
#include <numeric>

namespace vexlar::runtime::test {
namespace {

// Exercises the runtime's array storage through its entry points: several handles sharing one
// storage, separation on write, taking an array's block out and turning a block into an array. The
// fixture's helpers build a small double array, add a second handle to its storage and take out a
// block together with the deleter that frees it. The tests compare contents, block addresses and
// the live counts of arrays, storages and blocks, because contents alone cannot tell a shared
// block from a copied one. Some tests arm the next call of an entry with vxrt_fail_next, and that
// one call uses the arming up.
class RuntimeStorageTest : public RuntimeTest {
protected:
    // A double array 2 by 3 holding 0 to 5.
    ArrayImpl* filled() {
        ArrayImpl* array = make(code(ArrayTypeCode::Double), {2, 3});
        for (std::size_t i = 0; i < 6; ++i) {
            write<double>(array, i, static_cast<double>(i));
        }
        return array;
    }

    // A second handle that shares the storage (the caller is not the sole holder).
    ArrayImpl* share(ArrayImpl* array) {
        ArrayImpl* other = nullptr;
        // Passing false for the sole-holder flag makes the entry answer true and return a new
        // handle. No elements are copied yet.
        EXPECT_TRUE(rt.unshareArray(array, false, &other));
        return keep(other);
    }

    // Returns a snapshot, so later writes to the array do not change it. The raw bytes are read as
    // doubles, so the array must have double elements.
    std::vector<double> elements(ArrayImpl* array) {
        std::size_t n = rt.queryElementCount(array);
        std::vector<double> values(n);
        std::memcpy(values.data(), at(array), n * sizeof(double));
        return values;
    }

    // Whoever receives this owns the block and must either call the deleter on it or pass both on
    // to an adoption.
    struct Taken {
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
    };
    // With soleHolder true and an unshared storage the array is emptied, otherwise the block is a
    // copy and the array keeps its elements. A failing status is recorded but does not stop the
    // test.
    Taken take(ArrayImpl* array, bool soleHolder) {
        Taken taken;
        EXPECT_EQ(rt.takeBuffer(array, soleHolder, &taken.block, &taken.deleter), 0);
        return taken;
    }
};

const std::vector<double> kFilled = {0, 1, 2, 3, 4, 5};

TEST_F(RuntimeStorageTest, SoleHolderOfUnsharedStorageKeepsItsHandle) {
    ArrayImpl* array = filled();
    unsigned char* before = at(array);
    // Starts as a non-null address that is never dereferenced, so the null check below proves that
    // the entry wrote to the output.
    ArrayImpl* other = reinterpret_cast<ArrayImpl*>(&before);
    EXPECT_FALSE(rt.unshareArray(array, true, &other));
    EXPECT_EQ(other, nullptr);
    // The same address shows that the elements were neither copied nor moved.
    EXPECT_EQ(at(array, false, true), before);
    EXPECT_EQ(vxrt_live_storages(), 1);
}

TEST_F(RuntimeStorageTest, SharedHandleGetsNewHandleAndCopyOnFirstWrite) {
    ArrayImpl* array = filled();
    ArrayImpl* copy = share(array);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, array);
    EXPECT_EQ(dimsOf(copy), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(typeOf(copy), 3);
    // Shared until written: reading neither copies nor separates.
    EXPECT_EQ(vxrt_live_storages(), 1);
    EXPECT_EQ(at(copy), at(array));

    // The write separates the copy first and only then changes element 4, so the storage count
    // goes from 1 to 2 and the original still reads 4 there.
    write<double>(copy, 4, 40.0);
    EXPECT_EQ(vxrt_live_storages(), 2);
    EXPECT_EQ(elements(array), kFilled);
    EXPECT_EQ(elements(copy), (std::vector<double>{0, 1, 2, 3, 40, 5}));

    // Both own their storage now: further writes copy nothing.
    ArrayImpl* out = nullptr;
    EXPECT_FALSE(rt.unshareArray(copy, true, &out));
    // The copy has left the old storage, so the original is its only holder and this write needs
    // no new one.
    write<double>(array, 0, -1.0);
    EXPECT_EQ(vxrt_live_storages(), 2);
    EXPECT_EQ(elements(copy)[0], 0.0);
}

TEST_F(RuntimeStorageTest, SoleHolderOfSharedStorageGetsItsOwnCopy) {
    ArrayImpl* array = filled();
    ArrayImpl* copy = share(array);
    ArrayImpl* out = nullptr;
    // The flag speaks of the handle, not of the storage. The handle is kept and the output stays
    // null, but the shared storage is separated at once, before any write.
    EXPECT_FALSE(rt.unshareArray(array, true, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vxrt_live_storages(), 2);
    write<double>(array, 1, 10.0);
    EXPECT_EQ(elements(copy), kFilled);
    EXPECT_EQ(elements(array)[1], 10.0);
}

TEST_F(RuntimeStorageTest, ArmedUnshareAnswerOverridesTheHolderFlag) {
    ArrayImpl* array = filled();
    ArrayImpl* out = nullptr;
    // 55 selects the unshareArray entry. The value 1 forces the answer true, so a new handle
    // appears although the flag says sole holder.
    vxrt_fail_next(55, 1);
    ASSERT_TRUE(rt.unshareArray(array, true, &out));
    ASSERT_NE(out, nullptr);
    keep(out);
    EXPECT_EQ(elements(out), kFilled);
    // The forced answer still shares: there are two handles on one storage until the next call
    // separates them.
    EXPECT_EQ(vxrt_live_storages(), 1);
    ArrayImpl* again = nullptr;
    EXPECT_FALSE(rt.unshareArray(out, true, &again));  // disarmed: the usual answer
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(vxrt_live_storages(), 2);

    // The value 2 forces the opposite answer, false, although the flag says the handle is shared.
    vxrt_fail_next(55, 2);
    ArrayImpl* none = reinterpret_cast<ArrayImpl*>(&none);
    EXPECT_FALSE(rt.unshareArray(array, false, &none));
    EXPECT_EQ(none, nullptr);
    // Only array and out are alive, so the forced false made no third handle.
    EXPECT_EQ(vxrt_live_arrays(), 2);
    EXPECT_EQ(vxrt_live_storages(), 2);
    EXPECT_TRUE(rt.unshareArray(array, false, &none));
    keep(none);
}

TEST_F(RuntimeStorageTest, TakeBufferHandsOverTheBlockOfASoleHolder) {
    ArrayImpl* array = filled();
    unsigned char* storage = at(array);
    Taken taken = take(array, true);
    EXPECT_EQ(taken.block, storage);
    EXPECT_EQ(std::memcmp(taken.block, kFilled.data(), 6 * sizeof(double)), 0);
    // The array is left empty and no longer holds the block.
    EXPECT_EQ(rt.queryElementCount(array), 0u);
    EXPECT_EQ(dimsOf(array), (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(vxrt_live_storages(), 0);
    // The block outlives its storage: no storage is left, but the block stays alive until the
    // caller runs the deleter.
    EXPECT_EQ(vxrt_live_blocks(), 1);
    taken.deleter(taken.block);
    EXPECT_EQ(vxrt_live_blocks(), 0);
}

TEST_F(RuntimeStorageTest, TakeBufferCopiesWhenHandleOrStorageIsShared) {
    ArrayImpl* array = filled();
    ArrayImpl* copy = share(array);
    struct Case {
        ArrayImpl* array;
        // Either kind of sharing forces a copy: the first case has a shared handle, the other two
        // a shared storage.
        bool soleHolder;
    } cases[] = {{array, false}, {array, true}, {copy, true}};
    for (const Case& c : cases) {
        Taken taken = take(c.array, c.soleHolder);
        ASSERT_NE(taken.block, nullptr);
        EXPECT_NE(taken.block, at(c.array));
        EXPECT_EQ(std::memcmp(taken.block, kFilled.data(), 6 * sizeof(double)), 0);
        EXPECT_EQ(elements(c.array), kFilled);
        taken.deleter(taken.block);
    }
    // Taking copies did not separate the two handles.
    EXPECT_EQ(vxrt_live_storages(), 1);
}

TEST_F(RuntimeStorageTest, TakeBufferOfAnEmptyArrayGivesAFreeableBlock) {
    ArrayImpl* empty = keep(rt.newEmptyArray());
    for (bool sole : {true, false}) {
        Taken taken = take(empty, sole);
        // Even with no elements the block is not null, so callers can run the deleter without a
        // special case.
        ASSERT_NE(taken.block, nullptr);
        taken.deleter(taken.block);
    }
}

TEST_F(RuntimeStorageTest, AdoptedBlockBecomesTheStorageWithoutCopy) {
    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, code(ArrayTypeCode::Int16), 6), 0);
    ASSERT_NE(block, nullptr);
    const int16_t values[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(block, values, sizeof values);
    const std::size_t dims[] = {3, 2};
    // With layout 0 both entries must behave alike. One block goes through both passes, out of the
    // first array and into the second.
    for (bool withLayout : {false, true}) {
        ArrayImpl* array = nullptr;
        int status = withLayout
                         ? rt.adoptBufferWithLayout(factory, 7, dims, 2, block, deleter, &array, 0)
                         : rt.adoptBuffer(factory, 7, dims, 2, block, deleter, &array);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(at(array), block);
        EXPECT_EQ(dimsOf(array), (std::vector<std::size_t>{3, 2}));
        EXPECT_EQ(read<int16_t>(array, 5), 6);
        // Hand the same block on to the next adoption.
        Taken taken = take(array, true);
        EXPECT_EQ(taken.block, block);
        // The array gave up its block just before, so destroying it leaves the block usable for
        // the next pass.
        rt.destroyArray(array);
    }
    deleter(block);
    EXPECT_EQ(vxrt_live_blocks(), 0);
}

TEST_F(RuntimeStorageTest, ForeignBlockIsFreedThroughItsOwnFunctionOnce) {
    ForeignBlocks::freed = 0;
    const std::size_t dims[] = {2, 2};
    ArrayImpl* array = nullptr;
    ASSERT_EQ(rt.adoptBuffer(factory, 9, dims, 2, ForeignBlocks::make(16), &ForeignBlocks::release,
                             &array),
              0);
    // This counter covers the runtime's own blocks, so a foreign one does not show in it.
    EXPECT_EQ(vxrt_live_blocks(), 0);
    ArrayImpl* copy = share(array);
    rt.destroyArray(array);
    // The copy still holds the storage, so the block may be freed only when that last handle goes.
    EXPECT_EQ(ForeignBlocks::freed, 0);
    drop(copy);
    EXPECT_EQ(ForeignBlocks::freed, 1);
}

TEST_F(RuntimeStorageTest, FailedAdoptionFreesTheBlock) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* name;
        int32_t type;
        std::vector<std::size_t> dims;
        int32_t layout;
        bool runtimeBlock;  // a block of 4 doubles from entry 13, else foreign
        // 0 leaves the call to its own checks; any other value is the status the armed call
        // returns.
        int failNext;
        int status;
    } cases[] = {
        {"invalid type", 2, {2, 2}, 0, false, 0, 8},
        {"invalid layout", 3, {2, 2}, 2, false, 0, 23},
        {"negative layout", 3, {2, 2}, -1, true, 0, 23},
        {"count overflow", 3, {max, 3}, 0, false, 0, 26},
        {"block too small", 3, {2, 3}, 0, true, 0, 23},
        {"block too small, row-major", 3, {3, 2}, 1, true, 0, 23},
        {"armed failure", 3, {2, 2}, 0, false, 19, 19},
        {"armed failure, runtime block", 3, {2, 2}, 1, true, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withLayout : {false, true}) {
            // The plain entry takes no layout argument, so rows with another layout run only
            // through the second entry.
            if (!withLayout && c.layout != 0) {
                continue;
            }
            ForeignBlocks::freed = 0;
            void* block = nullptr;
            BufferDeleterFn deleter = &ForeignBlocks::release;
            if (c.runtimeBlock) {
                ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 3, 4), 0);
            } else {
                // 32 bytes hold the 4 doubles of a 2 by 2 array.
                block = ForeignBlocks::make(32);
            }
            // Arming goes by entry number, so this must name the entry called below.
            RuntimeEntry number = withLayout ? RuntimeEntry::AdoptBufferWithLayout : RuntimeEntry::AdoptBuffer;
            vxrt_fail_next(static_cast<int>(number), c.failNext);
            ArrayImpl* array = reinterpret_cast<ArrayImpl*>(&block);
            int status = withLayout ? rt.adoptBufferWithLayout(factory, c.type, c.dims.data(),
                                                               c.dims.size(), block, deleter,
                                                               &array, c.layout)
                                    : rt.adoptBuffer(factory, c.type, c.dims.data(), c.dims.size(),
                                                     block, deleter, &array);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(array, nullptr);
            // A failed adoption still consumes the block, so the caller must not free it again. A
            // runtime block has its own deleter, which leaves this counter at 0; the live count
            // below covers it.
            EXPECT_EQ(ForeignBlocks::freed, c.runtimeBlock ? 0 : 1);
            EXPECT_EQ(vxrt_live_blocks(), 0);
        }
    }
}

TEST_F(RuntimeStorageTest, RowMajorBlockIsReorderedToColumnMajor) {
    // Element (i, j, k) of a 2 by 3 by 2 block holds 100 i + 10 j + k; the
    // block lists k fastest. Column-major lists i fastest, then j, then k.
    const std::size_t dims[] = {2, 3, 2};
    std::vector<int32_t> rowMajor;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k) rowMajor.push_back(100 * i + 10 * j + k);
    // Element (1, 2, 0) has offset 1 + 2 * 2 + 0 * 6 = 5, where 120 stands.
    const std::vector<int32_t> columnMajor = {0, 100, 10, 110, 20, 120, 1, 101, 11, 111, 21, 121};

    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 9, 12), 0);
    std::memcpy(block, rowMajor.data(), 12 * sizeof(int32_t));
    ArrayImpl* array = nullptr;
    // The final argument 1 declares the block row-major.
    ASSERT_EQ(rt.adoptBufferWithLayout(factory, 9, dims, 3, block, deleter, &array, 1), 0);
    keep(array);
    EXPECT_EQ(dimsOf(array), (std::vector<std::size_t>{2, 3, 2}));
    std::vector<int32_t> stored(12);
    std::memcpy(stored.data(), at(array), 12 * sizeof(int32_t));
    EXPECT_EQ(stored, columnMajor);
    EXPECT_EQ(vxrt_live_blocks(), 1);  // the row-major block was freed
}

TEST_F(RuntimeStorageTest, RowMajorComplexAndVectorBlocks) {
    // [[1+1i, 2+2i, 3+3i], [4+4i, 5+5i, 6+6i]] row-major -> 1 4 2 5 3 6.
    using Z = std::complex<double>;
    const Z rowMajor[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    const Z columnMajor[] = {{1, 1}, {4, 4}, {2, 2}, {5, 5}, {3, 3}, {6, 6}};
    struct Case {
        std::vector<std::size_t> dims;
        const Z* expected;
    } cases[] = {{{2, 3}, columnMajor}, {{1, 6}, rowMajor}, {{6, 1, 1}, rowMajor}};
    // In the last two shapes only one dimension exceeds 1, so both orders coincide and the
    // elements stay in place.
    for (const Case& c : cases) {
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
        ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 13, 6), 0);
        std::memcpy(block, rowMajor, sizeof rowMajor);
        ArrayImpl* array = nullptr;
        ASSERT_EQ(rt.adoptBufferWithLayout(factory, 13, c.dims.data(), c.dims.size(), block,
                                           deleter, &array, 1),
                  0);
        keep(array);
        EXPECT_EQ(std::memcmp(at(array), c.expected, sizeof rowMajor), 0);
    }
}

TEST_F(RuntimeStorageTest, RowMajorReorderMatchesTheOffsetFormulas) {
    // Every element must land where the column-major offset formula puts
    // the index whose row-major offset is the element's value.
    const std::vector<std::vector<std::size_t>> cases = {
        {2, 3, 4, 5}, {1, 4, 1, 3}, {5, 1}, {3, 3, 3}, {2, 1, 2, 1, 2}};
    for (const auto& dims : cases) {
        std::size_t count = 1;
        for (std::size_t d : dims) count *= d;
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
        ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 12, count), 0);
        for (std::size_t k = 0; k < count; ++k) {
            // Each element stores its own row-major offset, so a stored value tells where it came
            // from.
            static_cast<uint64_t*>(block)[k] = k;
        }
        ArrayImpl* array = nullptr;
        ASSERT_EQ(rt.adoptBufferWithLayout(factory, 12, dims.data(), dims.size(), block, deleter,
                                           &array, 1),
                  0);
        keep(array);
        const auto* stored = reinterpret_cast<const uint64_t*>(at(array));
        std::vector<std::size_t> index(dims.size(), 0);
        for (std::size_t n = 0; n < count; ++n) {
            std::size_t rowOffset = 0;
            std::size_t columnOffset = 0;
            // The stride is multiplied by dims[k] before k advances. For dims {2, 3, 4, 5}, index
            // (1, 0, 2, 0) gives 1 + 2 * 6 = 13.
            for (std::size_t k = 0, stride = 1; k < dims.size(); stride *= dims[k], ++k) {
                columnOffset += index[k] * stride;
            }
            // The condition already decrements k, so body and stride update use the same
            // dimension. The index above gives 1 * 60 + 2 * 5 = 70, so stored[13] must be 70.
            for (std::size_t k = dims.size(), stride = 1; k-- > 0; stride *= dims[k]) {
                rowOffset += index[k] * stride;
            }
            ASSERT_EQ(stored[columnOffset], rowOffset);
            // Counts like an odometer with the first index fastest: an index that reaches its
            // dimension returns to 0 and carries into the next, and the loop stops at the first
            // one that does not.
            for (std::size_t k = 0; k < dims.size() && ++index[k] == dims[k]; ++k) {
                index[k] = 0;
            }
        }
    }
}

TEST_F(RuntimeStorageTest, EmptyAdoptionsFreeOrAcceptTheBlock) {
    const std::size_t dims[] = {0, 4};
    ForeignBlocks::freed = 0;
    ArrayImpl* array = nullptr;
    ASSERT_EQ(rt.adoptBuffer(factory, 3, dims, 2, ForeignBlocks::make(1), &ForeignBlocks::release,
                             &array),
              0);
    keep(array);
    // The block is freed during the adoption, while the array is still alive, since 0 * 4 elements
    // need no storage.
    EXPECT_EQ(ForeignBlocks::freed, 1);
    EXPECT_EQ(rt.queryElementCount(array), 0u);
    // Without elements a null block and a null deleter are accepted.
    ASSERT_EQ(rt.adoptBuffer(factory, 3, dims, 2, nullptr, nullptr, &array), 0);
    keep(array);
    // A null block cannot hold elements.
    const std::size_t two[] = {2, 1};
    // Two elements need a block, so this is refused with status 20 and there is no handle to keep.
    EXPECT_EQ(rt.adoptBuffer(factory, 3, two, 2, nullptr, nullptr, &array), 20);
}

}  // namespace
}  // namespace vexlar::runtime::test
