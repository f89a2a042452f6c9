// The older entry points behind the iterators: complex element addresses
// through an element reference when entry 113 is missing, and begin and end
// through entries 57 and 58 when 114 and 115 are missing. Each scenario runs
// in a new process, where the entry caches start empty.
#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

template <typename T>
class ComplexFallback : public RuntimeTest {};

using ComplexTypes = ::testing::Types<std::complex<double>, std::complex<float>, std::complex<int8_t>,
                                      std::complex<uint8_t>, std::complex<int16_t>, std::complex<uint16_t>,
                                      std::complex<int32_t>, std::complex<uint32_t>, std::complex<int64_t>,
                                      std::complex<uint64_t>>;
TYPED_TEST_SUITE(ComplexFallback, ComplexTypes);

TYPED_TEST(ComplexFallback, ElementAddressComesFromAReferenceWhen113IsMissing) {
    using T = TypeParam;
    VEXLAR_IN_FRESH_PROCESS({
        vxrt_set_entry_present(113, 0);
        ArrayFactory factory;
        TypedArray<T> array = makeSampleArray<T>(factory, {3, 1});
        const TypedArray<T>& reader = array;
        vxrt_reset();
        vxrt_set_entry_present(113, 0);
        int i = 0;
        const auto end = reader.end();
        for (auto it = reader.begin(); it != end; ++it, ++i) {
            EXPECT_EQ(*it, sampleValue<T>(i));
        }
        EXPECT_EQ(vxrt_lookup_count(113), 1u);  // once for the read-only form
        for (const int entry : {72, 94, 23, 64}) {
            EXPECT_EQ(vxrt_call_count(entry), 2u) << "entry " << entry;  // begin and end
        }
        EXPECT_EQ(vxrt_call_count(113), 0u);
        *(array.begin() + 2) = sampleValue<T>(8);
        *(array.begin() + 1) = sampleValue<T>(9);
        EXPECT_EQ(vxrt_lookup_count(113), 2u);  // once more, for the writable form
        EXPECT_EQ(*(reader.begin() + 2), sampleValue<T>(8));
        EXPECT_EQ(*(reader.begin() + 1), sampleValue<T>(9));
        EXPECT_EQ(vxrt_live_references(), 0);
    });
}

class BeginEndFallback : public RuntimeTest {};

TEST_F(BeginEndFallback, Entries57And58ServeWhen114And115AreMissing) {
    VEXLAR_IN_FRESH_PROCESS({
        vxrt_set_entry_present(114, 0);
        vxrt_set_entry_present(115, 0);
        ArrayFactory factory;
        TypedArray<uint16_t> array = makeSampleArray<uint16_t>(factory, {2, 2});
        const TypedArray<uint16_t>& reader = array;
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(reader.end() - reader.begin(), 4);
            *(array.begin() + 3) = static_cast<uint16_t>(40 + round);
        }
        EXPECT_EQ(*(reader.cbegin() + 3), 42);
        EXPECT_EQ(vxrt_lookup_count(114), 2u);  // begin() and begin() const, once each
        EXPECT_EQ(vxrt_lookup_count(115), 1u);
        EXPECT_EQ(vxrt_call_count(57), 7u);
        EXPECT_EQ(vxrt_call_count(58), 3u);
        EXPECT_EQ(vxrt_call_count(114) + vxrt_call_count(115), 0u);
    });
}

}  // namespace
}  // namespace vexlar::data::test
