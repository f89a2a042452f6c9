// The element write on a wrapper over a stand-in runtime array: both stores
// take the value, or neither does.
#include <Python.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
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
}

}  // namespace
}  // namespace vexlar::python
