// Element iterators over every element type, and the typed begin and end
// members with their copy-on-write.
#include <cstring>
#include <iterator>

#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

// Sums the counters of entries 0 to 255, so a test can show that a stretch of code called none of
// them without naming each one.
uint64_t totalRuntimeCalls() {
    uint64_t total = 0;
    for (int entry = 0; entry < 256; ++entry) {
        total += vxrt_call_count(entry);
    }
    return total;
}

template <typename T>
class Iterators : public RuntimeTest {};

// Every element type of the runtime, from the one list of element types.
template <typename List>
struct GTestTypes;
// Unpacks the runtime's own list into the list type GoogleTest expects. The primary template has
// no body, so passing anything but a TypeList fails to compile.
template <typename... Ts>
struct GTestTypes<vexlar::data::TypeList<Ts...>> {
    using type = ::testing::Types<Ts...>;
};
using AllElementTypes = GTestTypes<vexlar::data::ElementTypes>::type;
TYPED_TEST_SUITE(Iterators, AllElementTypes);

TYPED_TEST(Iterators, ReadOnlyWalkVisitsTheElementsInStorageOrder) {
    using T = TypeParam;
    ArrayFactory factory;
    const TypedArray<T> array = makeSampleArray<T>(factory, {2, 3});
    const auto begin = array.begin();
    const auto end = array.end();
    // The first element's address is the start of the runtime's storage, so the iterator reads in
    // place and not from a copy.
    EXPECT_EQ(&*begin, vxrt_array_data(array.getImpl()));
    int i = 0;
    for (auto it = begin; it != end; ++it, ++i) {
        EXPECT_EQ(*it, sampleValue<T>(i)) << "element " << i;
    }
    EXPECT_EQ(i, 6);
    EXPECT_EQ(end - begin, 6);
    EXPECT_EQ(std::distance(begin, end), 6);
    EXPECT_FALSE(begin + 6 != end);
    // k runs up to and including 6, the end position, which may be compared and subtracted but not
    // dereferenced. Differences are signed: k = 2 gives 2 one way and -2 the other.
    for (std::int64_t k = 0; k <= 6; ++k) {
        const auto moved = begin + k;
        EXPECT_EQ(moved - begin, k);
        EXPECT_EQ(begin - moved, -k);
        EXPECT_EQ(moved != begin, k != 0);
    }
    auto stepped = begin;
    ++stepped;
    // Measured in bytes, so one step must be exactly one element wide, for example 16 bytes for a
    // complex double.
    EXPECT_EQ(reinterpret_cast<const char*>(&*stepped) - reinterpret_cast<const char*>(&*begin),
              static_cast<std::ptrdiff_t>(sizeof(T)));
    EXPECT_FALSE(array.cbegin() != begin);
    EXPECT_FALSE(array.cend() != end);
}

TYPED_TEST(Iterators, ConstructionDestroysTheRuntimeIteratorAndCopiesCallNothing) {
    using T = TypeParam;
    ArrayFactory factory;
    const TypedArray<T> array = makeSampleArray<T>(factory, {3, 1});
    // Resetting after the array is built leaves only the calls of begin() in the counts below.
    vxrt_reset();
    auto it = array.begin();
    EXPECT_EQ(vxrt_call_count(64), 1u);
    EXPECT_EQ(vxrt_live_iterators(), 0);
    // Complex elements get their address from entry 113 in a single call. Entries 72, 94 and 23
    // belong to the route through an element reference and must stay unused while 113 is present.
    // The other types use entry 71.
    if constexpr (isComplex<T>) {
        EXPECT_EQ(vxrt_call_count(113), 1u);
        EXPECT_EQ(vxrt_call_count(72) + vxrt_call_count(94) + vxrt_call_count(23), 0u);
    } else {
        EXPECT_EQ(vxrt_call_count(71), 1u);
    }
    // Taken after construction, so the total must stand still while iterators are copied, moved,
    // advanced, assigned and subtracted.
    const uint64_t before = totalRuntimeCalls();
    {
        auto copy = it;
        auto moved = std::move(copy);
        EXPECT_FALSE(copy != moved);  // a moved-from iterator keeps its position
        auto advanced = moved + 2;
        copy = advanced;
        EXPECT_EQ(copy - it, 2);
    }
    EXPECT_EQ(totalRuntimeCalls(), before);
}

TYPED_TEST(Iterators, WritableBeginWritesThroughAnOffset) {
    using T = TypeParam;
    // The branch must be chosen at compile time: the writes below would not compile for char16_t,
    // and a skip at run time would still instantiate them.
    if constexpr (std::is_same_v<T, char16_t>) {
        GTEST_SKIP() << "char16 arrays have no writable begin";
    } else {
        ArrayFactory factory;
        TypedArray<T> array = makeSampleArray<T>(factory, {2, 2});
        for (std::int64_t k = 0; k < 4; ++k) {
            *(array.begin() + k) = sampleValue<T>(static_cast<int>(7 - k));
        }
        EXPECT_EQ(vxrt_call_count(55), 4u);  // every writable begin unshares first
        // The const reference selects the read-only begin and end. Calling them on the array
        // itself would pick the writable begin and raise the count of entry 55. A reference adds
        // no holder, so sharing does not change.
        const TypedArray<T>& reader = array;
        int k = 0;
        for (auto it = reader.begin(); it != reader.end(); ++it, ++k) {
            EXPECT_EQ(*it, sampleValue<T>(7 - k));
        }
        EXPECT_EQ(vxrt_call_count(55), 4u);  // the read-only members never do
    }
}

TYPED_TEST(Iterators, WriteThroughBeginLeavesTheOtherHolderItsElements) {
    using T = TypeParam;
    if constexpr (std::is_same_v<T, char16_t>) {
        GTEST_SKIP() << "char16 arrays have no writable begin";
    } else {
        ArrayFactory factory;
        TypedArray<T> writer = makeSampleArray<T>(factory, {1, 2});
        // A second holder of the same runtime array, which makes the next writable begin detach
        // the writer.
        const TypedArray<T> reader(writer);
        auto* shared = reader.getImpl();
        *writer.begin() = sampleValue<T>(9);
        // The writer moved to an array of its own and the reader kept the shared one, so each is
        // now a sole holder with a use count of 1.
        EXPECT_NE(writer.getImpl(), shared);
        EXPECT_EQ(reader.getImpl(), shared);
        EXPECT_EQ(writer.useCount(), 1);
        EXPECT_EQ(reader.useCount(), 1);
        EXPECT_EQ(*writer.cbegin(), sampleValue<T>(9));
        EXPECT_EQ(*reader.begin(), sampleValue<T>(0));
        // The element next to the written one keeps its value too.
        EXPECT_EQ(*(reader.begin() + 1), sampleValue<T>(1));
        auto* own = writer.getImpl();
        *writer.begin() = sampleValue<T>(4);  // sole holder: the runtime keeps the handle
        EXPECT_EQ(writer.getImpl(), own);
        EXPECT_EQ(*writer.cbegin(), sampleValue<T>(4));
    }
}

class CopyOnWrite : public RuntimeTest {};

// The runtime alone decides whether a write detaches: a new handle for a sole
// holder replaces (and destroys) the old one at once; a refusal for a shared
// holder leaves both holders on the one handle.
TEST_F(CopyOnWrite, BeginFollowsTheRuntimesAnswer) {
    ArrayFactory factory;
    TypedArray<int64_t> sole = makeSampleArray<int64_t>(factory, {2, 1});
    auto* old = sole.getImpl();
    vxrt_fail_next(55, 1);  // answer true with a new handle
    // Entry 50 is counted from here, so the single extra call is the destruction of the replaced
    // array.
    const uint64_t destroyedBefore = vxrt_call_count(50);
    auto it = sole.begin();
    EXPECT_NE(sole.getImpl(), old);
    EXPECT_EQ(sole.useCount(), 1);
    EXPECT_EQ(vxrt_call_count(50), destroyedBefore + 1);  // the old array went before begin() returned
    EXPECT_EQ(vxrt_live_arrays(), 1);
    *(it + 1) = 77;
    // The write through the iterator shows up in a fresh read, so begin() took its address from
    // the new handle and not from the destroyed one.
    EXPECT_EQ(*(sole.cbegin() + 1), 77);

    // The copy makes two holders. With the refusal armed below, begin() must keep the shared
    // handle, and the use count stays 2.
    TypedArray<int64_t> other(sole);
    auto* shared = sole.getImpl();
    vxrt_fail_next(55, 2);  // answer false
    sole.begin();
    EXPECT_EQ(sole.getImpl(), shared);
    EXPECT_EQ(other.useCount(), 2);
}

// Writes through an element reference pass the same entry 55 as begin(), so an armed answer
// replaces the handle here as well, and the value must land in the new array.
TEST_F(CopyOnWrite, ElementRefFollowsTheRuntimesAnswer) {
    ArrayFactory factory;
    TypedArray<std::complex<int32_t>> sole = makeSampleArray<std::complex<int32_t>>(factory, {1, 2});
    auto* old = sole.getImpl();
    vxrt_fail_next(55, 1);
    sole.elementRef(1) = std::complex<int32_t>(-3, 3);
    EXPECT_NE(sole.getImpl(), old);
    EXPECT_EQ(sole.useCount(), 1);
    EXPECT_EQ(vxrt_live_arrays(), 1);
    EXPECT_EQ(*(sole.cbegin() + 1), std::complex<int32_t>(-3, 3));
}

class ElementIteratorValue : public RuntimeTest {};

TEST_F(ElementIteratorValue, IteratorsAtTheSameElementCompareEqualAndStandardAlgorithmsWork) {
    ArrayFactory factory;
    const TypedArray<int32_t> array = makeSampleArray<int32_t>(factory, {5, 1});
    // One jump of three and three single steps must reach the same element.
    auto a = array.begin() + 3;
    auto b = array.begin();
    ++b;
    ++b;
    ++b;
    EXPECT_FALSE(a != b);
    // The range constructor works through the iterator's standard traits, so this also checks that
    // library code accepts the type.
    std::vector<int32_t> copied(array.begin(), array.end());
    EXPECT_EQ(copied, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vexlar::data::test
