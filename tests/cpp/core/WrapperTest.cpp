// MDArrayWrapper and MDArrayHandle on arrays made by the stand-in runtime:
// geometry, element numbers, copies and element addresses.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/PythonTestSupport.hpp"

namespace vexlar::python {
namespace {

// Builds small arrays through the runtime's test controls, wraps them in MDArrayWrapper or
// MDArrayHandle and compares the results with values worked out by hand. Most tests share one
// 2-by-3 double array whose element values equal their storage numbers, so a wrong address shows
// up as a wrong number. The wrapper takes over the array and fills its own element copy while it
// is constructed, so storage has to be prepared before that. Failures are armed only after the
// array exists, and the tests compare live counts before and after.
data::Array makeArray(int code, std::vector<size_t> dims) {
    auto* impl = static_cast<data::impl::ArrayImpl*>(vxrt_make_array(code, dims.data(), dims.size()));
    return data::Array(impl);
}

// A 2-by-3 double array holding 0, 1, ... 5 in storage order.
data::Array counting2x3() {
    data::Array a = makeArray(3, {2, 3});
    auto* d = static_cast<double*>(vxrt_array_data(a.getImpl()));
    for (int i = 0; i < 6; ++i) d[i] = i;
    return a;
}

using test::expectPythonError;

struct Geometry {
    int code;
    std::vector<size_t> dims;
    int64_t elemSize;
    std::vector<int64_t> strides;
};

class WrapperGeometry : public ::testing::TestWithParam<Geometry> {};

// Count and byte size are recomputed from the dimensions here, while strides and element size come
// from the parameter, so the two sources check each other.
TEST_P(WrapperGeometry, FieldsFollowTheArray) {
    const Geometry& g = GetParam();
    MDArrayWrapper w(makeArray(g.code, g.dims), 'F');
    int64_t count = 1;
    for (size_t d : g.dims) count *= static_cast<int64_t>(d);
    EXPECT_EQ(w.m_nDim, static_cast<int32_t>(g.dims.size()));
    EXPECT_EQ(w.m_shape, std::vector<int64_t>(g.dims.begin(), g.dims.end()));
    EXPECT_EQ(w.m_elemSizeInBytes, g.elemSize);
    EXPECT_EQ(w.m_bytewiseStrides, g.strides);
    EXPECT_EQ(w.m_numElems, count);
    EXPECT_EQ(w.m_bufferSizeInBytes, count * g.elemSize);
    EXPECT_EQ(w.m_order, 'F');
    EXPECT_EQ(w.m_isReadOnly, 1);
    EXPECT_EQ(w.m_exports, 0);
    EXPECT_NE(w.m_buf, nullptr);
}

// Each stride is the previous stride times the previous dimension, starting at the element size:
// int16 with {2, 3, 4} gives 2, 2*2 = 4 and 4*3 = 12. The empty array keeps 8 first and then gets
// 8*0 = 0.
INSTANTIATE_TEST_SUITE_P(Arrays, WrapperGeometry,
                         ::testing::Values(Geometry{3, {2, 3}, 8, {8, 16}},         // double
                                           Geometry{14, {1, 4}, 8, {8, 8}},         // complex single
                                           Geometry{3, {0, 0}, 8, {8, 0}},          // empty
                                           Geometry{0, {3, 2}, 1, {1, 3}},          // logical
                                           Geometry{7, {2, 3, 4}, 2, {2, 4, 12}},   // int16
                                           Geometry{22, {2, 2}, 16, {16, 32}}));    // complex uint64

// For {1, 2} the number is 1 + 2*2 = 5. Dimensions left out at the end count as index 0, so {} is
// element 0; more indices than dimensions give -1 rather than an error.
TEST(Wrapper, LinearIndexIsTheColumnMajorElementNumber) {
    MDArrayWrapper w(counting2x3(), 'F');
    EXPECT_EQ(linearIndexOf(w, {1, 2}), 5);
    EXPECT_EQ(linearIndexOf(w, {0, 1}), 2);
    EXPECT_EQ(linearIndexOf(w, {1}), 1);
    EXPECT_EQ(linearIndexOf(w, {}), 0);
    EXPECT_EQ(linearIndexOf(w, {0, 0, 0}), -1);
}

TEST(Wrapper, FailedFillReleasesTheArray) {
    const int64_t liveBefore = vxrt_live_arrays();
    const int64_t blocksBefore = vxrt_live_blocks();
    data::Array a = counting2x3();
    // Armed after counting2x3 has run, so the failure hits the wrapper's constructor and not the
    // making of the array.
    vxrt_fail_next(53, 5);  // the type query of the fill
    EXPECT_ANY_THROW(MDArrayWrapper(std::move(a), 'F'));
    vxrt_reset();
    // The local array is still in scope here, so equal counts also show that the move left nothing
    // in it.
    EXPECT_EQ(vxrt_live_arrays(), liveBefore);
    EXPECT_EQ(vxrt_live_blocks(), blocksBefore);
}

TEST(Wrapper, FailedElementCopyAllocationIsAMemoryError) {
    MDArrayWrapper w(counting2x3(), 'F');
    // reallocateBuffer takes its size from this field; 2^62 bytes is more than an allocation can
    // deliver.
    w.m_bufferSizeInBytes = int64_t{1} << 62;
    EXPECT_THROW(reallocateBuffer(w), PythonErrorSet);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_MemoryError));
    // The exception leaves the Python error set, and it would otherwise still be pending in the
    // tests that follow.
    PyErr_Clear();
    EXPECT_EQ(w.m_buf, nullptr);
}

TEST(Wrapper, EmptyArrayStillGetsAnElementCopy) {
    MDArrayWrapper w(makeArray(3, {0, 3}), 'F');
    EXPECT_EQ(w.m_bufferSizeInBytes, 0);
    EXPECT_NE(w.m_buf, nullptr);
}

// The element copy of a middle size that was freed last is kept and handed
// to the next element copy of about its size (a freed pair of equal blocks
// would otherwise shrink the heap), and to no much smaller one.
TEST(Wrapper, FreedElementCopyGoesToTheNextOfItsSize) {
    const int64_t bytes = int64_t{1} << 20;
    char* first = nullptr;
    {
        ElementCopy freed(bytes);
        first = freed.data();
    }
    // Taken before the near-size request on purpose: if this half-size copy accepted the kept
    // block, the 1048476-byte request below could not get it.
    ElementCopy half(bytes / 2);
    EXPECT_NE(half.data(), first);
    ElementCopy next(bytes - 100);
    EXPECT_EQ(next.data(), first);
}

// Offsets are element number times 8 bytes: {1, 2} is element 5, hence base + 40, and {1} is
// element 1, hence base + 8.
TEST(Handle, ElementAddressAndReads) {
    MDArrayHandle h(counting2x3(), SupportedArrayEnum::Double, false, true);
    char* base = h.m_wrapper->m_buf;
    EXPECT_EQ(elementAddress(h, {}), base);
    EXPECT_EQ(elementAddress(h, {1, 2}), base + 40);
    EXPECT_EQ(elementAddress(h, {1}), base + 8);
    EXPECT_EQ(loadElement<double>(elementAddress(h, {1, 1})), 3.0);
    PyRef obj(elementToPyObject<double>(h, {0, 2}));
    EXPECT_EQ(PyFloat_AsDouble(obj.get()), 4.0);
}

TEST(Handle, ItemAddressFixesTheLeadingDimensionsByTheIntegerItems) {
    MDArrayHandle h(counting2x3(), SupportedArrayEnum::Double, false, true);
    // The integer item fixes row 1, so only the last dimension remains free: last = 0, 1, 2
    // reaches elements 1, 3 and 5.
    addIntegerIndex(h, IntegerIndex(1));
    for (int64_t last = 0; last < 3; ++last) {
        const char* at = elementAddressAtLastDimension(h, last, sizeof(double));
        EXPECT_EQ(loadElement<double>(at), static_cast<double>(1 + 2 * last));  // element (1, last)
        EXPECT_EQ(elementAddress(h, fullIndexWith(h, last)), at);
    }
    for (int64_t last : {-1, 3})
        expectPythonError([&] { elementAddressAtLastDimension(h, last, sizeof(double)); }, PyExc_RuntimeError,
                          "index exceeds array dimensions.");
    // The caller's element size is compared with the array's, 4 against 8 here, even though the
    // index itself is valid.
    expectPythonError([&] { elementAddressAtLastDimension(h, 0, sizeof(float)); }, PyExc_RuntimeError,
                      "type does not match.");
    expectPythonError([&] { fullIndexWith(h, -1); }, PyExc_RuntimeError, "index not normalized.");
}

// The limit holds per dimension, not for the element number: {2, 0} would be element 2, which lies
// inside the storage, and is still refused.
TEST(Handle, ElementAddressRefusesWhatLiesOutsideTheArray) {
    MDArrayHandle h(counting2x3(), SupportedArrayEnum::Double, false, true);
    for (const std::vector<int64_t>& index :
         {std::vector<int64_t>{2, 0}, {0, 3}, {-1, 0}, {0, 0, 0}, {1, -1}}) {
        expectPythonError([&] { elementAddress(h, index); }, PyExc_RuntimeError, "index exceeds array dimensions.");
    }
    expectPythonError([&] { elementToPyObject<double>(h, {5, 5}); }, PyExc_RuntimeError,
                      "index exceeds array dimensions.");
}

TEST(Handle, MissingElementCopy) {
    MDArrayHandle h(counting2x3(), SupportedArrayEnum::Double, false, true);
    // The pointer is set aside and put back at the end, so that the handle is destroyed with the
    // buffer it was built with.
    char* saved = std::exchange(h.m_wrapper->m_buf, nullptr);
    expectPythonError([&] { elementAddress(h, {0, 0}); }, PyExc_RuntimeError, "null data pointer.");
    expectPythonError([&] { elementToPyObject<double>(h, {0, 0}); }, PyExc_RuntimeError, "null data pointer.");
    h.m_wrapper->m_buf = saved;
}

TEST(Handle, LogicalBytesReadAsTheirTruth) {
    data::Array a = makeArray(0, {1, 2});
    // Written before the array moves into the handle, because the handle reads from the element
    // copy made at that time.
    static_cast<unsigned char*>(vxrt_array_data(a.getImpl()))[1] = 2;
    MDArrayHandle h(std::move(a), SupportedArrayEnum::Logical, false, true);
    PyRef t(elementToPyObject<bool>(h, {0, 1}));
    PyRef f(elementToPyObject<bool>(h, {0, 0}));
    EXPECT_EQ(t.get(), Py_True);
    EXPECT_EQ(f.get(), Py_False);
}

TEST(Handle, CopySharesTheWrapperAndDropsTheCachedArray) {
    // The Int16 and complex markers do not match the double array on purpose: the copy has to
    // carry the fields over as they stand.
    MDArrayHandle h(counting2x3(), SupportedArrayEnum::Int16, true, true);
    h.m_indexItems.push_back(IntegerIndex(1));
    h.m_numberOfIntegerIndicesSoFar = 1;
    h.m_indexedArrayAsMDA = counting2x3();
    MDArrayHandle copy(h);
    EXPECT_EQ(copy.m_wrapper, h.m_wrapper);
    EXPECT_EQ(copy.m_supportedArrayEnum, SupportedArrayEnum::Int16);
    EXPECT_TRUE(copy.m_isComplex);
    EXPECT_EQ(copy.m_indexItems.size(), 1u);
    EXPECT_EQ(copy.m_numberOfIntegerIndicesSoFar, 1);
    EXPECT_FALSE(copy.m_indexedArrayAsMDA.has_value());
}

}  // namespace
}  // namespace vexlar::python
