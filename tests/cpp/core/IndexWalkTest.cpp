// The handle's walks over its index items on a 2-by-3 stand-in array.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "core/IndexItem.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "data/Array.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/PythonTestSupport.hpp"

namespace vexlar::python {
namespace {

using test::expectPythonError;

// Type code 3 is double, and the enum given to the handle has to agree with it.
MDArrayHandle handle2x3() {
    std::vector<size_t> dims{2, 3};
    auto* impl = static_cast<data::impl::ArrayImpl*>(vxrt_make_array(3, dims.data(), dims.size()));
    return MDArrayHandle(data::Array(impl), SupportedArrayEnum::Double, false, true);
}

SliceIndex normalized(int64_t start, int64_t stop, int64_t step, int64_t len) {
    SliceIndex s(start, stop, step, len);
    s.m_isNormalized = true;
    return s;
}

TEST(IndexWalk, IntegerItems) {
    MDArrayHandle h = handle2x3();
    addIntegerIndex(h, IntegerIndex(1));
    // The integer fixes the row, so the current dimension is now the columns, of length 3.
    EXPECT_EQ(currentDimensionLength(h), 3);
    EXPECT_EQ(getIntegerIndices(h), std::vector<int64_t>{1});
    MDArrayHandle full(h);
    addIntegerIndex(full, IntegerIndex(2));
    // With both dimensions already fixed, the given value takes the last place: the result is {1,
    // 2}, not {1, 2, 2}.
    EXPECT_EQ(fullIndexWith(full, 2), (std::vector<int64_t>{1, 2}));
    // Negative values are refused here rather than counted from the end; normalizing must come
    // first.
    expectPythonError([&] { fullIndexWith(full, -1); }, PyExc_RuntimeError, "index not normalized.");
}

TEST(IndexWalk, TrailingSliceOfNegativeStep) {
    MDArrayHandle h = handle2x3();
    addSliceIndex(h, normalized(1, -1, -1, 2));
    // A trailing slice keeps its dimension current, so the length is its two rows, not the three
    // columns after it.
    EXPECT_EQ(currentDimensionLength(h), 2);
    EXPECT_TRUE(getIntegerIndices(h).empty());
    // The first position follows the slice's start, row 1, and uses 0 where a dimension has no
    // item.
    EXPECT_EQ(firstIndexPerDimension(h, 2), (std::vector<int64_t>{1, 0}));
    EXPECT_TRUE(isIndexInView(h, {1, 0}, 2));
    EXPECT_TRUE(isIndexInView(h, {0, 2}, 2));
    EXPECT_FALSE(isIndexInView(h, {2, 0}, 2));
    IntegerIndex item(1);
    // The item is rewritten in place from a position in the slice to one in the array. The slice
    // holds rows 1 and 0, so position 1 becomes 1 + 1 * -1 = 0.
    indexIntoTrailingSlice(h, item, 2);
    EXPECT_EQ(item.m_index, 0);
    SliceIndex next = normalized(0, 1, 1, 1);
    expectPythonError([&] { composeWithTrailingSlice(h, next, 2); }, PyExc_ValueError,
                      "successive slices must both have a positive step size.");
}

TEST(IndexWalk, TrailingSliceOperationsNeedOne) {
    // The handle has no index items yet, so there is no slice in final position to work on.
    MDArrayHandle h = handle2x3();
    IntegerIndex item(0);
    SliceIndex next = normalized(0, 1, 1, 1);
    const char* message = "unable to retrieve index values from slice in final position.";
    expectPythonError([&] { indexIntoTrailingSlice(h, item, 2); }, PyExc_RuntimeError, message);
    expectPythonError([&] { composeWithTrailingSlice(h, next, 2); }, PyExc_RuntimeError, message);
}

TEST(IndexWalk, TooLongIndexIsReportedOnStandardOutput) {
    MDArrayHandle h = handle2x3();
    // Capturing has to start before the call, since the message is printed during it. The caller
    // gets only false, not a Python error.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(isIndexInView(h, {0, 0, 0}, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "numDims (3) >= numShapeDims (2)\n");
}

TEST(IndexWalk, ItemsLeftOutsideTheShapeAreRefused) {
    struct Case { std::vector<IndexItem> items; int64_t integers; };
    // A 2-by-3 array has rows 0 and 1. The third case covers rows 1, 2 and 3; the fourth fixes row
    // 0 and takes columns 2 and 4, of which 4 does not exist.
    const Case cases[] = {
        {{IndexItem(IntegerIndex(2))}, 1},                        // past the extent
        {{IndexItem(IntegerIndex(0)), IndexItem(IntegerIndex(0))}, 2},  // every dimension fixed
        {{IndexItem(normalized(1, 4, 1, 3))}, 0},                // a position past the extent
        {{IndexItem(IntegerIndex(0)), IndexItem(normalized(2, 5, 2, 2))}, 1},
    };
    for (const Case& c : cases) {
        MDArrayHandle h = handle2x3();
        // The items are stored directly, without the add functions, so the count of integer
        // indices must be set by hand to match them.
        h.m_indexItems = c.items;
        h.m_numberOfIntegerIndicesSoFar = c.integers;
        EXPECT_FALSE(viewFitsShape(h));
        // Asking for the current length must raise an error for such a view instead of reading a
        // length that is not there.
        expectPythonError([&] { currentDimensionLength(h); }, PyExc_RuntimeError, "index exceeds array dimensions.");
    }
}

}  // namespace
}  // namespace vexlar::python
