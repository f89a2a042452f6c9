// Scenarios that need the entry caches of the client empty: each runs in a
// new process of its own (VEXLAR_IN_FRESH_PROCESS, death tests).
#include <functional>

#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

impl::ArrayImpl* makeRaw(int code, std::vector<std::size_t> dims) {
    return static_cast<impl::ArrayImpl*>(vxrt_make_array(code, dims.data(), dims.size()));
}

class FreshProcess : public RuntimeTest {};

struct RequiredEntryCase {
    int entry;
    const char* operation;
    std::function<void()> action;  // builds what it needs and drops it again
};

// A missing required entry fails every call of the operation (the runtime is
// asked each time) and is found, then kept, once it appears.
TEST_F(FreshProcess, MissingRequiredEntryFailsEveryCallUntilItAppears) {
    const RequiredEntryCase cases[] = {
        {14, "ArrayFactory()", [] { ArrayFactory factory; }},
        {13, "makeBuffer", [] { ArrayFactory().makeBuffer<int8_t>(3); }},
        {3, "makeScalar", [] { ArrayFactory().makeScalar<uint32_t>(7); }},
        {1, "makeArrayWithDims", [] { ArrayFactory().makeArrayWithDims<std::complex<int8_t>>({2, 1}); }},
        {53, "fetchArrayType", [] { Array(makeRaw(5, {1, 1})).fetchArrayType(); }},
        {59, "narrowing", [] { TypedArray<int8_t> narrowed(Array(makeRaw(5, {1, 1}))); }},
        {60, "releaseBuffer", [] { TypedArray<int8_t>(makeRaw(5, {2, 1})).releaseBuffer(); }},
        {56, "elementRef", [] { TypedArray<std::complex<double>>(makeRaw(13, {1, 1})).elementRef(0); }},
        {96, "complex assignment",
         [] { TypedArray<std::complex<double>>(makeRaw(13, {1, 1})).elementRef(0) = {1.0, 2.0}; }},
    };
    for (const RequiredEntryCase& c : cases) {
        SCOPED_TRACE(c.operation);
        VEXLAR_IN_FRESH_PROCESS({
            vxrt_set_entry_present(c.entry, 0);
            EXPECT_ARRAY_EXCEPTION(c.action(), 22, "This feature requires Era1");
            EXPECT_ARRAY_EXCEPTION(c.action(), 22, "This feature requires Era1");
            EXPECT_EQ(vxrt_lookup_count(c.entry), 2u);
            vxrt_set_entry_present(c.entry, 1);
            EXPECT_NO_THROW(c.action());
            EXPECT_NO_THROW(c.action());
            EXPECT_EQ(vxrt_lookup_count(c.entry), 3u);
        });
    }
}

TEST_F(FreshProcess, WithoutLayoutAwareAdoptColumnMajorFallsBackAndIsAskedOnce) {
    VEXLAR_IN_FRESH_PROCESS({
        vxrt_set_entry_present(110, 0);
        ArrayFactory factory;
        TypedArray<double> first = makeSampleArray<double>(factory, {2, 2});
        TypedArray<int8_t> other = makeSampleArray<int8_t>(factory, {1, 2});  // its own lookup
        TypedArray<double> second = makeSampleArray<double>(factory, {4, 1});
        EXPECT_EQ(vxrt_lookup_count(110), 2u);  // once per element type
        EXPECT_EQ(vxrt_call_count(11), 3u);
        EXPECT_EQ(second.fetchDimensions(), (std::vector<std::size_t>{4, 1}));
        EXPECT_EQ(static_cast<const double*>(vxrt_array_data(first.getImpl()))[3], 4.0);
    });
}

TEST_F(FreshProcess, WithoutLayoutAwareAdoptRowMajorFailsAndFreesTheBlockOnce) {
    VEXLAR_IN_FRESH_PROCESS({
        vxrt_set_entry_present(110, 0);
        ArrayFactory factory;
        ElementBuffer<float> buffer = factory.makeBuffer<float>(4);
        EXPECT_ARRAY_EXCEPTION(factory.makeArrayFromBuffer<float>({2, 2}, std::move(buffer), BufferLayout::RowMajor),
                               22, "Row-major buffers require era3");
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(vxrt_live_blocks(), 0);
        EXPECT_EQ(vxrt_lookup_count(11), 0u);
        EXPECT_EQ(vxrt_call_count(11), 0u);
    });
}

TEST_F(FreshProcess, WithoutPlainAdoptTheBlockIsFreedByTheBuffer) {
    VEXLAR_IN_FRESH_PROCESS({
        vxrt_set_entry_present(110, 0);
        vxrt_set_entry_present(11, 0);
        ArrayFactory factory;
        EXPECT_ARRAY_EXCEPTION(makeSampleArray<uint64_t>(factory, {1, 3}), 22, "This feature requires Era1");
        EXPECT_EQ(vxrt_live_blocks(), 0);
    });
}

// Deleters run inside shared-pointer releases, which must not throw: without
// their destroy entry they leave the object alive, and they find the entry
// once it appears.
TEST_F(FreshProcess, DeletersLeaveTheObjectWhenTheirDestroyEntryIsMissing) {
    struct DeleterCase {
        int destroyEntry;
        const char* kind;
        std::function<int64_t()> live;
        std::function<void*()> make;           // a raw runtime object, made through the runtime directly
        std::function<void(void*)> release;    // the client's release of it
    };
    static void* arrayForChildren = nullptr;  // owns the iterator's and reference's array
    const DeleterCase cases[] = {
        {50, "array", vxrt_live_arrays, [] { return static_cast<void*>(makeRaw(3, {1, 1})); },
         [](void* p) { Array released(static_cast<impl::ArrayImpl*>(p)); }},
        {15, "factory", vxrt_live_factories,
         [] {
             impl::ArrayFactoryImpl* f = nullptr;
             reinterpret_cast<NewFactoryFn>(get_function_ptr(14))(&f);
             return static_cast<void*>(f);
         },
         [](void* p) { deleteArrayFactoryImpl(static_cast<impl::ArrayFactoryImpl*>(p)); }},
        {64, "iterator", vxrt_live_iterators,
         [] {
             return static_cast<void*>(reinterpret_cast<IteratorBeginEndFn>(get_function_ptr(57))(
                 static_cast<impl::ArrayImpl*>(arrayForChildren), false));
         },
         [](void* p) { std::shared_ptr<detail::IteratorImpl>(static_cast<detail::IteratorImpl*>(p), deleteIteratorImpl); }},
        {23, "reference", vxrt_live_references,
         [] {
             detail::ReferenceImpl* r = nullptr;
             reinterpret_cast<ElementReferenceFn>(get_function_ptr(56))(static_cast<impl::ArrayImpl*>(arrayForChildren), 0, &r);
             return static_cast<void*>(r);
         },
         [](void* p) { ComplexElementRef<std::complex<double>> released(static_cast<detail::ReferenceImpl*>(p)); }},
    };
    for (const DeleterCase& c : cases) {
        SCOPED_TRACE(c.kind);
        VEXLAR_IN_FRESH_PROCESS({
            arrayForChildren = makeRaw(13, {1, 1});
            void* object = c.make();
            ASSERT_NE(object, nullptr);
            vxrt_set_entry_present(c.destroyEntry, 0);
            c.release(object);  // the process goes on
            EXPECT_EQ(c.live() - (c.destroyEntry == 50 ? 1 : 0), 1);
            vxrt_set_entry_present(c.destroyEntry, 1);
            c.release(object);
            EXPECT_EQ(vxrt_call_count(c.destroyEntry), 1u);
            if (c.destroyEntry != 50) {
                EXPECT_EQ(c.live(), 0);
            }
            Array children(static_cast<impl::ArrayImpl*>(arrayForChildren));
        });
    }
}

// Members declared not to throw cannot report a missing first-release entry:
// the process ends, after one line on stderr naming the entry.
TEST_F(FreshProcess, NonThrowingMembersEndWithALineNamingTheMissingEntry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int entry;
        int alsoMissing;  // an optional entry whose absence selects the missing one, or 0
        std::function<void()> action;
    } cases[] = {
        {49, 0, [] { Array placeholder; }},
        {51, 0, [] { Array(makeRaw(3, {1, 1})).fetchDimensions(); }},
        {52, 0, [] { Array(makeRaw(3, {1, 1})).fetchElementCount(); }},
        {55, 0, [] { TypedArray<double>(makeRaw(3, {1, 1})).begin(); }},
        {57, 114, [] { const TypedArray<double> a(makeRaw(3, {1, 1})); a.begin(); }},
        {58, 115, [] { const TypedArray<double> a(makeRaw(3, {1, 1})); a.end(); }},
        {71, 0, [] { const TypedArray<int16_t> a(makeRaw(7, {1, 1})); a.begin(); }},
        {72, 113, [] { const TypedArray<std::complex<int16_t>> a(makeRaw(17, {1, 1})); a.begin(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        EXPECT_DEATH(
            {
                vxrt_set_entry_present(c.entry, 0);
                if (c.alsoMissing != 0) {
                    vxrt_set_entry_present(c.alsoMissing, 0);
                }
                c.action();
            },
            "vexlar: runtime entry point " + std::to_string(c.entry) +
                " failed inside a non-throwing operation: This feature requires Era1\n");
    }
    EXPECT_DEATH(
        {
            vxrt_set_entry_present(113, 0);
            const TypedArray<std::complex<float>> a(makeRaw(14, {1, 1}));
            vxrt_fail_next(94, 8);
            a.begin();
        },
        "vexlar: runtime entry point 94 failed inside a non-throwing operation: Data type mismatch.\n");
}

}  // namespace
}  // namespace vexlar::data::test
