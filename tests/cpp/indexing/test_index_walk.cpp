// The handle's walks over its index items on a 2-by-3 stand-in array.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "data/Array.hpp"
#include "indexing/IndexItem.hpp"
#include "module/MDArrayHandle.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/indexing/PythonTestSupport.hpp"

namespace vexlar::python {
namespace {

using test_support::takeError;
// Registered during static initialization, so the interpreter starts before the first test runs
// and ends after the last. GoogleTest takes ownership of the pointer, so nothing here deletes it.
const auto* const kPython = ::testing::AddGlobalTestEnvironment(new test_support::PythonRuntime);

// No elements are written here. The tests below look only at the shape and the index items.
MDArrayHandle handle2x3() {
    std::vector<size_t> dims{2, 3};
    auto* impl = static_cast<data::impl::ArrayImpl*>(vxrt_make_array(3, dims.data(), dims.size()));
    return MDArrayHandle(data::Array(impl), SupportedArrayEnum::Double, false, true);
}

// The flag is set by hand, so the four numbers count as final positions. A stop of -1 then means
// one before the first element, not the last element.
SliceIndex normalized(int64_t start, int64_t stop, int64_t step, int64_t len) {
    SliceIndex s(start, stop, step, len);
    s.m_isNormalized = true;
    return s;
}

TEST(IndexWalk, IntegerItems) {
    MDArrayHandle h = handle2x3();
    h.addIntegerIndex(IntegerIndex(1));
    EXPECT_EQ(h.currentDimensionLength(), 3);
    bool ok = false;
    EXPECT_EQ(h.getIntegerIndices(ok), std::vector<int64_t>{1});
    EXPECT_TRUE(ok);
    // The copy already carries index 1, so adding 2 completes the pair {1, 2}.
    MDArrayHandle full(h);
    full.addIntegerIndex(IntegerIndex(2));
    EXPECT_EQ(full.fullIndexWith(2, ok), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(ok);
    // Failure shows in three ways: an empty result, a false flag and a pending Python error.
    // takeError also clears that error, so it cannot leak into a later test.
    EXPECT_TRUE(full.fullIndexWith(-1, ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(takeError(), "index not normalized.");
}

TEST(IndexWalk, TrailingSliceOfNegativeStep) {
    MDArrayHandle h = handle2x3();
    // Start 1, stop -1 and step -1 select rows 1 and 0, hence the length 2.
    h.addSliceIndex(normalized(1, -1, -1, 2));
    EXPECT_EQ(h.currentDimensionLength(), 2);
    bool ok = false;
    EXPECT_TRUE(h.getIntegerIndices(ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(h.firstIndexPerDimension(2), (std::vector<int64_t>{1, 0}));
    EXPECT_TRUE(h.isIndexInView({1, 0}, 2));
    EXPECT_TRUE(h.isIndexInView({0, 2}, 2));
    EXPECT_FALSE(h.isIndexInView({2, 0}, 2));
    // Position 1 within the slice is row 1 + 1 * (-1) = 0, and the item is rewritten in place.
    IntegerIndex item(1);
    ASSERT_TRUE(h.indexIntoTrailingSlice(item, 2));
    EXPECT_EQ(item.m_index, 0);
    // The new slice has step 1, but the one already there has step -1, which is enough for a
    // refusal.
    SliceIndex next = normalized(0, 1, 1, 1);
    EXPECT_FALSE(h.composeWithTrailingSlice(next, 2));
    EXPECT_EQ(takeError(), "successive slices must both have a positive step size.");
}

TEST(IndexWalk, TooLongIndexIsReportedOnStandardOutput) {
    MDArrayHandle h = handle2x3();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h.isIndexInView({0, 0, 0}, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "numDims (3) >= numShapeDims (2)\n");
}

// The items go straight into the fields rather than through the add methods, so the integer count
// has to be set to match. The slice (1, 4, 1) reaches rows 1, 2 and 3 of 2, and (2, 5, 2) reaches
// columns 2 and 4 of 3.
TEST(IndexWalk, ItemsLeftOutsideTheShapeAreRefused) {
    struct Case { std::vector<IndexItem> items; int64_t integers; };
    const Case cases[] = {
        {{IndexItem(IntegerIndex(2))}, 1},                        // past the extent
        {{IndexItem(IntegerIndex(0)), IndexItem(IntegerIndex(0))}, 2},  // every dimension fixed
        {{IndexItem(normalized(1, 4, 1, 3))}, 0},                // a position past the extent
        {{IndexItem(IntegerIndex(0)), IndexItem(normalized(2, 5, 2, 2))}, 1},
    };
    for (const Case& c : cases) {
        MDArrayHandle h = handle2x3();
        h.m_indexItems = c.items;
        h.m_numberOfIntegerIndicesSoFar = c.integers;
        EXPECT_FALSE(h.viewFitsShape());
        try {
            h.currentDimensionLength();
            ADD_FAILURE() << "no error";
        } catch (const PythonErrorSet&) {
            EXPECT_EQ(takeError(), "index exceeds array dimensions.");
        }
    }
}

// Dimension 0 has extent 4. A negative index gets the extent added once: -1 becomes 3, while -6
// becomes -2 and stays negative. An index at or past the extent gives -999.
TEST(IndexWalk, WrapperNormalizeIndex) {
    std::vector<size_t> dims{4, 2};
    auto* impl = static_cast<data::impl::ArrayImpl*>(vxrt_make_array(3, dims.data(), dims.size()));
    MDArrayWrapper w(data::Array(impl), 'F');
    EXPECT_EQ(w.normalizeIndex(-1, 0), 3);
    EXPECT_EQ(w.normalizeIndex(3, 0), 3);
    EXPECT_EQ(w.normalizeIndex(4, 0), -999);
    EXPECT_EQ(w.normalizeIndex(-6, 0), -2);
}

}  // namespace
}  // namespace vexlar::python
