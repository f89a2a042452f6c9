// The parts of an array (real, imaginary, non-complex): both stores of the
// new wrapper, its runtime array and its element copy, hold the component
// values of the whole source array in storage order, small and large arrays
// alike, and its large blocks are advised for transparent huge pages.
#include <Python.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"
#include "output/Parts.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/MemoryMapSupport.hpp"

namespace vexlar::python {
namespace {

// A runtime array of the given type code and dimensions holding `bytes`
// (column-major element bytes).
data::Array makeArray(int code, std::vector<std::size_t> dims, const std::vector<unsigned char>& bytes) {
    void* impl = vxrt_make_array(code, dims.data(), dims.size());
    if (!bytes.empty()) std::memcpy(vxrt_array_data(impl), bytes.data(), bytes.size());
    return data::Array(static_cast<data::impl::ArrayImpl*>(impl));
}

template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::vector<unsigned char> runtimeBytes(const data::Array& array, std::size_t bytes) {
    const auto* first = static_cast<const unsigned char*>(vxrt_array_data(array.getImpl()));
    return std::vector<unsigned char>(first, first + bytes);
}

std::vector<unsigned char> elementCopyBytes(const MDArrayWrapper& w) {
    const auto* first = reinterpret_cast<const unsigned char*>(w.m_buf);
    return std::vector<unsigned char>(first, first + w.m_bufferSizeInBytes);
}

// The part of the wrapper, with the checks every part passes: a 1-by-N
// array of elements of `componentSize` bytes whose runtime array and element
// copy both hold `expected`.
std::shared_ptr<MDArrayWrapper> checkedPart(const MDArrayWrapper& source, ArrayPart which, std::size_t componentSize,
                                            const std::vector<unsigned char>& expected) {
    data::ArrayFactory factory;
    std::shared_ptr<MDArrayWrapper> part = getPart(source, factory, which);
    const auto n = static_cast<std::size_t>(source.m_numElems);
    EXPECT_EQ(part->m_array.fetchDimensions(), (std::vector<std::size_t>{1, n}));
    EXPECT_EQ(part->m_shape, (std::vector<int64_t>{1, static_cast<int64_t>(n)}));
    EXPECT_EQ(part->m_elemSizeInBytes, static_cast<int64_t>(componentSize));
    EXPECT_EQ(part->m_bytewiseStrides,
              (std::vector<int64_t>{static_cast<int64_t>(componentSize), static_cast<int64_t>(componentSize)}));
    EXPECT_EQ(part->m_bufferSizeInBytes, static_cast<int64_t>(n * componentSize));
    EXPECT_EQ(part->m_order, 'F');
    EXPECT_TRUE(elementCopyBytes(*part) == expected) << "element copy";
    EXPECT_TRUE(runtimeBytes(part->m_array, n * componentSize) == expected) << "runtime array";
    return part;
}

// Element counts: odd and even ones, and past the size from which blocks
// are advised for huge pages (odd and even; not a multiple of any copy
// width).
std::vector<std::size_t> counts(std::size_t componentSize) {
    return {1, 2, 7, 8, kLargeBlockBytes / componentSize + 13, kLargeBlockBytes / componentSize + 14};
}

class Parts : public ::testing::Test {
protected:
    void SetUp() override { vxrt_reset(); }
};

TEST_F(Parts, RealAndImaginaryOfComplexDoublesInBothStores) {
    for (std::size_t n : counts(sizeof(double))) {
        std::vector<std::complex<double>> z(n);
        std::vector<double> re(n), im(n);
        for (std::size_t j = 0; j < n; ++j) {
            re[j] = 0.5 + static_cast<double>(j);
            im[j] = -0.25 - 3.0 * static_cast<double>(j);
            z[j] = {re[j], im[j]};
        }
        MDArrayWrapper w(makeArray(13, {1, n}, bytesOf(z)), 'F');
        checkedPart(w, ArrayPart::Real, sizeof(double), bytesOf(re));
        checkedPart(w, ArrayPart::Imaginary, sizeof(double), bytesOf(im));
    }
}

TEST_F(Parts, ComplexIntegerAndSingleComponentsKeepTheirWidth) {
    const std::size_t n = 5;
    std::vector<int64_t> z64{INT64_MIN, 1, INT64_MAX, -2, 3, 4, (int64_t{1} << 53) + 1, 5, 6, 7};
    MDArrayWrapper w64(makeArray(21, {n, 1}, bytesOf(z64)), 'F');
    checkedPart(w64, ArrayPart::Real, 8, bytesOf(std::vector<int64_t>{INT64_MIN, INT64_MAX, 3, (int64_t{1} << 53) + 1, 6}));
    checkedPart(w64, ArrayPart::Imaginary, 8, bytesOf(std::vector<int64_t>{1, -2, 4, 5, 7}));
    std::vector<float> z32{0.1f, -0.2f, 1e30f, -1e-30f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    MDArrayWrapper w32(makeArray(14, {1, n}, bytesOf(z32)), 'F');
    checkedPart(w32, ArrayPart::Real, 4, bytesOf(std::vector<float>{0.1f, 1e30f, 3.0f, 5.0f, 7.0f}));
    checkedPart(w32, ArrayPart::Imaginary, 4, bytesOf(std::vector<float>{-0.2f, -1e-30f, 4.0f, 6.0f, 8.0f}));
}

TEST_F(Parts, NoncomplexElementsInBothStores) {
    for (std::size_t n : counts(sizeof(int16_t))) {
        std::vector<int16_t> v(n);
        for (std::size_t j = 0; j < n; ++j) v[j] = static_cast<int16_t>(j * 7919u);
        MDArrayWrapper w(makeArray(7, {n, 1}, bytesOf(v)), 'F');
        checkedPart(w, ArrayPart::Data, sizeof(int16_t), bytesOf(v));
    }
}

// Any byte of a logical element is true when it is not 0; both stores of
// the part hold exactly 0 or 1.
TEST_F(Parts, LogicalElementsAreTheirTruthInBothStores) {
    for (std::size_t n : counts(1)) {
        std::vector<unsigned char> stored(n), truth(n);
        for (std::size_t j = 0; j < n; ++j) {
            stored[j] = static_cast<unsigned char>(j % 5 == 0 ? 0 : j * 37 + 1);
            truth[j] = stored[j] != 0 ? 1 : 0;
        }
        MDArrayWrapper w(makeArray(0, {1, n}, stored), 'F');
        checkedPart(w, ArrayPart::Data, 1, truth);
    }
}

TEST_F(Parts, PartOfAnEmptyArrayIsEmptyInBothStores) {
    MDArrayWrapper w(makeArray(13, {0, 3}, {}), 'F');
    checkedPart(w, ArrayPart::Real, sizeof(double), {});
}

TEST_F(Parts, LargeBlocksOfAPartAreAdvisedForHugePages) {
    if (!test::haveTransparentHugePages()) GTEST_SKIP() << "no transparent huge pages";
    const std::size_t n = kLargeBlockBytes / sizeof(double) + 1;
    MDArrayWrapper w(makeArray(13, {n, 1}, {}), 'F');
    data::ArrayFactory factory;
    std::shared_ptr<MDArrayWrapper> part = getPart(w, factory, ArrayPart::Imaginary);
    EXPECT_TRUE(test::advisedForHugePages(part->m_buf + n * 4)) << test::vmFlagsAt(part->m_buf + n * 4);
    const char* block = static_cast<const char*>(vxrt_array_data(part->m_array.getImpl()));
    EXPECT_TRUE(test::advisedForHugePages(block + n * 4)) << test::vmFlagsAt(block + n * 4);
}

}  // namespace
}  // namespace vexlar::python
