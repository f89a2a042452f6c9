// Status codes to exception classes, and the release check of entry-point
// resolution.
#include <climits>
#include <optional>

#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

struct StatusCase {
    int status;
    int code;
    const char* what;
};

constexpr const char* kSystemError = "System Error.";
constexpr const char* kLayout = "Memory layout mismatch.";

const StatusCase kStatusCases[] = {
    {1, 1, "Array index is invalid."},
    {2, 2, "String index must be last."},
    {3, 3, "String index not valid for this array."},
    {4, 20, kSystemError},
    {5, 5, "Not enough indices provided."},
    {6, 6, "Too many indices provided."},
    {7, 7, "Can only provide one string index."},
    {8, 8, "Data type mismatch."},
    {9, 9, "Array type mismatch."},
    {10, 10, "Field does not exist in this struct."},
    {11, 20, kSystemError},
    {12, 20, kSystemError},
    {13, 13, "Must specify a class name."},
    {14, 14, "Wrong number of enums supplied."},
    {15, 20, kSystemError},
    {16, 16, "Can't create a std::string from this data."},
    {17, 20, kSystemError},
    {18, 18, "Duplicate field names not allowed."},
    {19, 19, "Not enough memory available to support the request."},
    {20, 20, kSystemError},
    {21, 21, "Can't index into an empty array."},
    {22, 20, kSystemError},  // code 22 is the client's own
    {23, 23, kLayout},
    {24, 24, kLayout},
    {25, 25, kLayout},
    {26, 26, "Number of elements exceeds max."},
    {27, 27,
     "ObjectArray not created. Elements must belong to the same class, or to classes that are part "
     "of a heterogeneous hierarchy."},
    {28, 28, ""},
    {29, 29, ""},
    {30, 20, kSystemError},
    {-1, 20, kSystemError},
    {INT_MIN, 20, kSystemError},
    {INT_MAX, 20, kSystemError},
    {1000, 20, kSystemError},
};

// what() through the class of code N, or a marker when another class leaves.
template <int N>
std::string whatThroughClass(int status) {
    try {
        throw_for_status(status, std::string());
    } catch (const ArrayExceptionOf<N>& e) {
        return e.what();
    } catch (...) {
        return "<another class>";
    }
    return "<nothing thrown>";
}

std::string whatThroughClassOfCode(int code, int status) {
    switch (code) {
#define VEXLAR_TEST_CLASS_CASE(N) \
    case N:                       \
        return whatThroughClass<N>(status);
        VEXLAR_FOR_EACH_ARRAY_EXCEPTION_CODE(VEXLAR_TEST_CLASS_CASE)
#undef VEXLAR_TEST_CLASS_CASE
        default:
            return "<no class>";
    }
}

TEST(ThrowForStatus, ZeroReturns) {
    EXPECT_NO_THROW(throw_for_status(0, std::string("ignored")));
    EXPECT_NO_THROW(throw_for_status(0));
}

TEST(ThrowForStatus, EachStatusThrowsItsClassWithItsText) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        const Caught caught = catchArrayException([&] { throw_for_status(c.status, std::string()); });
        EXPECT_EQ(caught.code, c.code);
        EXPECT_EQ(caught.classesMatching, 1);  // the classes of different codes are distinct
        EXPECT_EQ(caught.what, c.what);
        EXPECT_EQ(whatThroughClassOfCode(c.code, c.status), c.what);
        try {
            throw_for_status(c.status, std::string());
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

TEST(ThrowForStatus, MessageArgumentIsTheTextOfCodes28And29Only) {
    const std::string message = "caller's text";
    EXPECT_EQ(catchArrayException([&] { throw_for_status(28, message); }).what, message);
    EXPECT_EQ(catchArrayException([&] { throw_for_status(29, message); }).what, message);
    EXPECT_EQ(catchArrayException([&] { throw_for_status(1, message); }).what, "Array index is invalid.");
    EXPECT_EQ(catchArrayException([&] { throw_for_status(-5, message); }).what, kSystemError);
}

TEST(ThrowForStatus, HandlerOfCode23DoesNotCatchTheOtherLayoutCodes) {
    EXPECT_EQ(whatThroughClass<23>(23), kLayout);
    EXPECT_EQ(whatThroughClass<23>(24), "<another class>");
    EXPECT_EQ(whatThroughClass<23>(25), "<another class>");
}

TEST(ArrayException, CopyKeepsItsTextAfterTheOriginalIsGone) {
    std::optional<ArrayExceptionOf<28>> copy;
    {
        ArrayExceptionOf<28> original(std::string("a text long enough to live on the heap, not inline"));
        copy.emplace(original);
    }
    EXPECT_STREQ(copy->what(), "a text long enough to live on the heap, not inline");
    const vexlar::Exception& asInterface = *copy;
    const std::exception& asStd = *copy;
    EXPECT_EQ(asInterface.what(), copy->what());
    EXPECT_EQ(asStd.what(), copy->what());
}

// --- release check -----------------------------------------------------------

using AnyFn = void (*)();

class ResolveEntryPoint : public RuntimeTest {};

TEST_F(ResolveEntryPoint, MissingEntryNamesTheReleaseThatIntroducedIt) {
    const struct {
        int entry;
        const char* label;
    } cases[] = {
        {0, "Era1"},   {108, "Era1"}, {109, "Era2"}, {110, "Era3"}, {117, "Era3"},
        {118, "Era4"}, {122, "Era4"}, {123, "Era5"}, {200, "Era5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        vxrt_set_entry_present(c.entry, 0);
        EXPECT_ARRAY_EXCEPTION(resolve_entry_point<AnyFn>(c.entry), 22,
                               std::string("This feature requires ") + c.label);
    }
}

TEST_F(ResolveEntryPoint, PresentEntryIsReturnedAndAskedForOnEveryCall) {
    // The resolver keeps nothing: caching is the calling operation's.
    const auto expected = reinterpret_cast<QueryTypeFn>(get_function_ptr(53));
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(resolve_entry_point<QueryTypeFn>(RuntimeEntry::QueryType), expected);
    EXPECT_EQ(resolve_entry_point<QueryTypeFn>(53), expected);
    EXPECT_EQ(vxrt_lookup_count(53), 3u);
}

TEST_F(ResolveEntryPoint, MissingEntryIsReportedAgainAndFoundOnceItAppears) {
    vxrt_set_entry_present(53, 0);
    EXPECT_ARRAY_EXCEPTION(resolve_entry_point<QueryTypeFn>(53), 22, "This feature requires Era1");
    EXPECT_ARRAY_EXCEPTION(resolve_entry_point<QueryTypeFn>(53), 22, "This feature requires Era1");
    vxrt_set_entry_present(53, 1);
    EXPECT_NE(resolve_entry_point<QueryTypeFn>(53), nullptr);
}

}  // namespace
}  // namespace vexlar::data::test
