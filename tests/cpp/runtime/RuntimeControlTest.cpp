// The test controls themselves: armed failures, absent entries, counts,
// live-object counters, and the end of the process on a double destroy.
#include "tests/cpp/support/RuntimeEntryTestSupport.hpp"

#include <atomic>
#include <thread>

namespace vexlar::runtime::test {
namespace {

// Exercises the controls that other runtime tests rely on: arming a failure, hiding an entry,
// counting lookups and calls, and counting live objects. The status, count and thread tests drive
// the entries through `rt` and then compare what the controls report. The death tests misuse
// handles and blocks and expect the process to end with a message that names the mistake.
// vxrt_reset clears the counts and brings hidden entries back, so where a test calls it decides
// which lookups and calls it sees.
class RuntimeControlTest : public RuntimeTest {};

// One closure per entry makes a complete call and returns only the status of the entry under test.
// The loop below arms each status, expects the next call to return it unchanged and the call after
// that to succeed, which shows that an armed failure is used up by one call.
TEST_F(RuntimeControlTest, ArmedFailureIsReturnedOnceByEveryStatusEntry) {
    ArrayImpl* array = make(code(ArrayTypeCode::ComplexDouble), {2, 2});
    const std::size_t dims[] = {2, 2};
    const double value = 1;
    // Each call succeeds when nothing is armed and releases what it made.
    struct Case {
        RuntimeEntry entry;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {RuntimeEntry::NewArray,
         [&] {
             // Starts null, so the destroy below has nothing to do when the armed failure made no
             // array.
             ArrayImpl* made = nullptr;
             int status = rt.newArray(factory, 3, dims, 2, &made);
             rt.destroyArray(made);
             return status;
         }},
        {RuntimeEntry::NewScalar,
         [&] {
             ArrayImpl* made = nullptr;
             int status = rt.newScalar(factory, 3, &value, &made);
             rt.destroyArray(made);
             return status;
         }},
        {RuntimeEntry::NewBuffer,
         [&] {
             void* block = nullptr;
             BufferDeleterFn deleter = nullptr;
             int status = rt.newBuffer(factory, &block, &deleter, 3, 4);
             // A failed call hands out no deleter, and calling through a null function pointer
             // would crash.
             if (deleter != nullptr) deleter(block);
             return status;
         }},
        {RuntimeEntry::NewFactory,
         [&] {
             ArrayFactoryImpl* made = nullptr;
             int status = rt.newFactory(&made);
             rt.destroyFactory(made);
             return status;
         }},
        {RuntimeEntry::QueryType,
         [&] {
             int32_t type = 0;
             return rt.queryType(array, &type);
         }},
        {RuntimeEntry::ElementReference,
         [&] {
             ReferenceImpl* ref = nullptr;
             int status = rt.elementReference(array, 1, &ref);
             rt.destroyReference(ref);
             return status;
         }},
        {RuntimeEntry::CheckConvertible,
         [&] {
             bool ok = false;
             return rt.checkConvertible(3, 3, &ok);
         }},
        {RuntimeEntry::TakeBuffer,
         [&] {
             void* block = nullptr;
             BufferDeleterFn deleter = nullptr;
             // All rounds of this case, and the cases below that refer to element 0, use the same
             // array. Taking the buffer with false must therefore leave the array with its
             // elements.
             int status = rt.takeBuffer(array, false, &block, &deleter);
             if (deleter != nullptr) deleter(block);
             return status;
         }},
        {RuntimeEntry::ReferenceElementPtr,
         [&] {
             ReferenceImpl* ref = nullptr;
             // This status is not looked at, but a failure here would still show: with a null
             // reference the entry under test returns 20 instead of the expected value.
             rt.elementReference(array, 0, &ref);
             void* element = nullptr;
             std::size_t word = 0;
             int status = rt.referenceElementPtr(ref, &element, &word);
             rt.destroyReference(ref);
             return status;
         }},
        {RuntimeEntry::SetComplexValue,
         [&] {
             ReferenceImpl* ref = nullptr;
             rt.elementReference(array, 0, &ref);
             // 13 has to match the ComplexDouble type of the array; another code would be refused
             // with 8 even when nothing is armed.
             int status = rt.setComplexValue(ref, 13, &value, &value);
             rt.destroyReference(ref);
             return status;
         }},
        {RuntimeEntry::AdoptBuffer,
         [&] {
             ArrayImpl* made = nullptr;
             // Each call hands over a new block of 32 bytes, the size of 2 * 2 doubles.
             int status = rt.adoptBuffer(factory, 3, dims, 2, ForeignBlocks::make(32),
                                         &ForeignBlocks::release, &made);
             rt.destroyArray(made);
             return status;
         }},
        {RuntimeEntry::AdoptBufferWithLayout,
         [&] {
             ArrayImpl* made = nullptr;
             int status = rt.adoptBufferWithLayout(factory, 3, dims, 2, ForeignBlocks::make(32),
                                                   &ForeignBlocks::release, &made, 1);
             rt.destroyArray(made);
             return status;
         }},
    };
    // Each closure runs twelve times: once unarmed, twice for each of the five statuses, and once
    // after disarming. It must therefore leave nothing behind that changes the next run.
    for (const Case& c : cases) {
        const int number = static_cast<int>(c.entry);
        SCOPED_TRACE(number);
        EXPECT_EQ(c.call(), 0);
        // -1 shows that a status is passed through as it is, not only when it is positive.
        for (int armed : {1, 9, 22, 29, -1}) {
            vxrt_fail_next(number, armed);
            EXPECT_EQ(c.call(), armed);
            EXPECT_EQ(c.call(), 0);
        }
        vxrt_fail_next(number, 9);
        vxrt_fail_next(number, 0);  // disarmed again
        EXPECT_EQ(c.call(), 0);
    }
}

TEST_F(RuntimeControlTest, AbsentEntriesAreNullUntilPresentAgain) {
    for (RuntimeEntry e : {RuntimeEntry::AdoptBufferWithLayout, RuntimeEntry::IteratorBeginV2,
                           RuntimeEntry::DestroyArray}) {
        const int number = static_cast<int>(e);
        void* present = get_function_ptr(number);
        vxrt_set_entry_present(number, 0);
        EXPECT_EQ(get_function_ptr(number), nullptr);
        EXPECT_EQ(get_function_ptr(number), nullptr);
        vxrt_set_entry_present(number, 1);
        EXPECT_EQ(get_function_ptr(number), present);
        // The four lookups are the one that saved the address, the two that gave null and the one
        // that found the entry again, so lookups of an absent entry count too.
        EXPECT_EQ(vxrt_lookup_count(number), 4u);
        // Hidden once more and left so; bringing entries back is up to the reset after the loop.
        vxrt_set_entry_present(number, 0);
    }
    vxrt_reset();
    EXPECT_NE(get_function_ptr(110), nullptr);
    // Only the lookup on the line above is counted, since the reset started the counts again from
    // 0.
    EXPECT_EQ(vxrt_lookup_count(110), 1u);
    // Numbers without an entry can be switched without effect.
    vxrt_set_entry_present(2, 1);
    vxrt_set_entry_present(-5, 0);
    EXPECT_EQ(get_function_ptr(2), nullptr);
    EXPECT_EQ(vxrt_lookup_count(-5), 0u);
}

// The first reset drops what the fixture did, so the counts are exactly those of the calls below.
// 52 is the element count query, called three times, and 57 is not called at all.
TEST_F(RuntimeControlTest, CallsAreCountedPerEntry) {
    vxrt_reset();
    ArrayImpl* array = make(3, {2, 2});
    for (int i = 0; i < 3; ++i) {
        rt.queryElementCount(array);
    }
    // The inner call runs first, so the iterator lives only within this statement.
    rt.destroyIterator(rt.iteratorBeginV2(array, false));
    EXPECT_EQ(vxrt_call_count(1), 1u);
    EXPECT_EQ(vxrt_call_count(52), 3u);
    EXPECT_EQ(vxrt_call_count(114), 1u);
    EXPECT_EQ(vxrt_call_count(64), 1u);
    EXPECT_EQ(vxrt_call_count(57), 0u);
    EXPECT_EQ(vxrt_lookup_count(52), 0u);  // the fixture looked entries up before the reset
    vxrt_reset();
    EXPECT_EQ(vxrt_call_count(52), 0u);
}

// One object of each kind is made and counted, then released step by step. The second factory is
// the fixture's companion, which is why two are live at first and one remains.
TEST_F(RuntimeControlTest, LiveCountersFollowEveryKind) {
    ArrayImpl* array = make(3, {2, 2});
    ArrayFactoryImpl* second = nullptr;
    ASSERT_EQ(rt.newFactory(&second), 0);
    IteratorImpl* it = rt.iteratorBegin(array, false);
    ReferenceImpl* ref = nullptr;
    rt.iteratorReference(it, &ref);
    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    ASSERT_EQ(rt.newBuffer(second, &block, &deleter, 3, 8), 0);
    EXPECT_EQ(vxrt_live_arrays(), 1);
    EXPECT_EQ(vxrt_live_factories(), 2);
    EXPECT_EQ(vxrt_live_iterators(), 1);
    EXPECT_EQ(vxrt_live_references(), 1);
    EXPECT_EQ(vxrt_live_blocks(), 2);  // the array's and the caller's
    EXPECT_EQ(vxrt_live_storages(), 1);
    // Objects outlive the factory that made them.
    rt.destroyFactory(second);
    deleter(block);
    rt.destroyReference(ref);
    rt.destroyIterator(it);
    EXPECT_EQ(vxrt_live_factories(), 1);
    EXPECT_EQ(vxrt_live_blocks(), 1);
}

TEST_F(RuntimeControlTest, ThreadsSharingStorageKeepCountsAndElementsApart) {
    // Each thread writes its own copies of one shared array; the pools and
    // the storage counts are shared by all of them.
    ArrayImpl* shared = make(code(ArrayTypeCode::Int64), {4, 4});
    std::vector<std::thread> threads;
    std::atomic<int> wrongValues{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; everything
        // else is shared by reference and must outlive the join below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                ArrayImpl* mine = nullptr;
                // With false the new handle shares the storage of `shared`, so each round starts
                // from shared elements.
                if (!rt.unshareArray(shared, false, &mine)) {
                    ++wrongValues;
                    return;
                }
                // Asking for a writable position gives `mine` its own storage; the write below
                // would otherwise land in the shared array.
                IteratorImpl* it = rt.iteratorBeginV2(mine, true);
                void* element = nullptr;
                rt.iteratorElementPtr(it, &element);
                // The values 1 to 4 differ from the zeroed original, so a write that reached the
                // shared array is noticed. round % 16 visits all 4 * 4 elements.
                static_cast<int64_t*>(element)[round % 16] = t + 1;
                rt.destroyIterator(it);
                IteratorImpl* reader = rt.iteratorBegin(shared, false);
                rt.iteratorElementPtr(reader, &element);
                // The comparison adds 1 for a wrong element and 0 otherwise.
                wrongValues += static_cast<int64_t*>(element)[round % 16] != 0;
                rt.destroyIterator(reader);
                rt.destroyArray(mine);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongValues.load(), 0);
    // Checked after the join, when each thread has destroyed its handles: only the shared array
    // and its storage remain.
    EXPECT_EQ(vxrt_live_arrays(), 1);
    EXPECT_EQ(vxrt_live_storages(), 1);
    EXPECT_EQ(vxrt_live_iterators(), 0);
}

using RuntimeDeathTest = RuntimeControlTest;

// EXPECT_DEATH runs its statement in a child process, so the parent keeps its objects and goes on
// using them. In the threadsafe style the child runs the test again from the start up to that
// statement.
TEST_F(RuntimeDeathTest, DoubleDestroysAndForeignHandlesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ArrayImpl* array = make(3, {2, 2});
    ArrayImpl* gone = nullptr;
    ASSERT_EQ(rt.newArray(factory, 3, std::vector<std::size_t>{1, 1}.data(), 2, &gone), 0);
    rt.destroyArray(gone);
    EXPECT_DEATH(rt.destroyArray(gone), "vexlar runtime: destroying an array: not a live array");
    EXPECT_DEATH(rt.queryElementCount(gone), "not a live array");
    // Foreign memory, and a live object of another kind.
    alignas(16) static unsigned char foreign[128] = {};
    // Points to the middle of the zeroed bytes, so there are 64 bytes of the same array on either
    // side of the false handle.
    void* notAnObject = foreign + 64;
    EXPECT_DEATH(rt.destroyIterator(static_cast<IteratorImpl*>(notAnObject)), "not a live iterator");
    EXPECT_DEATH(rt.destroyReference(static_cast<ReferenceImpl*>(notAnObject)),
                 "not a live element reference");
    // The array is live but of another kind, so being live is not enough: the kind of the handle
    // is checked too.
    EXPECT_DEATH(rt.destroyFactory(reinterpret_cast<ArrayFactoryImpl*>(array)), "not a live factory");
    EXPECT_DEATH(rt.queryElementCount(reinterpret_cast<ArrayImpl*>(factory)), "not a live array");

    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 3, 4), 0);
    deleter(block);
    EXPECT_DEATH(deleter(block), "free of a block that is not a live runtime block");
    EXPECT_DEATH(deleter(vxrt_array_data(array)), "free of a block that an array still holds");

    // The array is dropped only in the child. In the parent it stays live, so the iterator can be
    // destroyed normally at the end.
    IteratorImpl* orphan = rt.iteratorBegin(array, false);
    EXPECT_DEATH(
        {
            drop(array);
            void* element = nullptr;
            rt.iteratorElementPtr(orphan, &element);
        },
        "the array of the position was destroyed");
    rt.destroyIterator(orphan);
}

TEST_F(RuntimeDeathTest, DestroyedHandlesAreCaughtAfterLaterObjectsToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ArrayImpl* array = make(3, {2, 2});
    IteratorImpl* gone = rt.iteratorBegin(array, false);
    rt.destroyIterator(gone);
    // Slots are not reused at once, so the stale handle stays recognisable.
    std::vector<IteratorImpl*> later;
    // Forty iterators are made after the stale one; half stay live and half are destroyed at once,
    // so both ways of using slots follow the first destroy.
    for (int i = 0; i < 20; ++i) {
        later.push_back(rt.iteratorBegin(array, false));
        rt.destroyIterator(rt.iteratorEnd(array, false));
    }
    EXPECT_DEATH(rt.destroyIterator(gone), "destroying an iterator: not a live iterator");
    for (IteratorImpl* it : later) {
        EXPECT_NE(it, gone);
        rt.destroyIterator(it);
    }
}

TEST_F(RuntimeDeathTest, AdoptingABlockTwiceEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    ASSERT_EQ(rt.newBuffer(factory, &block, &deleter, 3, 4), 0);
    const std::size_t dims[] = {2, 2};
    ArrayImpl* array = nullptr;
    ASSERT_EQ(rt.adoptBuffer(factory, 3, dims, 2, block, deleter, &array), 0);
    keep(array);
    // The first adoption made the array the owner of the block; a second owner would free it
    // twice. The child writes to its own copy of `array`, so the kept handle is not touched.
    EXPECT_DEATH(rt.adoptBuffer(factory, 3, dims, 2, block, deleter, &array),
                 "a block that an array holds was handed over again");
}

}  // namespace
}  // namespace vexlar::runtime::test
