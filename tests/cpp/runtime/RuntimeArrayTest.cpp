// Entry table, array creation per type code, queries and bad input.
#include "tests/cpp/support/RuntimeEntryTestSupport.hpp"

#include <cstdint>
#include <limits>
#include <set>

namespace vexlar::runtime::test {
namespace {

// Checks which entry numbers the lookup answers, and how arrays are created, queried and refused.
// The entry numbers and element sizes are written out by hand, so the runtime's answers are
// compared with tables that do not come from it. The array tests create through `rt` or
// `vxrt_make_array`, then read type, dimensions, count and bytes back. Refused calls are told
// apart by their status, and several tests start an output with a non-null value, so that a
// refusing call has to clear it.
const std::set<int> kEntryNumbers = {1,  3,  11, 13, 14, 15, 23, 49, 50, 51,  52,  53,  55,  56,
                                     57, 58, 59, 60, 63, 64, 71, 72, 94, 96, 110, 113, 114, 115};

// The loop asks for each number from -2 to 299 once, so both 110, which has an entry, and 2, which
// has none, show one lookup afterwards. A lookup is not a call, so the call count of 110 stays 0.
TEST(RuntimeLookup, ReturnsExactlyTheTableEntries) {
    vxrt_reset();
    for (int number = -2; number < 300; ++number) {
        EXPECT_EQ(get_function_ptr(number) != nullptr, kEntryNumbers.count(number) == 1) << number;
    }
    EXPECT_EQ(vxrt_lookup_count(110), 1u);
    EXPECT_EQ(vxrt_lookup_count(2), 1u);
    EXPECT_EQ(vxrt_call_count(110), 0u);
}

TEST(RuntimeLookup, EntryPointsAreDistinct) {
    std::set<void*> seen;
    for (int number : kEntryNumbers) {
        // insert gives false in `second` when the address is already in the set, so two numbers
        // that share a function fail here.
        EXPECT_TRUE(seen.insert(get_function_ptr(number)).second) << number;
    }
}

// Hand-written element sizes: logical 1, char16 2, real as named, complex twice.
struct TypeCase {
    int32_t code;
    std::size_t size;
};
// The codes run from 0 to 22 with a gap at 2; a new code needs a row here to be covered by the
// storage and conversion tests.
const TypeCase kTypeCases[] = {{0, 1},  {1, 2},  {3, 8},  {4, 4},  {5, 1},   {6, 1},
                               {7, 2},  {8, 2},  {9, 4},  {10, 4}, {11, 8},  {12, 8},
                               {13, 16}, {14, 8}, {15, 2}, {16, 2}, {17, 4}, {18, 4},
                               {19, 8}, {20, 8}, {21, 16}, {22, 16}};

class RuntimeArrayTest : public RuntimeTest {};

TEST_F(RuntimeArrayTest, NewArrayOfEveryTypeCodeHasContiguousZeroedStorage) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.code);
        ArrayImpl* array = make(c.code, {2, 3, 4});
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(typeOf(array), c.code);
        EXPECT_EQ(dimsOf(array), (std::vector<std::size_t>{2, 3, 4}));
        EXPECT_EQ(rt.queryElementCount(array), 24u);
        unsigned char* first = at(array);
        EXPECT_EQ(first, vxrt_array_data(array));
        // The second argument asks for the end address: for code 13 it lies 24 * 16 = 384 bytes
        // past the first element.
        EXPECT_EQ(static_cast<std::size_t>(at(array, true) - first), 24 * c.size);
        EXPECT_EQ(std::count(first, first + 24 * c.size, 0), static_cast<long>(24 * c.size));
        drop(array);
    }
}

TEST_F(RuntimeArrayTest, NewScalarHoldsTheValueInOneByOne) {
    const double d = -2.5;
    const std::complex<int16_t> z(3, -4);
    const bool b = true;
    const char16_t ch = u'x';
    struct Case {
        int32_t code;
        const void* value;
        std::size_t size;
    } cases[] = {{3, &d, 8}, {17, &z, 4}, {0, &b, 1}, {1, &ch, 2}};
    for (const Case& c : cases) {
        ArrayImpl* array = nullptr;
        ASSERT_EQ(rt.newScalar(factory, c.code, c.value, &array), 0);
        keep(array);
        EXPECT_EQ(dimsOf(array), (std::vector<std::size_t>{1, 1}));
        EXPECT_EQ(rt.queryElementCount(array), 1u);
        EXPECT_EQ(typeOf(array), c.code);
        EXPECT_EQ(std::memcmp(at(array), c.value, c.size), 0);
    }
}

TEST_F(RuntimeArrayTest, EmptyArrayAndUnusualDimensions) {
    ArrayImpl* empty = keep(rt.newEmptyArray());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dimsOf(empty), (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(rt.queryElementCount(empty), 0u);
    EXPECT_EQ(typeOf(empty), 3);
    // Even without elements the data address is not null; begin and end simply coincide.
    EXPECT_NE(at(empty), nullptr);
    EXPECT_EQ(at(empty), at(empty, true));

    // No dimensions at all give the empty product, 1. A zero dimension gives 0 even beside the
    // largest size_t and 3, whose product alone would overflow, so the zero has to win over the
    // overflow check.
    struct Case {
        std::vector<std::size_t> dims;
        std::size_t count;
    } cases[] = {{{}, 1}, {{5}, 5}, {{3, 0, 2}, 0}, {{1, 1, 1, 7}, 7},
                 {{0, std::numeric_limits<std::size_t>::max(), 3}, 0}};
    for (const Case& c : cases) {
        ArrayImpl* array = make(code(ArrayTypeCode::Int32), c.dims);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(dimsOf(array), c.dims);
        EXPECT_EQ(rt.queryElementCount(array), c.count);
    }
}

TEST_F(RuntimeArrayTest, ElementCountOverflowIsReported) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    // The first, second and fourth rows overflow the element count; 2^32 * 2^32 is 2^64, which
    // would wrap to 0. The third has only 2^61 elements, but at 8 bytes each they need 2^64 bytes,
    // so the byte size has to be checked as well.
    const std::vector<std::vector<std::size_t>> cases = {
        {max, 2}, {std::size_t{1} << 32, std::size_t{1} << 32}, {std::size_t{1} << 61, 1}, {3, max / 2}};
    for (const auto& dims : cases) {
        ArrayImpl* array = reinterpret_cast<ArrayImpl*>(&array);
        EXPECT_EQ(rt.newArray(factory, 3, dims.data(), dims.size(), &array), 26);
        EXPECT_EQ(array, nullptr);
        EXPECT_EQ(vxrt_make_array(3, dims.data(), dims.size()), nullptr);
    }
    void* block = &block;
    BufferDeleterFn deleter = &ForeignBlocks::release;
    // max / 8 is 2^61 - 1 elements: at 8 bytes each their size would still fit in size_t, at the
    // 16 bytes of code 13 it does not.
    EXPECT_EQ(rt.newBuffer(factory, &block, &deleter, 13, max / 8), 26);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(deleter, nullptr);
}

TEST_F(RuntimeArrayTest, BlocksBeyondOneTebibyteAreOutOfMemory) {
    const std::size_t huge[] = {std::size_t{1} << 37, 9};  // 2^37 * 9 doubles
    ArrayImpl* array = nullptr;
    // The 9 TiB asked for here still fit in size_t, so the status is 19 and not the 26 of an
    // overflow.
    EXPECT_EQ(rt.newArray(factory, 3, huge, 2, &array), 19);
    EXPECT_EQ(array, nullptr);
    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    // 2^37 elements of 16 bytes are 2 TiB, so a single count is enough to pass the limit.
    EXPECT_EQ(rt.newBuffer(factory, &block, &deleter, 13, std::size_t{1} << 37), 19);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(vxrt_make_array(13, huge, 2), nullptr);
}

TEST_F(RuntimeArrayTest, InvalidTypeCodesAreRejected) {
    const std::size_t dims[] = {2, 2};
    // 2 is the gap inside the code range; -1 and 23 are the nearest codes outside it.
    for (int32_t bad : {2, -1, 23, 1000, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(bad);
        ArrayImpl* array = nullptr;
        EXPECT_EQ(rt.newArray(factory, bad, dims, 2, &array), 8);
        const double value = 1;
        EXPECT_EQ(rt.newScalar(factory, bad, &value, &array), 8);
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
        EXPECT_EQ(rt.newBuffer(factory, &block, &deleter, bad, 4), 8);
        // Starts true, so the false below was written by a refused check. The bad code is tried
        // both as the target and as the actual type.
        bool ok = true;
        EXPECT_EQ(rt.checkConvertible(bad, 3, &ok), 8);
        EXPECT_EQ(rt.checkConvertible(3, bad, &ok), 8);
        EXPECT_FALSE(ok);
        EXPECT_EQ(array, nullptr);
    }
}

TEST_F(RuntimeArrayTest, CheckConvertibleAcceptsEqualCodesOnly) {
    for (const TypeCase& target : kTypeCases) {
        for (const TypeCase& actual : kTypeCases) {
            // Starts as the opposite of the expected answer, so a call that returns 0 without
            // writing its output fails for every pair.
            bool ok = target.code != actual.code;
            ASSERT_EQ(rt.checkConvertible(target.code, actual.code, &ok), 0);
            EXPECT_EQ(ok, target.code == actual.code) << target.code << " " << actual.code;
        }
    }
}

// Unlike newArray, vxrt_make_array keeps the code as given instead of refusing it, and the
// dimensions are still counted. Tests can use it to get arrays that newArray would not create.
TEST_F(RuntimeArrayTest, MadeArraysKeepAnyTypeCode) {
    const std::size_t dims[] = {2, 3};
    for (int bad : {2, -7, 23}) {
        ArrayImpl* array = keep(static_cast<ArrayImpl*>(vxrt_make_array(bad, dims, 2)));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(typeOf(array), bad);
        EXPECT_EQ(rt.queryElementCount(array), 6u);
    }
    ArrayImpl* ints = keep(static_cast<ArrayImpl*>(vxrt_make_array(9, dims, 2)));
    EXPECT_EQ(vxrt_array_data(ints), at(ints));
    EXPECT_EQ(read<int32_t>(ints, 5), 0);
}

TEST_F(RuntimeArrayTest, NullHandlesAndSlotsAreRefusedWithoutHarm) {
    const std::size_t dims[] = {2, 2};
    const double value = 0;
    ArrayImpl* array = nullptr;
    void* block = nullptr;
    BufferDeleterFn deleter = nullptr;
    int32_t type = 0;
    ReferenceImpl* ref = nullptr;
    // The element points at itself and the word is 7, so the null and 0 checked further down must
    // have been written by the refused referenceElementPtr call.
    void* element = &element;
    std::size_t word = 7;
    EXPECT_EQ(rt.checkConvertible(3, 3, nullptr), 20);

    EXPECT_EQ(rt.newArray(nullptr, 3, dims, 2, &array), 20);
    EXPECT_EQ(rt.newArray(factory, 3, dims, 2, nullptr), 20);
    EXPECT_EQ(rt.newArray(factory, 3, nullptr, 2, &array), 20);
    EXPECT_EQ(rt.newScalar(nullptr, 3, &value, &array), 20);
    EXPECT_EQ(rt.newScalar(factory, 3, nullptr, &array), 20);
    EXPECT_EQ(rt.newBuffer(nullptr, &block, &deleter, 3, 4), 20);
    EXPECT_EQ(rt.newBuffer(factory, nullptr, &deleter, 3, 4), 20);
    EXPECT_EQ(rt.newBuffer(factory, &block, nullptr, 3, 4), 20);
    EXPECT_EQ(rt.newFactory(nullptr), 20);
    EXPECT_EQ(rt.queryType(nullptr, &type), 20);
    EXPECT_EQ(rt.elementReference(nullptr, 0, &ref), 20);
    EXPECT_EQ(rt.takeBuffer(nullptr, true, &block, &deleter), 20);
    EXPECT_EQ(rt.referenceElementPtr(nullptr, &element, &word), 20);
    EXPECT_EQ(rt.setComplexValue(nullptr, 13, &value, &value), 20);
    EXPECT_EQ(rt.adoptBuffer(nullptr, 3, dims, 2, nullptr, nullptr, &array), 20);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(word, 0u);

    // The entries from here on return no status, so a null handle shows in what they give back:
    // zero, null or false.
    std::size_t n = 5;
    const std::size_t* d = dims;
    rt.queryDims(nullptr, &n, &d);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(rt.queryElementCount(nullptr), 0u);
    EXPECT_FALSE(rt.unshareArray(nullptr, true, &array));
    EXPECT_EQ(rt.iteratorBegin(nullptr, true), nullptr);
    EXPECT_EQ(rt.iteratorEndV2(nullptr, false), nullptr);
    EXPECT_EQ(rt.iteratorClone(nullptr), nullptr);
    element = &element;
    rt.iteratorElementPtr(nullptr, &element);
    EXPECT_EQ(element, nullptr);
    rt.iteratorReference(nullptr, &ref);
    EXPECT_EQ(ref, nullptr);

    // Destroying null has no effect, so cleanup code may destroy a handle that was never filled
    // in.
    rt.destroyArray(nullptr);
    rt.destroyIterator(nullptr);
    rt.destroyReference(nullptr);
    rt.destroyFactory(nullptr);
}

}  // namespace
}  // namespace vexlar::runtime::test
