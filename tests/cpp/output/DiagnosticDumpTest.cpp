// The diagnostic dump: the text of a handle, its index items and its wrapper,
// compared line by line with what a developer reading it relies on.
#include <gtest/gtest.h>

#include <Python.h>

#include <complex>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/TestControls.h"
#include "data/Array.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/MDArrayWrapper.hpp"
#include "output/DiagnosticDump.hpp"

namespace vexlar::python {
namespace {

// A runtime array of the given type code and dimensions holding `elements`
// (raw bytes, column-major).
template <typename T>
data::Array makeArray(data::ArrayTypeCode code, std::vector<std::size_t> dims, std::initializer_list<T> elements) {
    // Nothing checks that T fits the type code or that the elements fill the dimensions; the
    // caller must match both. Logical arrays, for instance, are filled from bool or from single
    // bytes.
    void* impl = vxrt_make_array(static_cast<int>(code), dims.data(), dims.size());
    // An empty list may have a null begin(), which memcpy must not be given even for zero bytes,
    // so the copy is skipped.
    if (elements.size() != 0) std::memcpy(vxrt_array_data(impl), elements.begin(), elements.size() * sizeof(T));
    return data::Array(static_cast<data::impl::ArrayImpl*>(impl));
}

std::string dump(const MDArrayHandle& handle) {
    std::ostringstream os;
    print(handle, os);
    return os.str();
}

std::string wrapperDump(const MDArrayWrapper& wrapper) {
    std::ostringstream os;
    print(wrapper, os);
    return os.str();
}

// Resets the runtime before each test, so no state or counts carry over from an earlier one. The
// parameterized suite below does not derive from this class and does its own reset.
class DiagnosticDumpTest : public ::testing::Test {
protected:
    void SetUp() override { vxrt_reset(); }
};

// The whole text is compared, so line order and the space after each list item count, and the
// empty line is one of the seventeen. The sizes follow from the shape: 2 elements of 8 bytes make
// 16, and the column-major strides are 8 and 8 * 1 = 8.
TEST_F(DiagnosticDumpTest, FreshDoubleArrayDumpsSeventeenLines) {
    MDArrayHandle handle(makeArray<double>(data::ArrayTypeCode::Double, {1, 2}, {1.5, 2.0}),
                         SupportedArrayEnum::Double, false, true);
    EXPECT_EQ(dump(handle),
              "MDArrayWrapper: \n"
              "MDA buffer: 1.5 2 \n"
              "m_shape: 1 2 \n"
              "m_bytewiseStrides: 8 8 \n"
              "m_order: F\n"
              "m_isReadOnly: 1\n"
              "m_exports: 0\n"
              "m_nDim: 2\n"
              "m_numElems: 2\n"
              "m_bufferSizeInBytes: 16\n"
              "m_elemSizeInBytes: 8\n"
              "m_buf: 1.5 2 \n"
              "\n"
              "m_supportedArrayEnum: 0\n"
              "m_isComplex: 0\n"
              "m_numberOfIntegerIndicesSoFar: 0\n"
              "m_indexedArrayAsMDA: None\n");
}

// The items are put into the fields directly, three of them on a two-dimensional array, because
// the dump prints what is there without checking it against the shape. Only the integer item
// counts towards m_numberOfIntegerIndicesSoFar.
TEST_F(DiagnosticDumpTest, IndexItemsFollowTheComplexityLine) {
    MDArrayHandle array(makeArray<double>(data::ArrayTypeCode::Double, {1, 2}, {1.5, 2.0}),
                        SupportedArrayEnum::Double, false, true);
    MDArrayHandle view(array);
    IntegerIndex first(0);
    first.m_isNormalized = true;
    view.m_indexItems.emplace_back(first);
    view.m_numberOfIntegerIndicesSoFar = 1;
    // A default slice has no values yet: its four fields print as None and its flag as 0.
    view.m_indexItems.emplace_back(SliceIndex());
    SliceIndex set(1, 2, 1, 1);
    set.m_isNormalized = true;
    view.m_indexItems.emplace_back(set);
    const std::string text = dump(view);
    // Searched as one block, so the items must appear in the order they were added with no other
    // line between them.
    EXPECT_NE(text.find("m_isComplex: 0\n"
                        "m_index: 0\n"
                        "m_isNormalized: 1\n"
                        "m_start: None\n"
                        "m_stop: None\n"
                        "m_step: None\n"
                        "m_slice_len: None\n"
                        "m_isNormalized: 0\n"
                        "m_start: 1\n"
                        "m_stop: 2\n"
                        "m_step: 1\n"
                        "m_slice_len: 1\n"
                        "m_isNormalized: 1\n"
                        "m_numberOfIntegerIndicesSoFar: 1\n"),
              std::string::npos)
        << text;
}

// make is a plain function pointer, which lambdas without captures convert to. Each array is thus
// built inside its test, after the reset, and not while the table is initialized.
struct ElementCase {
    const char* name;
    data::Array (*make)();
    SupportedArrayEnum type;
    bool isComplex;
    const char* elements;  // the text after "MDA buffer: " and "m_buf: "
};

// Each row pins one formatting rule. 8-bit integers print as characters, so 65 gives A, also
// inside a complex pair. Logical bytes print as truth values, so 128 gives 1. The largest uint64
// must not turn into -1, and a single keeps six significant digits, so 1/3 gives 0.333333.
const ElementCase kElementCases[] = {
    {"int8_as_characters",
     [] { return makeArray<int8_t>(data::ArrayTypeCode::Int8, {1, 2}, {65, 66}); }, SupportedArrayEnum::Int8, false,
     "A B "},
    {"complex_double",
     [] { return makeArray<std::complex<double>>(data::ArrayTypeCode::ComplexDouble, {1, 1}, {{1.0, 2.0}}); },
     SupportedArrayEnum::Double, true, "(1,2) "},
    {"logical", [] { return makeArray<bool>(data::ArrayTypeCode::Logical, {1, 2}, {true, false}); },
     SupportedArrayEnum::Logical, false, "1 0 "},
    // bytes other than 0 and 1, as an array handed in through the capsule may hold
    {"logical_bytes_as_truth",
     [] { return makeArray<unsigned char>(data::ArrayTypeCode::Logical, {1, 3}, {2, 0, 128}); },
     SupportedArrayEnum::Logical, false, "1 0 1 "},
    {"uint64_unsigned",
     [] { return makeArray<uint64_t>(data::ArrayTypeCode::UInt64, {1, 1}, {18446744073709551615ULL}); },
     SupportedArrayEnum::UInt64, false, "18446744073709551615 "},
    {"int16_signed", [] { return makeArray<int16_t>(data::ArrayTypeCode::Int16, {2, 1}, {-3, 7}); },
     SupportedArrayEnum::Int16, false, "-3 7 "},
    {"single_precision", [] { return makeArray<float>(data::ArrayTypeCode::Single, {1, 2}, {1.0f / 3, 1e20f}); },
     SupportedArrayEnum::Single, false, "0.333333 1e+20 "},
    {"complex_uint8_as_characters",
     [] { return makeArray<std::complex<uint8_t>>(data::ArrayTypeCode::ComplexUInt8, {1, 1}, {{67, 68}}); },
     SupportedArrayEnum::UInt8, true, "(C,D) "},
    {"empty", [] { return makeArray<double>(data::ArrayTypeCode::Double, {0, 0}, {}); }, SupportedArrayEnum::Double,
     false, ""},
};

class ElementTextTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementTextTest, ArrayAndElementCopyShowTheSameElements) {
    vxrt_reset();
    const ElementCase& c = GetParam();
    MDArrayHandle handle(c.make(), c.type, c.isComplex, true);
    const std::string text = dump(handle);
    // The line end belongs to the search, so extra elements after the expected ones fail. For the
    // empty array it demands nothing after the label.
    EXPECT_NE(text.find(std::string("MDA buffer: ") + c.elements + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("m_buf: ") + c.elements + "\n\n"), std::string::npos) << text;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Elements, ElementTextTest, ::testing::ValuesIn(kElementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticDumpTest, MissingElementCopyPrintsNullAndOneMoreEmptyLine) {
    MDArrayWrapper wrapper(makeArray<double>(data::ArrayTypeCode::Double, {1, 2}, {1.5, 2.0}), 'F');
    // The buffer pointer is set aside and put back right after the dump. This has to happen before
    // the first ASSERT, which can leave the test early and would let the wrapper be destroyed
    // without its buffer.
    char* kept = wrapper.m_buf;
    wrapper.m_buf = nullptr;
    const std::string text = wrapperDump(wrapper);
    wrapper.m_buf = kept;
    const std::string tail = "m_elemSizeInBytes: 8\nm_buf: null\n\n";
    // Guards the subtraction below: with a shorter text the unsigned result would wrap around and
    // substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(DiagnosticDumpTest, CachedIndexedArrayEndsTheDumpWithoutLineEnd) {
    MDArrayHandle handle(makeArray<int32_t>(data::ArrayTypeCode::Int32, {1, 2}, {7, 8}),
                         SupportedArrayEnum::Int32, false, true);
    // Set by hand to stand for a cached result. Its elements replace the word None and are
    // followed by a space only, so whatever is written to the stream next continues on the same
    // line.
    handle.m_indexedArrayAsMDA = makeArray<int32_t>(data::ArrayTypeCode::Int32, {1, 1}, {8});
    const std::string text = dump(handle);
    const std::string tail = "m_numberOfIntegerIndicesSoFar: 0\nm_indexedArrayAsMDA: 8 ";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(DiagnosticDumpTest, DumpChangesNothing) {
    MDArrayHandle handle(makeArray<double>(data::ArrayTypeCode::Double, {2, 1}, {1.0, 2.0}),
                         SupportedArrayEnum::Double, false, true);
    // Counted once the handle exists, so an array or iterator that the dump created and kept would
    // raise these numbers.
    const int64_t arrays = vxrt_live_arrays();
    const int64_t iterators = vxrt_live_iterators();
    const std::string first = dump(handle);
    // A second dump must give the same text, which would differ if the first had altered a printed
    // field.
    EXPECT_EQ(dump(handle), first);
    EXPECT_EQ(vxrt_live_arrays(), arrays);
    EXPECT_EQ(vxrt_live_iterators(), iterators);
}

}  // namespace
}  // namespace vexlar::python
