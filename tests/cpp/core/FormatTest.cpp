// The element-type table of the Python types: type codes, formats, the
// runtime type mapping and its inverse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/SupportedArrayEnum.hpp"

namespace vexlar::python {
namespace {

// The fields e and isComplex count only when valid is true. Refused codes carry Double and false
// as fillers, which the test never compares.
struct CodeRow {
    int32_t code;
    const char* format;  // null: no format
    bool valid;
    SupportedArrayEnum e;
    bool isComplex;
};

// Valid codes are 0 and 3 to 22. A complex type has the code of its real type plus 10: double is 3
// and complex double 13, uint64 is 12 and its complex form 22. The other rows probe the gap at 1
// and 2, the first code past the end, a negative one and a large one.
const CodeRow kCodes[] = {
    {0, "?", true, SupportedArrayEnum::Logical, false},  {1, nullptr, false, SupportedArrayEnum::Double, false},
    {2, nullptr, false, SupportedArrayEnum::Double, false}, {3, "d", true, SupportedArrayEnum::Double, false},
    {4, "f", true, SupportedArrayEnum::Single, false},   {5, "b", true, SupportedArrayEnum::Int8, false},
    {6, "B", true, SupportedArrayEnum::UInt8, false},    {7, "h", true, SupportedArrayEnum::Int16, false},
    {8, "H", true, SupportedArrayEnum::UInt16, false},   {9, "i", true, SupportedArrayEnum::Int32, false},
    {10, "I", true, SupportedArrayEnum::UInt32, false},  {11, "q", true, SupportedArrayEnum::Int64, false},
    {12, "Q", true, SupportedArrayEnum::UInt64, false},  {13, nullptr, true, SupportedArrayEnum::Double, true},
    {14, nullptr, true, SupportedArrayEnum::Single, true}, {15, nullptr, true, SupportedArrayEnum::Int8, true},
    {16, nullptr, true, SupportedArrayEnum::UInt8, true}, {17, nullptr, true, SupportedArrayEnum::Int16, true},
    {18, nullptr, true, SupportedArrayEnum::UInt16, true}, {19, nullptr, true, SupportedArrayEnum::Int32, true},
    {20, nullptr, true, SupportedArrayEnum::UInt32, true}, {21, nullptr, true, SupportedArrayEnum::Int64, true},
    {22, nullptr, true, SupportedArrayEnum::UInt64, true}, {23, nullptr, false, SupportedArrayEnum::Double, false},
    {-1, nullptr, false, SupportedArrayEnum::Double, false}, {1000, nullptr, false, SupportedArrayEnum::Double, false},
};

TEST(ElementTypeTable, EveryRuntimeCode) {
    for (const CodeRow& row : kCodes) {
        SCOPED_TRACE(row.code);
        const char* format = formatCodeOfArrayType(row.code);
        // A null format does not by itself mean an unknown code: 13 is valid but has no format, as
        // all complex types, while 1 is not valid at all.
        if (row.format == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format, row.format);
        }
        const SupportedArrayType t = supportedEnumOfArrayType(row.code);
        EXPECT_EQ(t.m_isValid, row.valid);
        if (row.valid) {
            EXPECT_EQ(t.m_supportedArrayEnum, row.e);
            EXPECT_EQ(t.m_isComplex, row.isComplex);
            // The inverse mapping needs both the enum and the complex flag. Int16 with the flag
            // must lead back to 17, without it to 7.
            EXPECT_EQ(arrayTypeCodeOf(row.e, row.isComplex), row.code);
        }
    }
}

TEST(ElementTypeTable, NamesAndTypeCodesInEnumOrder) {
    const char* shortNames[] = {"double", "single", "int8",  "uint8",  "int16", "uint16",
                                "int32",  "uint32", "int64", "uint64", "logical"};
    // One k indexes all three tables and the expected names, so their order has to be the same;
    // adding a type in one place only would shift the entries after it.
    for (int k = 0; k < kNumSupportedArrayTypes; ++k) {
        EXPECT_STREQ(arrayTypeShortNames[k], shortNames[k]);
        EXPECT_EQ(std::string(arrayTypeQualifiedNames[k]), std::string("vexlar.") + shortNames[k]);
        // These letters differ from the formats above: 64-bit integers use l and L instead of q
        // and Q, and logical shares B with uint8 instead of having "?". The letter alone thus
        // cannot tell logical from uint8.
        EXPECT_EQ(arrayArrayTypeCodes[k], "dfbBhHiIlLB"[k]);
    }
    // A complex element goes by the class name of its component type.
    EXPECT_STREQ(elementClassName<std::complex<int64_t>>, "int64");
    EXPECT_STREQ(elementClassName<float>, "single");
    // char16_t has no entry among the eleven names and yields "double".
    EXPECT_STREQ(elementClassName<char16_t>, "double");
    EXPECT_EQ(supportedArrayEnum<bool>, SupportedArrayEnum::Logical);
    EXPECT_EQ(supportedArrayEnum<std::complex<uint16_t>>, SupportedArrayEnum::UInt16);
}

}  // namespace
}  // namespace vexlar::python
