// Normalisation and composition of index items, including steps so large
// that unchecked arithmetic would overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "conversion/PyRef.hpp"
#include "core/IndexItem.hpp"
#include "core/IndexWalk.hpp"
#include "tests/cpp/support/PythonTestSupport.hpp"

using namespace vexlar::python;
using vexlar::test::expectPythonError;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Marks an omitted slice part in the tables below, so no case can use INT64_MIN as a real bound.
constexpr int64_t kNone = std::numeric_limits<int64_t>::min();

// The 0 is only a number for the error text: an unnormalized slice reports the argument it was
// called with.
std::vector<int64_t> positions(const SliceIndex& s) { return s.getIntegerIndexValues(0); }

// A slice object made from Python values for a dimension of `length`.
SliceIndex fromPy(PyObject* start, PyObject* stop, PyObject* step, int64_t length) {
    // The slice object holds its own references, so the caller still has to release start, stop
    // and step.
    PyRef slice(PySlice_New(start, stop, step));
    return sliceIndexFromPySlice(slice.get(), length);
}
// Returns a new reference that the caller must release.
PyObject* num(int64_t v) { return PyLong_FromLongLong(v); }

}  // namespace

TEST(IntegerIndex, NormalizeTable) {
    struct Case { int64_t index, length; bool ok; int64_t result; };
    // Negative indices count from the end, so -1 of 3 becomes 2 and -3 becomes 0. A refused index
    // keeps its value, as -4 does, and stays marked as not normalized. With a length of 0 or less,
    // nothing is accepted.
    const Case cases[] = {
        {0, 3, true, 0}, {2, 3, true, 2}, {-1, 3, true, 2}, {-3, 3, true, 0},
        {3, 3, false, 3}, {-4, 3, false, -4}, {0, 0, false, 0}, {-1, 0, false, -1}, {0, -1, false, 0},
    };
    for (const Case& c : cases) {
        IntegerIndex item(c.index);
        EXPECT_EQ(item.normalize(c.length), c.ok) << c.index << " of " << c.length;
        EXPECT_EQ(item.m_index, c.result);
        EXPECT_EQ(item.m_isNormalized, c.ok);
    }
    std::string reason;
    IntegerIndex big(3);
    // The reason is optional. Its limits are the valid ones, 2 and -3 for length 3, not the length
    // itself.
    big.normalize(3, &reason);
    EXPECT_EQ(reason, "index is too large: (3; maximum: 2).");
    IntegerIndex small(-4);
    small.normalize(3, &reason);
    EXPECT_EQ(reason, "index is too small: (-4; minimum: -3).");
}

TEST(SliceIndex, FromPythonSlices) {
    struct Case { int64_t start, stop, step; std::vector<int64_t> expect; };
    // Values given as Python ints; kNone stands for "omitted".
    PyObject* none = Py_None;
    auto slice = [&](int64_t a, int64_t b, int64_t c, int64_t len) {
        // None gets an extra reference so that it can be released below just like a newly made
        // int.
        PyObject* pa = a == kNone ? (Py_INCREF(none), none) : num(a);
        PyObject* pb = b == kNone ? (Py_INCREF(none), none) : num(b);
        PyObject* pc = c == kNone ? (Py_INCREF(none), none) : num(c);
        SliceIndex s = fromPy(pa, pb, pc, len);
        Py_DECREF(pa); Py_DECREF(pb); Py_DECREF(pc);
        return s;
    };
    // Bounds are clamped to length 3 rather than refused: 5 to 9 gives no positions. A start of -2
    // becomes 1 and yields 1 and 2.
    const Case cases[] = {
        {5, 9, kNone, {}}, {kNone, kNone, -1, {2, 1, 0}}, {0, 3, 2, {0, 2}}, {-2, kNone, kNone, {1, 2}},
        {1, kNone, kMax, {1}},  // step 2**63-1: one position, never a second
    };
    for (const Case& c : cases) {
        SliceIndex s = slice(c.start, c.stop, c.step, 3);
        EXPECT_TRUE(s.m_isNormalized);
        EXPECT_EQ(positions(s), c.expect);
        EXPECT_EQ(*s.m_slice_len, static_cast<int64_t>(c.expect.size()));
    }
    SliceIndex rev = slice(kNone, kNone, -1, 3);
    EXPECT_EQ(*rev.m_start, 2);
    // In a normalized slice, a stop of -1 means one before position 0. It no longer counts from
    // the end, so it must not be normalized a second time.
    EXPECT_EQ(*rev.m_stop, -1);
    SliceIndex empty = slice(0, 0, kNone, 0);
    EXPECT_EQ(*empty.m_slice_len, 0);
}

TEST(SliceIndex, ZeroStepAndUnnormalised) {
    PyRef zero(num(0));
    // PySlice_New accepts a zero step, so the error arises in the conversion to SliceIndex.
    expectPythonError([&] { fromPy(Py_None, Py_None, zero.get(), 3); }, PyExc_ValueError,
                      "slice step cannot be zero.");
    SliceIndex unset;
    expectPythonError([&] { unset.getIntegerIndexValues(7); }, PyExc_RuntimeError,
                      "getIntegerIndexValues(7, &success) was called before the slice item was normalized.");
}

TEST(SliceIndex, CompositionTable) {
    struct Case { SliceIndex outer, inner; int64_t start, stop, step, len; };
    // The flag is set by hand, so each row must itself supply a length that fits its start, stop
    // and step.
    auto n = [](int64_t a, int64_t b, int64_t c, int64_t l) { SliceIndex s(a, b, c, l); s.m_isNormalized = true; return s; };
    // The inner slice counts positions of the outer one. The outer slice 0:10:2 holds 0, 2, 4, 6,
    // 8, and inner 1:4 picks 2, 4, 6: start 0 + 1*2, stop 0 + 4*2, step 2*1. In the fourth row, 1,
    // 4, 7 taken by twos leaves 1 and 7, a step of 6. An empty result becomes 0:0:1.
    const Case cases[] = {
        {n(1, 3, 1, 2), n(0, 1, 1, 1), 1, 2, 1, 1},
        {n(3, 5, 1, 2), n(0, 2, 1, 2), 3, 5, 1, 2},
        {n(0, 10, 2, 5), n(1, 4, 1, 3), 2, 8, 2, 3},
        {n(1, 10, 3, 3), n(0, 3, 2, 2), 1, 10, 6, 2},
        {n(1, 3, 1, 2), n(1, 1, 1, 0), 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // composeSlices overwrites its second argument with the result, so the constant case is
        // copied first.
        SliceIndex next = c.inner;
        composeSlices(c.outer, next, *c.outer.m_slice_len);
        EXPECT_EQ(*next.m_start, c.start);
        EXPECT_EQ(*next.m_stop, c.stop);
        EXPECT_EQ(*next.m_step, c.step);
        EXPECT_EQ(*next.m_slice_len, c.len);
    }
}

TEST(SliceIndex, CompositionWithHugeStepsStaysInside) {
    // [::3*2**40] of a long dimension holds one position; a second slice with
    // step 11184811 picks that one position and no other.
    const int64_t length = 100;
    SliceIndex outer(0, length, 3LL << 40, 1);
    outer.m_isNormalized = true;
    // 3 * 11184811 is 2**25 + 1, so the product of the steps is 2**65 + 2**40, which would wrap to
    // a harmless-looking 2**40. Against a stop of 3 * 2**40, that step would give three positions
    // instead of one.
    SliceIndex inner(0, 1, 11184811, 1);
    inner.m_isNormalized = true;
    composeSlices(outer, inner, 1);
    EXPECT_EQ(positions(inner), std::vector<int64_t>{0});
    // walking the composed slice by its start, step and stop agrees
    const std::vector<IndexItem> items{IndexItem(inner)};
    std::vector<int64_t> index{0};
    EXPECT_FALSE(advanceIndices(index, {length}, items));

    // the step overflows while the stop does not
    SliceIndex wide(0, length, 1LL << 40, 1);
    wide.m_isNormalized = true;
    // Here the product is 2**70, which would wrap to 0, a step that never moves on.
    SliceIndex far(0, 1, 1LL << 30, 1);
    far.m_isNormalized = true;
    composeSlices(wide, far, 1);
    EXPECT_EQ(positions(far), std::vector<int64_t>{0});
    std::vector<int64_t> at{0};
    EXPECT_FALSE(advanceIndices(at, {length}, {IndexItem(far)}));

    // Both the stop, 1 + kMax, and the step, kMax * kMax, exceed the range here. Wrapped, the step
    // would be 1 and look quite ordinary.
    SliceIndex huge(1, 3, kMax, 1);
    huge.m_isNormalized = true;
    SliceIndex all(0, 1, kMax, 1);
    all.m_isNormalized = true;
    composeSlices(huge, all, 1);
    EXPECT_EQ(positions(all), std::vector<int64_t>{1});
    EXPECT_TRUE(all.fitsExtent(3));

    // A reversed slice is valid by itself, but slicing it again is refused.
    SliceIndex negative(2, -1, -1, 3);
    negative.m_isNormalized = true;
    SliceIndex any(0, 1, 1, 1);
    expectPythonError([&] { composeSlices(negative, any, 3); }, PyExc_ValueError,
                      "successive slices must both have a positive step size.");
}

// The arguments are position, stop and step. Position 0 with stop 3 and step 2 still has 2 to
// come; from 2 the next would be 4. Adding kMax to 1 would overflow, so the answer cannot rest on
// a plain sum. A zero step counts as last, which ends a walk.
TEST(Ranges, LastInRangeNeverOverflows) {
    EXPECT_TRUE(isLastInRange(1, 3, kMax));
    EXPECT_TRUE(isLastInRange(5, 0, 0));
    EXPECT_FALSE(isLastInRange(0, 3, 2));
    EXPECT_TRUE(isLastInRange(2, 3, 2));
    EXPECT_TRUE(isLastInRange(0, -1, -1));
    EXPECT_TRUE(isLastInRange(-kMax, -kMax - 1, -kMax));
    // The arguments are position, start, stop and step. The stop is excluded for negative steps
    // too, so -1 is out.
    EXPECT_TRUE(isInRange(2, 2, -1, -1));
    EXPECT_FALSE(isInRange(-1, 2, -1, -1));
}

// The odometer over a view: every position once, in order, then false.
TEST(AdvanceIndices, WalksEveryPositionOfTheView) {
    auto n = [](int64_t a, int64_t b, int64_t c, int64_t l) { SliceIndex s(a, b, c, l); s.m_isNormalized = true; return IndexItem(s); };
    struct Case {
        std::vector<int64_t> shape;
        std::vector<IndexItem> items;
        std::vector<int64_t> start;
        std::vector<std::vector<int64_t>> visits;  // after the start
    };
    // Dimensions without an item are walked in full. In the 4-by-2 case the slice allows rows 1
    // and 3: after {1, 1} the column falls back to 0 and the row moves on by 2, to {3, 0}. An
    // integer item keeps its dimension fixed, so only columns 0 and 2 of row 1 are visited in the
    // second case.
    const Case cases[] = {
        {{2, 3}, {}, {0, 0}, {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {{2, 3}, {IndexItem(IntegerIndex(1)), n(0, 3, 2, 2)}, {1, 0}, {{1, 2}}},
        {{3}, {n(2, -1, -1, 3)}, {2}, {{1}, {0}}},
        {{3, 0}, {}, {0, 0}, {}},
        {{4, 2}, {n(1, 4, 2, 2)}, {1, 0}, {{1, 1}, {3, 0}, {3, 1}}},
        {{10}, {n(1, 2, kMax, 1)}, {1}, {}},                       // one position, huge step
        {{2, 2}, {IndexItem(IntegerIndex(1))}, {1}, {}},            // a carry never passes an integer item
        {{5}, {}, {}, {}},                                          // an empty index: true, unchanged
    };
    for (const Case& c : cases) {
        std::vector<int64_t> index = c.start;
        for (const auto& expected : c.visits) {
            ASSERT_TRUE(advanceIndices(index, c.shape, c.items));
            EXPECT_EQ(index, expected);
        }
        // An empty index never gives false, so a loop that waits for false needs its own way to
        // stop after the one element.
        if (c.start.empty()) {
            EXPECT_TRUE(advanceIndices(index, c.shape, c.items));
        } else {
            // At the end the index stays on the last position; it does not wrap round to the
            // start.
            const std::vector<int64_t> last = index;
            EXPECT_FALSE(advanceIndices(index, c.shape, c.items));
            EXPECT_EQ(index, last);
        }
    }
}
