// The array factory, element buffers, the buffer take-out, scalars and the
// complex element references.
#include <cstring>

#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

template <typename T>
T elementOf(const Array& array, std::size_t i) {
    return static_cast<const T*>(vxrt_array_data(array.getImpl()))[i];
}

class Factory : public RuntimeTest {};

TEST_F(Factory, BufferFreesItsBlockOnceAndAMovedFromBufferNothing) {
    ArrayFactory factory;
    {
        ElementBuffer<double> first = factory.makeBuffer<double>(4);
        ASSERT_NE(first.data(), nullptr);
        EXPECT_EQ(vxrt_live_blocks(), 1);
        ElementBuffer<double> second(std::move(first));
        EXPECT_EQ(first.data(), nullptr);
        ElementBuffer<double> third = factory.makeBuffer<double>(2);
        third = std::move(second);  // frees the block third held
        EXPECT_EQ(vxrt_live_blocks(), 1);
        ElementBuffer<double> empty;
        EXPECT_EQ(empty.data(), nullptr);
    }
    EXPECT_EQ(vxrt_live_blocks(), 0);
}

TEST_F(Factory, ZeroCountIsAskedForAndItsBufferDropsCleanly) {
    ArrayFactory factory;
    { ElementBuffer<int16_t> none = factory.makeBuffer<int16_t>(0); }
    EXPECT_EQ(vxrt_call_count(13), 1u);
    EXPECT_EQ(vxrt_live_blocks(), 0);
}

TEST_F(Factory, ArrayFromBufferTakesTheBlockWithoutCopying) {
    ArrayFactory factory;
    ElementBuffer<int32_t> buffer = factory.makeBuffer<int32_t>(6);
    for (int i = 0; i < 6; ++i) {
        buffer.data()[i] = 10 * i;
    }
    const int32_t* block = buffer.data();
    TypedArray<int32_t> array = factory.makeArrayFromBuffer<int32_t>({2, 3}, std::move(buffer));
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(vxrt_array_data(array.getImpl()), block);
    EXPECT_EQ(array.fetchDimensions(), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(array.fetchArrayType(), 9);
    EXPECT_EQ(elementOf<int32_t>(array, 5), 50);
}

TEST_F(Factory, BothLayoutsGoToTheLayoutAwareEntryUnchanged) {
    ArrayFactory factory;
    ElementBuffer<double> rows = factory.makeBuffer<double>(6);
    for (int i = 0; i < 6; ++i) {
        rows.data()[i] = i + 1;  // 2-by-3, last index fastest
    }
    TypedArray<double> fromRows = factory.makeArrayFromBuffer<double>({2, 3}, std::move(rows), BufferLayout::RowMajor);
    TypedArray<double> fromColumns = makeSampleArray<double>(factory, {2, 3});
    EXPECT_EQ(vxrt_call_count(110), 2u);
    EXPECT_EQ(vxrt_lookup_count(11), 0u);
    const double expectedColumnMajor[] = {1, 4, 2, 5, 3, 6};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(elementOf<double>(fromRows, i), expectedColumnMajor[i]) << i;
    }
}

TEST_F(Factory, FailedAdoptionLeavesTheCallersBufferEmpty) {
    ArrayFactory factory;
    ElementBuffer<float> buffer = factory.makeBuffer<float>(3);
    vxrt_fail_next(110, 26);
    EXPECT_ARRAY_EXCEPTION(factory.makeArrayFromBuffer<float>({1, 3}, std::move(buffer)), 26,
                           "Number of elements exceeds max.");
    EXPECT_EQ(buffer.data(), nullptr);  // the block went to the runtime, which freed it
}

TEST_F(Factory, ArraysAndBuffersOutliveTheirFactory) {
    auto maker = std::make_unique<ArrayFactory>();
    ElementBuffer<uint8_t> buffer = maker->makeBuffer<uint8_t>(2);
    buffer.data()[0] = 7;
    buffer.data()[1] = 9;
    TypedArray<double> early = makeSampleArray<double>(*maker, {1, 2});
    maker.reset();
    EXPECT_EQ(vxrt_live_factories(), 0);
    ArrayFactory other;
    TypedArray<uint8_t> late = other.makeArrayFromBuffer<uint8_t>({2, 1}, std::move(buffer));
    EXPECT_EQ(elementOf<uint8_t>(late, 1), 9);
    EXPECT_EQ(elementOf<double>(early, 1), 2.0);
}

TEST_F(Factory, FailingFactoryCreationThrowsAndHoldsNothing) {
    vxrt_fail_next(14, 19);
    EXPECT_ARRAY_EXCEPTION(ArrayFactory(), 19, "Not enough memory available to support the request.");
    EXPECT_EQ(vxrt_call_count(15), 0u);
}

// --- scalars -------------------------------------------------------------------

template <typename T>
class Scalars : public RuntimeTest {};

using ScalarTypes = ::testing::Types<bool, double, float, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
                                     int64_t, uint64_t, std::complex<double>, std::complex<float>,
                                     std::complex<int8_t>, std::complex<uint8_t>, std::complex<int16_t>,
                                     std::complex<uint16_t>, std::complex<int32_t>, std::complex<uint32_t>,
                                     std::complex<int64_t>, std::complex<uint64_t>>;
TYPED_TEST_SUITE(Scalars, ScalarTypes);

TYPED_TEST(Scalars, ScalarIsOneByOneAndHoldsTheValue) {
    using T = TypeParam;
    ArrayFactory factory;
    const T value = sampleValue<T>(5);
    TypedArray<T> scalar = factory.makeScalar<T>(value);
    EXPECT_EQ(scalar.fetchDimensions(), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(scalar.fetchArrayType(), arrayTypeCodeOf<T>);
    EXPECT_EQ(elementOf<T>(scalar, 0), value);
    if constexpr (isComplex<T>) {
        // a new 1-by-1 array whose element is set through a reference
        EXPECT_EQ(vxrt_call_count(3), 0u);
        EXPECT_EQ(vxrt_call_count(1), 1u);
        EXPECT_EQ(vxrt_call_count(96), 1u);
        EXPECT_EQ(vxrt_call_count(23), 1u);
        EXPECT_EQ(vxrt_live_references(), 0);
        EXPECT_EQ(factory.makeScalar<T>(T()).fetchArrayType(), arrayTypeCodeOf<T>);
    } else {
        EXPECT_EQ(vxrt_call_count(3), 1u);
    }
}

// --- complex element references ------------------------------------------------

class ComplexReferences : public RuntimeTest {};

TEST_F(ComplexReferences, AssignmentPassesThePartsAsComponentValues) {
    ArrayFactory factory;
    TypedArray<std::complex<int16_t>> array = factory.makeArrayWithDims<std::complex<int16_t>>({2, 2});
    auto ref = array.elementRef(3);
    ref = std::complex<int16_t>(3, 4);
    EXPECT_EQ(elementOf<std::complex<int16_t>>(array, 3), std::complex<int16_t>(3, 4));
    (ref = std::complex<int16_t>(-5, 6)) = std::complex<int16_t>(7, -8);
    EXPECT_EQ(vxrt_call_count(96), 3u);
    EXPECT_EQ(elementOf<std::complex<int16_t>>(array, 3), std::complex<int16_t>(7, -8));
}

TEST_F(ComplexReferences, FailingStatusesThrowAndNoReferenceIsLeft) {
    ArrayFactory factory;
    TypedArray<std::complex<double>> array = factory.makeArrayWithDims<std::complex<double>>({1, 2});
    EXPECT_ARRAY_EXCEPTION(array.elementRef(2), 1, "Array index is invalid.");
    auto ref = array.elementRef(1);
    vxrt_fail_next(96, 8);
    EXPECT_ARRAY_EXCEPTION(ref = std::complex<double>(1, 2), 8, "Data type mismatch.");
    EXPECT_EQ(vxrt_call_count(55), 2u);  // every elementRef unshares first
}

TEST_F(ComplexReferences, WriteThroughAReferenceLeavesOtherHoldersTheOldElements) {
    ArrayFactory factory;
    TypedArray<std::complex<float>> writer = makeSampleArray<std::complex<float>>(factory, {1, 3});
    TypedArray<std::complex<float>> reader(writer);
    auto* shared = reader.getImpl();
    writer.elementRef(1) = std::complex<float>(-1, -1);
    EXPECT_NE(writer.getImpl(), shared);
    EXPECT_EQ(reader.getImpl(), shared);
    EXPECT_EQ(writer.useCount(), 1);
    EXPECT_EQ(reader.useCount(), 1);
    EXPECT_EQ(elementOf<std::complex<float>>(writer, 1), std::complex<float>(-1, -1));
    EXPECT_EQ(elementOf<std::complex<float>>(reader, 1), sampleValue<std::complex<float>>(1));
    auto* own = writer.getImpl();
    writer.elementRef(0) = std::complex<float>(5, 5);  // sole holder: the handle stays
    EXPECT_EQ(writer.getImpl(), own);
}

// --- buffer take-out -------------------------------------------------------------

class ReleaseBuffer : public RuntimeTest {};

TEST_F(ReleaseBuffer, SoleHolderHandsItsBlockOver) {
    ArrayFactory factory;
    TypedArray<int64_t> array = makeSampleArray<int64_t>(factory, {3, 2});
    const void* storage = vxrt_array_data(array.getImpl());
    ElementBuffer<int64_t> buffer = array.releaseBuffer();
    EXPECT_EQ(buffer.data(), storage);  // told it was the only holder: no copy
    EXPECT_EQ(buffer.data()[4], 5);
    EXPECT_EQ(array.fetchElementCount(), 0u);
}

TEST_F(ReleaseBuffer, SharedArrayGivesACopyAndKeepsItsElements) {
    ArrayFactory factory;
    TypedArray<uint16_t> array = makeSampleArray<uint16_t>(factory, {2, 2});
    TypedArray<uint16_t> copy(array);
    ElementBuffer<uint16_t> buffer = copy.releaseBuffer();
    EXPECT_NE(buffer.data(), vxrt_array_data(array.getImpl()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer.data()[i], sampleValue<uint16_t>(i));
        EXPECT_EQ(elementOf<uint16_t>(copy, i), sampleValue<uint16_t>(i));
    }
    EXPECT_EQ(copy.fetchDimensions(), (std::vector<std::size_t>{2, 2}));
}

TEST_F(ReleaseBuffer, EmptyValueFailsWithoutCallingTheRuntime) {
    ArrayFactory factory;
    TypedArray<double> array = makeSampleArray<double>(factory, {1, 1});
    TypedArray<double> taker(std::move(array));
    EXPECT_ARRAY_EXCEPTION(array.releaseBuffer(), 28, "Can't release the buffer of an empty Array");
    EXPECT_EQ(vxrt_call_count(60), 0u);
}

}  // namespace
}  // namespace vexlar::data::test
