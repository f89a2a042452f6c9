// Iterators and element references: positions into an array, at the begin
// and at the end, and complex stores through a reference.
#include "tests/cpp/support/RuntimeEntryTestSupport.hpp"

#include <complex>

namespace vexlar::runtime::test {
namespace {

// Checks where positions point and what writing through them changes. Iterators come from the
// begin and end entries, references from an iterator or an element index, and both are resolved to
// addresses that are compared with the array's data address. The two helpers do this resolving for
// iterators, one directly and one by way of a reference. Tests on shared storage first make a
// second handle with unshareArray and then check that a write through one handle leaves the other
// as it was.
class RuntimeIteratorTest : public RuntimeTest {
protected:
    void* addressOf(IteratorImpl* it, bool complexEntry) {
        // Starts as its own address, so an entry that writes nothing returns a value that matches
        // no array address.
        void* element = &element;
        (complexEntry ? rt.iteratorComplexElementPtr : rt.iteratorElementPtr)(it, &element);
        return element;
    }

    // Address through 72 and 94; checks that the second output is zeroed.
    void* addressByReference(IteratorImpl* it) {
        ReferenceImpl* ref = nullptr;
        rt.iteratorReference(it, &ref);
        EXPECT_NE(ref, nullptr);
        void* element = nullptr;
        std::size_t word = 12345;
        EXPECT_EQ(rt.referenceElementPtr(ref, &element, &word), 0);
        EXPECT_EQ(word, 0u);
        // Only the reference is released; the address points into the array and does not depend on
        // it.
        rt.destroyReference(ref);
        return element;
    }
};

// Each type runs through both pairs of entries, writable or not. The complex address entry is used
// on real types as well and must give the same address as the plain one.
TEST_F(RuntimeIteratorTest, BeginAndEndPositionsThroughEveryAddressEntry) {
    struct Case {
        int32_t type;
        std::size_t size;
    } cases[] = {{3, 8}, {13, 16}, {15, 2}, {0, 1}, {1, 2}};
    struct Pair {
        IteratorBeginEndFn begin;
        IteratorBeginEndFn end;
    } pairs[] = {{rt.iteratorBegin, rt.iteratorEnd}, {rt.iteratorBeginV2, rt.iteratorEndV2}};
    for (const Case& c : cases) {
        ArrayImpl* array = make(c.type, {3, 5});
        // Read before the iterators are made, so a writable begin that moved the unshared storage
        // would fail the comparisons.
        auto* first = static_cast<unsigned char*>(vxrt_array_data(array));
        for (const Pair& p : pairs) {
            for (bool writable : {false, true}) {
                IteratorImpl* begin = p.begin(array, writable);
                IteratorImpl* end = p.end(array, false);
                for (IteratorImpl* it : {begin, end}) {
                    // The end lies after all 3 * 5 elements: for type 13 that is 15 * 16 = 240
                    // bytes past the first.
                    void* expected = it == begin ? first : first + 15 * c.size;
                    EXPECT_EQ(addressOf(it, false), expected);
                    EXPECT_EQ(addressOf(it, true), expected);
                    EXPECT_EQ(addressByReference(it), expected);
                    IteratorImpl* clone = rt.iteratorClone(it);
                    ASSERT_NE(clone, nullptr);
                    EXPECT_NE(clone, it);
                    EXPECT_EQ(addressOf(clone, true), expected);
                    rt.destroyIterator(clone);
                }
                // Each clone is an object of its own and is already destroyed, which leaves begin
                // and end.
                EXPECT_EQ(vxrt_live_iterators(), 2);
                rt.destroyIterator(begin);
                rt.destroyIterator(end);
            }
        }
    }
}

TEST_F(RuntimeIteratorTest, IteratorsOfAnEmptyArrayMeet) {
    ArrayImpl* empty = make(code(ArrayTypeCode::ComplexSingle), {0, 3});
    IteratorImpl* begin = rt.iteratorBeginV2(empty, true);
    IteratorImpl* end = rt.iteratorEndV2(empty, false);
    EXPECT_NE(addressOf(begin, true), nullptr);
    EXPECT_EQ(addressOf(begin, true), addressOf(end, true));
    // A reference can be taken at the end position, and its address can be asked for although no
    // element is there.
    EXPECT_EQ(addressByReference(end), addressOf(end, false));
    rt.destroyIterator(begin);
    rt.destroyIterator(end);
}

TEST_F(RuntimeIteratorTest, WritableIteratorOfSharedStorageWritesItsOwnCopy) {
    ArrayImpl* array = make(code(ArrayTypeCode::Int32), {2, 2});
    ArrayImpl* copy = nullptr;
    ASSERT_TRUE(rt.unshareArray(array, false, &copy));
    keep(copy);
    // A read-only iterator and its reference share the storage.
    IteratorImpl* reader = rt.iteratorBegin(copy, false);
    EXPECT_EQ(addressByReference(reader), vxrt_array_data(array));
    EXPECT_EQ(vxrt_live_storages(), 1);
    rt.destroyIterator(reader);

    IteratorImpl* writer = rt.iteratorBeginV2(copy, true);
    // The clone is taken from the writable iterator and used for the write, so it must point into
    // the copy's own storage and not into the shared one.
    IteratorImpl* ahead = rt.iteratorClone(writer);
    auto* element = static_cast<int32_t*>(addressOf(ahead, true));
    element[3] = 7;
    // The write separated the two handles: the array keeps one storage and the copy has the other.
    EXPECT_EQ(vxrt_live_storages(), 2);
    EXPECT_EQ(read<int32_t>(array, 3), 0);
    EXPECT_EQ(read<int32_t>(copy, 3), 7);
    rt.destroyIterator(ahead);
    rt.destroyIterator(writer);
}

TEST_F(RuntimeIteratorTest, ElementReferenceChecksTheIndex) {
    ArrayImpl* array = make(code(ArrayTypeCode::ComplexDouble), {2, 3});
    ArrayImpl* empty = make(code(ArrayTypeCode::ComplexDouble), {0, 0});
    struct Case {
        ArrayImpl* array;
        std::size_t index;
        // With 2 * 3 elements 5 is the last valid index and 6 the first refused one, with status
        // 1. An empty array gives 21 instead, even for index 0.
        int status;
    } cases[] = {{array, 0, 0}, {array, 5, 0}, {array, 6, 1}, {array, SIZE_MAX, 1}, {empty, 0, 21}};
    for (const Case& c : cases) {
        // Starts non-null, so the null expected after a refusal must have been written by the
        // call.
        ReferenceImpl* ref = reinterpret_cast<ReferenceImpl*>(&ref);
        EXPECT_EQ(rt.elementReference(c.array, c.index, &ref), c.status) << c.index;
        if (c.status != 0) {
            EXPECT_EQ(ref, nullptr);
            continue;
        }
        void* element = nullptr;
        std::size_t word = 1;
        EXPECT_EQ(rt.referenceElementPtr(ref, &element, &word), 0);
        // Index 5 gives 5 * 16 = 80 bytes past the first element. Only the rows of the non-empty
        // array get this far.
        EXPECT_EQ(element, static_cast<unsigned char*>(vxrt_array_data(array)) + 16 * c.index);
        rt.destroyReference(ref);
    }
}

// Copies the element's bytes into two values of the part type, real part first. P must be the
// exact component type of the array, since it decides how many bytes are read.
template <typename P>
void expectStored(const void* element, P real, P imag) {
    P parts[2];
    std::memcpy(parts, element, sizeof parts);
    EXPECT_EQ(parts[0], real);
    EXPECT_EQ(parts[1], imag);
}

TEST_F(RuntimeIteratorTest, SetComplexValueStoresRealThenImaginaryPart) {
    ArrayImpl* int16s = make(code(ArrayTypeCode::ComplexInt16), {1, 3});
    ArrayImpl* doubles = make(code(ArrayTypeCode::ComplexDouble), {1, 1});
    ArrayImpl* uint64s = make(code(ArrayTypeCode::ComplexUInt64), {2, 1});

    ReferenceImpl* ref = nullptr;
    const int16_t re16 = 3, im16 = -4;
    ASSERT_EQ(rt.elementReference(int16s, 2, &ref), 0);
    EXPECT_EQ(rt.setComplexValue(ref, 17, &re16, &im16), 0);
    rt.destroyReference(ref);
    // Index 2 of 4-byte elements starts at byte 8; the line after it shows that the first element
    // was not written.
    expectStored<int16_t>(at(int16s) + 8, 3, -4);
    expectStored<int16_t>(at(int16s), 0, 0);

    const double re = 1.5, im = -0.25;
    ASSERT_EQ(rt.elementReference(doubles, 0, &ref), 0);
    EXPECT_EQ(rt.setComplexValue(ref, 13, &re, &im), 0);
    // The same reference is used again with the parts swapped, so the second store has to replace
    // both parts of the first.
    EXPECT_EQ(rt.setComplexValue(ref, 13, &im, &re), 0);
    rt.destroyReference(ref);
    expectStored<double>(at(doubles), -0.25, 1.5);

    // UINT64_MAX has no exact double value, so a store that went through a double would change it.
    const uint64_t big = UINT64_MAX, one = 1;
    ASSERT_EQ(rt.elementReference(uint64s, 1, &ref), 0);
    EXPECT_EQ(rt.setComplexValue(ref, 22, &big, &one), 0);
    rt.destroyReference(ref);
    expectStored<uint64_t>(at(uint64s) + 16, UINT64_MAX, 1);
}

TEST_F(RuntimeIteratorTest, SetComplexValueRefusesWrongTypesAndTheEnd) {
    ArrayImpl* complexArray = make(code(ArrayTypeCode::ComplexSingle), {2, 2});
    ArrayImpl* realArray = make(code(ArrayTypeCode::Single), {2, 2});
    const float part = 9;
    ReferenceImpl* ref = nullptr;
    ASSERT_EQ(rt.elementReference(complexArray, 0, &ref), 0);
    // 13 is complex but of another width, 4 is the real type of the same width, and 2 and -1 are
    // no types at all.
    for (int32_t wrong : {13, 4, 2, -1}) {
        EXPECT_EQ(rt.setComplexValue(ref, wrong, &part, &part), 8) << wrong;
    }
    EXPECT_EQ(rt.setComplexValue(ref, 14, nullptr, &part), 20);
    EXPECT_EQ(rt.setComplexValue(ref, 14, &part, nullptr), 20);
    rt.destroyReference(ref);

    ASSERT_EQ(rt.elementReference(realArray, 0, &ref), 0);
    // The code matches the array here, but its elements are not complex, so the status is 9 and
    // not the 8 of a mismatch.
    EXPECT_EQ(rt.setComplexValue(ref, 4, &part, &part), 9);
    rt.destroyReference(ref);

    IteratorImpl* end = rt.iteratorEnd(complexArray, false);
    rt.iteratorReference(end, &ref);
    // The end has a reference but no element, so a store is refused with the same status as an
    // index out of range.
    EXPECT_EQ(rt.setComplexValue(ref, 14, &part, &part), 1);
    rt.destroyReference(ref);
    rt.destroyIterator(end);
    // All 4 * 8 = 32 bytes are still zero, so none of the refused calls stored any of the value 9.
    EXPECT_EQ(std::count(at(complexArray), at(complexArray, true), 0), 32);
}

TEST_F(RuntimeIteratorTest, SetComplexValueOnSharedStorageLeavesTheOtherHandle) {
    ArrayImpl* array = make(code(ArrayTypeCode::ComplexInt32), {1, 2});
    ArrayImpl* copy = nullptr;
    ASSERT_TRUE(rt.unshareArray(array, false, &copy));
    keep(copy);
    ReferenceImpl* ref = nullptr;
    // The reference is made while both handles share the storage, so it is the store itself that
    // has to separate them first.
    ASSERT_EQ(rt.elementReference(copy, 1, &ref), 0);
    const int32_t re = 5, im = 6;
    EXPECT_EQ(rt.setComplexValue(ref, 19, &re, &im), 0);
    rt.destroyReference(ref);
    // Index 1 of 8-byte elements starts at byte 8, in the copy as in the original.
    expectStored<int32_t>(at(copy) + 8, 5, 6);
    expectStored<int32_t>(at(array) + 8, 0, 0);
}

}  // namespace
}  // namespace vexlar::runtime::test
