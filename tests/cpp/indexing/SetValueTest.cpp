// The element write on a wrapper over a stand-in runtime array: both stores
// take the value, or neither does.
#include <Python.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
#include "data/EntryPoints.hpp"
#include "indexing/SetValue.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/PythonTestSupport.hpp"

namespace vexlar::python {
namespace {

using test::expectPythonError;

// A 2-by-3 double array holding 0, 1, ... 5 in storage order.
data::Array counting2x3() {
    std::vector<size_t> dims{2, 3};
    auto* impl = static_cast<data::impl::ArrayImpl*>(vxrt_make_array(3, dims.data(), dims.size()));
    auto* d = static_cast<double*>(vxrt_array_data(impl));
    for (int i = 0; i < 6; ++i) d[i] = i;
    return data::Array(impl);
}

std::vector<double> runtimeElements(const MDArrayWrapper& w) {
    const auto* d = static_cast<const double*>(vxrt_array_data(w.m_array.getImpl()));
    return std::vector<double>(d, d + 6);
}
std::vector<double> copyElements(const MDArrayWrapper& w) {
    std::vector<double> out(6);
    std::memcpy(out.data(), w.m_buf, 6 * sizeof(double));
    return out;
}

TEST(SetValue, WritesBothStoresAtTheColumnMajorElement) {
    MDArrayWrapper w(counting2x3(), 'F');
    setValue<double>(w, {1, 2}, 4.5);
    const std::vector<double> expected{0, 1, 2, 3, 4, 4.5};
    EXPECT_EQ(runtimeElements(w), expected);
    EXPECT_EQ(copyElements(w), expected);
    setValueAtElement<double>(w, 0, -1.0);
    EXPECT_EQ(runtimeElements(w)[0], -1.0);
    EXPECT_EQ(copyElements(w)[0], -1.0);
}

TEST(SetValue, RefusalsWriteNeitherStore) {
    MDArrayWrapper w(counting2x3(), 'F');
    const std::vector<double> before = copyElements(w);
    struct Case { const char* what; void (*write)(MDArrayWrapper&); };
    const Case cases[] = {
        {"more entries than dimensions", [](MDArrayWrapper& x) { setValue<double>(x, {0, 0, 0}, 9.0); }},
        {"fewer entries", [](MDArrayWrapper& x) { setValue<double>(x, {1}, 9.0); }},
        {"index past its extent", [](MDArrayWrapper& x) { setValue<double>(x, {2, 0}, 9.0); }},
        {"index past a later extent", [](MDArrayWrapper& x) { setValue<double>(x, {0, 3}, 9.0); }},
        {"negative index", [](MDArrayWrapper& x) { setValue<double>(x, {-1, 1}, 9.0); }},
        {"element number past the end", [](MDArrayWrapper& x) { setValueAtElement<double>(x, 6, 9.0); }},
        {"negative element number", [](MDArrayWrapper& x) { setValueAtElement<double>(x, -1, 9.0); }},
        // same size, other element type: the runtime store is skipped
        {"int64 into double", [](MDArrayWrapper& x) { setValue<int64_t>(x, {0, 0}, int64_t{9}); }},
        {"complex single into double",
         [](MDArrayWrapper& x) { setValue<std::complex<float>>(x, {0, 0}, {9.0f, 1.0f}); }},
        {"single into double", [](MDArrayWrapper& x) { setValue<float>(x, {0, 0}, 9.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectPythonError([&] { c.write(w); }, PyExc_RuntimeError, "unable to set value.");
        EXPECT_EQ(copyElements(w), before) << c.what;
        EXPECT_EQ(runtimeElements(w), before) << c.what;
    }
    // Again once a write went in place (the array is the wrapper's alone):
    // the address kept for it serves no refused write either.
    setValueAtElement<double>(w, 5, before[5]);
    setValueAtElement<double>(w, 4, before[4]);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("after writes in place: ") + c.what);
        expectPythonError([&] { c.write(w); }, PyExc_RuntimeError, "unable to set value.");
        EXPECT_EQ(copyElements(w), before) << c.what;
        EXPECT_EQ(runtimeElements(w), before) << c.what;
    }
}

// A runtime copy sharing the array's storage, as a capsule client makes one
// from the address it was handed.
data::Array clientCopyOf(data::impl::ArrayImpl* handedOut) {
    static const auto unshare = data::resolve_entry_point<data::UnshareArrayFn>(data::RuntimeEntry::UnshareArray);
    data::impl::ArrayImpl* copy = nullptr;
    EXPECT_TRUE(unshare(handedOut, false, &copy));
    return data::Array(copy);
}

std::vector<double> elementsOf(const data::Array& a) {
    const auto* d = static_cast<const double*>(vxrt_array_data(a.getImpl()));
    return std::vector<double>(d, d + 6);
}

// After one write the next one goes in place: the wrapper alone holds its
// runtime array. A lasting share of it drops that, so the sharer keeps its
// elements and the wrapper writes into a runtime array of its own.
TEST(SetValue, LastingSharesOfTheRuntimeArrayKeepTheirElements) {
    MDArrayWrapper w(counting2x3(), 'F');
    setValueAtElement<double>(w, 0, 10.0);
    const uint64_t unshares = vxrt_call_count(55);
    setValueAtElement<double>(w, 1, 11.0);
    EXPECT_EQ(vxrt_call_count(55), unshares);  // in place
    MDArrayWrapper other(shareArray(w), 'F');
    setValueAtElement<double>(w, 2, 12.0);
    setValueAtElement<double>(other, 3, 13.0);
    EXPECT_EQ(runtimeElements(w), (std::vector<double>{10, 11, 12, 3, 4, 5}));
    EXPECT_EQ(runtimeElements(other), (std::vector<double>{10, 11, 2, 13, 4, 5}));
    EXPECT_EQ(copyElements(w), runtimeElements(w));
    EXPECT_EQ(copyElements(other), runtimeElements(other));
}

// The hand-out mark goes with the runtime array: a clone that shares a
// handed-out array keeps writing through the unshare check once it alone
// holds it, so a copy the client makes from the address it kept still
// keeps its elements.
TEST(SetValue, AHandedOutRuntimeArrayIsWrittenInPlaceByNoHolder) {
    MDArrayWrapper w(counting2x3(), 'F');
    setValueAtElement<double>(w, 0, 10.0);
    noteArrayHandedOut(w);
    data::impl::ArrayImpl* const handedOut = w.m_array.getImpl();
    MDArrayWrapper clone(shareArray(w), 'F');
    setValueAtElement<double>(w, 1, 11.0);  // w takes a runtime array of its own
    EXPECT_NE(w.m_array.getImpl(), handedOut);
    EXPECT_FALSE(w.m_array.isExposed());
    setValueAtElement<double>(clone, 2, 12.0);  // the clone alone holds the handed-out one
    ASSERT_EQ(clone.m_array.getImpl(), handedOut);
    const data::Array clientCopy = clientCopyOf(handedOut);
    setValueAtElement<double>(clone, 3, 13.0);
    EXPECT_EQ(elementsOf(clientCopy), (std::vector<double>{10, 1, 12, 3, 4, 5}));
    EXPECT_EQ(runtimeElements(clone), (std::vector<double>{10, 1, 12, 13, 4, 5}));
    EXPECT_EQ(copyElements(clone), runtimeElements(clone));
    // The wrapper that moved on writes in place.
    const uint64_t unshares = vxrt_call_count(55);
    setValueAtElement<double>(w, 4, 14.0);
    setValueAtElement<double>(w, 5, 15.0);
    EXPECT_EQ(vxrt_call_count(55), unshares);
    EXPECT_EQ(runtimeElements(w), (std::vector<double>{10, 11, 2, 3, 14, 15}));
}

// A runtime array put into m_array by other means than a write is never
// written through an address cached for the one before it.
TEST(SetValue, AReplacedRuntimeArrayIsNotWrittenThroughTheOldAddress) {
    MDArrayWrapper w(counting2x3(), 'F');
    setValueAtElement<double>(w, 0, 10.0);
    const data::Array old = std::move(w.m_array);  // alive: the new one lies elsewhere
    w.m_array = counting2x3();
    setValueAtElement<double>(w, 1, 11.0);
    EXPECT_EQ(elementsOf(old), (std::vector<double>{10, 1, 2, 3, 4, 5}));
    EXPECT_EQ(runtimeElements(w), (std::vector<double>{0, 11, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vexlar::python
