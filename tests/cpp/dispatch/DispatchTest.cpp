// Type dispatch over the runtime element types and the small visitor
// operations, against the stand-in runtime.
#include <gtest/gtest.h>

#include <climits>
#include <complex>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Array.hpp"
#include "data/ElementTypes.hpp"
#include "data/NumericVisitor.hpp"
#include "runtime/RuntimeEntry.hpp"
#include "runtime/TestControls.h"

using namespace vexlar::data;

namespace {

// Runs apply_numeric_visitor with probing, throwing, writing, copying and printing visitors over
// the runtime's element types. A visitor gets a typed array chosen by the runtime's type code.
// Called with an lvalue, the dispatch shares the array with its caller; called with an rvalue, it
// takes the caller's holder and hands it back if anything throws. The tests follow this through
// handles, use counts and the runtime's call counters, which vxrt_reset sets back before a
// measured step. The fixture then checks that no runtime object outlives its test.
constexpr int kQueryType = static_cast<int>(RuntimeEntry::QueryType);
constexpr int kCheckConvertible = static_cast<int>(RuntimeEntry::CheckConvertible);
constexpr int kUnshare = static_cast<int>(RuntimeEntry::UnshareArray);
constexpr const char* kInvalidTypeMessage = "Invalid type of array passed to apply_numeric_visitor.";

// A null result becomes an exception here, so the tests never go on with an empty Array.
Array makeArray(int code, std::vector<std::size_t> dims) {
    void* impl = vxrt_make_array(code, dims.data(), dims.size());
    if (impl == nullptr) throw std::runtime_error("vxrt_make_array failed");
    return Array(static_cast<impl::ArrayImpl*>(impl));
}

// Goes straight to the runtime storage without any unsharing, so a write through this pointer is
// seen by every holder of the same runtime array.
unsigned char* storageOf(const Array& array) {
    return static_cast<unsigned char*>(vxrt_array_data(array.getImpl()));
}

// Fills the runtime storage of `array` with a byte pattern that differs per
// position, so a shifted or partial copy shows.
std::vector<unsigned char> fillPattern(const Array& array, std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    // The values wrap modulo 256: positions 0, 1 and 2 give 11, 48 and 85, and position 7 gives
    // 270 - 256 = 14. As 37 is odd, a value comes back only after 256 positions.
    for (std::size_t k = 0; k < byteCount; ++k) bytes[k] = static_cast<unsigned char>(k * 37 + 11);
    // For an empty vector data() may be null, which memcpy must not be given even for zero bytes.
    if (byteCount != 0) std::memcpy(storageOf(array), bytes.data(), byteCount);
    return bytes;
}

// Reports which typed array class the dispatch handed over.
struct ClassProbe {
    struct Seen {
        int32_t code;
        bool isCharArray;
        long useCount;
    };
    using ResultType = Seen;
    // A pointer, because the call operator is const and the count has to reach the test even if
    // the visitor is copied.
    int* m_calls;

    template <typename U>
    Seen operator()(TypedArray<U>&& array) const {
        ++*m_calls;
        // The use count is read while the typed array is alive, so it includes that holder. The
        // cast sees whether the object behind the TypedArray reference is really a CharArray.
        return {arrayTypeCodeOf<U>, dynamic_cast<CharArray*>(&array) != nullptr, array.useCount()};
    }
};

// An operation that fails, optionally after a write access (copy-on-write).
struct ThrowingVisitor {
    using ResultType = Array;
    bool m_writeFirst;

    template <typename U>
    Array operator()(TypedArray<U>&& array) const {
        // The write access is compiled only for types other than char16_t; for that type the flag
        // has no effect and the visitor just throws.
        if constexpr (!std::is_same_v<U, char16_t>) {
            // begin() on a non-const typed array asks for writable elements, and that makes a
            // shared array separate from its other holders. The iterator itself is not needed.
            if (m_writeFirst) (void)array.begin();
        }
        throw std::runtime_error("operation failed");
    }
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { vxrt_reset(); }
    void TearDown() override {
        // Clears a failure a test may have left armed. It does not touch the live counts, so the
        // checks below still see what the test left behind.
        vxrt_reset();
        EXPECT_EQ(vxrt_live_arrays(), 0);
        EXPECT_EQ(vxrt_live_storages(), 0);
        EXPECT_EQ(vxrt_live_blocks(), 0);
        EXPECT_EQ(vxrt_live_iterators(), 0);
        EXPECT_EQ(vxrt_live_references(), 0);
        EXPECT_EQ(vxrt_live_factories(), 0);
    }
};

// The callback receives a pointer used only as a type tag; the tests recover the element type from
// it with remove_pointer_t and never dereference it.
template <typename F>
void forEachElementType(F&& f) {
    forEachType(ElementTypes{}, f);
}

TEST_F(DispatchTest, EveryCodeReachesItsTypedArrayClassInBothForms) {
    forEachElementType([](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        const int32_t code = arrayTypeCodeOf<T>;
        SCOPED_TRACE(code);
        int calls = 0;
        Array array = makeArray(code, {2, 3});
        impl::ArrayImpl* const handle = array.getImpl();

        // Resets the counters so that the single convertibility check expected below belongs to
        // this dispatch alone; the moving form gets its own reset for the same reason.
        vxrt_reset();
        const auto shared = apply_numeric_visitor(array, ClassProbe{&calls});
        EXPECT_EQ(shared.code, code);
        EXPECT_EQ(shared.isCharArray, code == 1);
        EXPECT_EQ(shared.useCount, 2);  // the caller's and the typed array's
        EXPECT_EQ(vxrt_call_count(kCheckConvertible), 1u);
        EXPECT_EQ(array.getImpl(), handle);
        // The typed array's share has ended with the call, so the count is back from 2 to 1.
        EXPECT_EQ(array.useCount(), 1);

        vxrt_reset();
        const auto moved = apply_numeric_visitor(std::move(array), ClassProbe{&calls});
        EXPECT_EQ(moved.code, code);
        EXPECT_EQ(moved.isCharArray, code == 1);
        EXPECT_EQ(moved.useCount, 1);  // moved through, no further holder
        EXPECT_EQ(vxrt_call_count(kCheckConvertible), 1u);
        // On success the moving form leaves the caller empty, as the visitor's result is not the
        // array. Only a failure gives it back.
        EXPECT_EQ(array.getImpl(), nullptr);
        // One call for each form; a visitor run twice, or not at all, would show here.
        EXPECT_EQ(calls, 2);
    });
}

TEST_F(DispatchTest, ElementSizeOfEveryCode) {
    // Complex codes take twice their component: code 3 has 8 bytes and its complex form, code 13,
    // has 16.
    const std::pair<int32_t, std::size_t> sizes[] = {
        {0, 1},   {1, 2},   {3, 8},   {4, 4},   {5, 1},   {6, 1},   {7, 2},   {8, 2},
        {9, 4},   {10, 4},  {11, 8},  {12, 8},  {13, 16}, {14, 8},  {15, 2},  {16, 2},
        {17, 4},  {18, 4},  {19, 8},  {20, 8},  {21, 16}, {22, 16},
    };
    for (const auto& [code, size] : sizes) {
        SCOPED_TRACE(code);
        Array array = makeArray(code, {1, 2});
        EXPECT_EQ(apply_numeric_visitor(array, ElementSizeVisitor{}), size);
        // The temporary is a second holder, so the moving form is exercised without emptying the
        // array.
        EXPECT_EQ(apply_numeric_visitor(Array(array), ElementSizeVisitor{}), size);
    }
}

// Only this one exception type is caught; anything else leaves the function and fails the test.
// The message has to match in full.
template <typename F>
void expectInvalidType(F&& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const ArrayExceptionOf<9>& e) {
        EXPECT_STREQ(e.what(), kInvalidTypeMessage);
    }
}

TEST_F(DispatchTest, CodesWithoutElementTypeThrowAndLeaveTheCallerHoldingItsArray) {
    for (const int code : {2, -1, 23, INT_MIN, 255}) {
        SCOPED_TRACE(code);
        Array array = makeArray(code, {2, 2});
        impl::ArrayImpl* const handle = array.getImpl();
        int calls = 0;
        vxrt_reset();

        expectInvalidType([&] { apply_numeric_visitor(array, ClassProbe{&calls}); });
        // The same array is moved from three times in a row. That works only because each refused
        // dispatch puts the handle back; otherwise the next call would get an empty array.
        expectInvalidType([&] { apply_numeric_visitor(std::move(array), ClassProbe{&calls}); });
        expectInvalidType([&] { apply_numeric_visitor(std::move(array), SetElementVisitor<double>{0, 1.0}); });
        expectInvalidType([&] { apply_numeric_visitor(std::move(array), SetElementVisitor<std::complex<bool>>{0, {}}); });

        EXPECT_EQ(calls, 0);
        EXPECT_EQ(vxrt_call_count(kCheckConvertible), 0u);  // no typed array was made
        EXPECT_EQ(array.getImpl(), handle);
        EXPECT_EQ(array.useCount(), 1);
        // A fresh query to the runtime, which shows that the returned handle still works and is
        // not merely the same pointer.
        EXPECT_EQ(array.fetchArrayType(), code);  // still usable
    }
}

// Every failure of a moving dispatch hands the runtime array back.
TEST_F(DispatchTest, FailedMovingDispatchGivesTheArrayBack) {
    struct Case {
        const char* name;
        int failEntry;     // entry made to fail, or 0
        int failStatus;
        const char* message;
    };
    // The cases stop the dispatch at three successive points: before the type is known, while the
    // typed array is being made, and inside the operation.
    const Case cases[] = {
        {"type query fails", kQueryType, 19, "Not enough memory available to support the request."},
        {"type check fails", kCheckConvertible, 8, "Data type mismatch."},
        {"operation throws", 0, 0, "operation failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array array = makeArray(3, {2, 2});
        impl::ArrayImpl* const handle = array.getImpl();
        vxrt_reset();
        // Armed after the reset, which would clear it, and after makeArray, so that it meets the
        // dispatch.
        if (c.failEntry != 0) vxrt_fail_next(c.failEntry, c.failStatus);
        try {
            apply_numeric_visitor(std::move(array), ThrowingVisitor{false});
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // The message tells which step failed: in the first two cases the visitor's own
            // "operation failed" would mean that the armed failure was passed over.
            EXPECT_STREQ(e.what(), c.message);
        }
        vxrt_reset();
        // ASSERT, because the lines after it need a handle to work with.
        ASSERT_EQ(array.getImpl(), handle);
        EXPECT_EQ(array.useCount(), 1);
        EXPECT_EQ(vxrt_live_arrays(), 1);
        // A later dispatch works on it.
        EXPECT_EQ(apply_numeric_visitor(std::move(array), ElementSizeVisitor{}), 8u);
    }
}

// An operation that unshared the array before failing leaves the caller with
// the unshared array; the other holder keeps the old one.
TEST_F(DispatchTest, FailedOperationAfterCopyOnWriteGivesBackTheNewArray) {
    Array array = makeArray(9, {3, 1});
    // Without this second holder the write access would have nothing to separate from, and the
    // returned array could not differ from the old one.
    Array other = array;
    vxrt_reset();
    EXPECT_THROW(apply_numeric_visitor(std::move(array), ThrowingVisitor{true}), std::runtime_error);
    EXPECT_EQ(vxrt_call_count(kUnshare), 1u);
    // The handle is not compared with the old one. Use counts of 1 on both sides show that the two
    // holders now have separate runtime arrays.
    ASSERT_NE(array.getImpl(), nullptr);
    EXPECT_EQ(array.useCount(), 1);
    EXPECT_EQ(other.useCount(), 1);
    EXPECT_EQ(array.fetchArrayType(), 9);
}

TEST_F(DispatchTest, SharingDispatchLeavesTheCallerUnchangedWhenTheOperationThrows) {
    Array array = makeArray(4, {2, 1});
    impl::ArrayImpl* const handle = array.getImpl();
    // No std::move here: the caller keeps its own share throughout, so nothing has to be given
    // back when the visitor throws.
    EXPECT_THROW(apply_numeric_visitor(array, ThrowingVisitor{false}), std::runtime_error);
    EXPECT_EQ(array.getImpl(), handle);
    EXPECT_EQ(array.useCount(), 1);
}

// ---- element write -------------------------------------------------------

template <typename T>
T writtenValue() {
    // Every value is nonzero, so a write stands out against the zeroed storage. The complex parts
    // 3 and 5 differ, so swapped parts would show as well.
    if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (isComplex<T>) {
        using C = ComponentType<T>;
        if constexpr (std::is_same_v<C, bool>) {
            return T(true, true);
        } else {
            return T(C(3), C(5));
        }
    } else {
        return T(7);
    }
}

using SetElementTypes =
    TypeList<bool, double, float, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t,
             std::complex<double>, std::complex<float>, std::complex<int8_t>, std::complex<uint8_t>,
             std::complex<int16_t>, std::complex<uint16_t>, std::complex<int32_t>, std::complex<uint32_t>,
             std::complex<int64_t>, std::complex<uint64_t>, std::complex<bool>>;

// Every writer against every array class: only the class of the writer's own
// type takes the value, all others pass the same runtime array through.
TEST_F(DispatchTest, SetElementWritesOnlyToItsOwnCode) {
    // Runs the full product of writer types and array types. Types of equal size, such as int32_t
    // and float, are paired too, so a match by size alone would be caught.
    forEachType(SetElementTypes{}, [](auto* writerTag) {
        using T = std::remove_pointer_t<decltype(writerTag)>;
        forEachElementType([](auto* arrayTag) {
            using U = std::remove_pointer_t<decltype(arrayTag)>;
            const int32_t code = arrayTypeCodeOf<U>;
            SCOPED_TRACE(testing::Message() << "array code " << code << ", writer size " << sizeof(T));
            Array array = makeArray(code, {2, 2});
            impl::ArrayImpl* const handle = array.getImpl();
            const T value = writtenValue<T>();

            // The visitor returns the array it was given, and assigning it back is what refills
            // the moved-from variable.
            array = apply_numeric_visitor(std::move(array), SetElementVisitor<T>{1, value});

            ASSERT_NE(array.getImpl(), nullptr);
            EXPECT_EQ(array.fetchArrayType(), code);
            // Four zeroed elements, with the value at position 1 when the types match: for double
            // that is bytes 8 to 15. Comparing the whole storage also catches writes to
            // neighbouring elements.
            std::vector<unsigned char> expected(4 * sizeof(U), 0);
            if constexpr (std::is_same_v<T, U>) {
                std::memcpy(expected.data() + sizeof(U), &value, sizeof(U));
            } else {
                EXPECT_EQ(array.getImpl(), handle);
            }
            EXPECT_EQ(0, std::memcmp(storageOf(array), expected.data(), expected.size()));
        });
    });
}

TEST_F(DispatchTest, SetElementOutsideTheArrayWritesNothing) {
    // A 2-by-3 array has positions 0 to 5, so 6 is the first one outside. The two extremes would
    // overflow if the index were scaled to a byte offset before being checked.
    for (const int64_t index : {int64_t(-1), int64_t(6), int64_t(7), INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(index);
        Array array = makeArray(7, {2, 3});
        impl::ArrayImpl* const handle = array.getImpl();
        vxrt_reset();
        array = apply_numeric_visitor(std::move(array), SetElementVisitor<int16_t>{index, 99});
        EXPECT_EQ(array.getImpl(), handle);
        // The position is checked before write access is requested, so a refused write costs no
        // copy, even for a shared array.
        EXPECT_EQ(vxrt_call_count(kUnshare), 0u);
        const std::vector<unsigned char> zeros(12, 0);
        EXPECT_EQ(0, std::memcmp(storageOf(array), zeros.data(), zeros.size()));
    }
}

TEST_F(DispatchTest, SetElementOnASharedArrayLeavesTheOtherHolderUnchanged) {
    Array array = makeArray(3, {2, 2});
    const Array other = array;
    // Position 3 is the last of the four elements. The write separates this holder first, so the
    // other one still reads 0.0 there.
    array = apply_numeric_visitor(std::move(array), SetElementVisitor<double>{3, 2.5});
    ASSERT_NE(array.getImpl(), other.getImpl());
    EXPECT_EQ(array.useCount(), 1);
    EXPECT_EQ(other.useCount(), 1);
    const double* written = reinterpret_cast<const double*>(storageOf(array));
    const double* kept = reinterpret_cast<const double*>(storageOf(other));
    EXPECT_EQ(written[3], 2.5);
    EXPECT_EQ(kept[3], 0.0);
}

// A holder that shares its runtime array writes only into a runtime array
// of its own: when unshare gives none, nothing is written and the write
// reports it.
TEST_F(DispatchTest, SetElementOnASharedArrayThatStaysSharedWritesNothing) {
    Array array = makeArray(3, {2, 2});
    const Array other = array;
    impl::ArrayImpl* const handle = array.getImpl();
    double* elements = nullptr;
    bool notSeparated = false;
    // Armed for the next unshare call only, which is why it is armed again for the sole holder
    // below.
    vxrt_fail_next(kUnshare, 2);  // no new handle
    array = apply_numeric_visitor(std::move(array), SetElementVisitor<double>{3, 2.5, &elements, &notSeparated});
    EXPECT_TRUE(notSeparated);
    // The element pointer is handed out only when the write may go ahead; it keeps its initial
    // null here.
    EXPECT_EQ(elements, nullptr);
    EXPECT_EQ(array.getImpl(), handle);
    // Both holders still share the one runtime array, so a write in this state would have changed
    // the other's element.
    EXPECT_EQ(array.useCount(), 2);
    EXPECT_EQ(reinterpret_cast<const double*>(storageOf(other))[3], 0.0);

    // A sole holder that keeps its handle writes in place, as before.
    Array alone = makeArray(3, {2, 2});
    // Still true from the shared case, so it is cleared to show that the next write does not set
    // it.
    notSeparated = false;
    vxrt_fail_next(kUnshare, 2);
    alone = apply_numeric_visitor(std::move(alone), SetElementVisitor<double>{3, 2.5, &elements, &notSeparated});
    EXPECT_FALSE(notSeparated);
    EXPECT_EQ(reinterpret_cast<const double*>(storageOf(alone))[3], 2.5);
}

// ---- copy-out ------------------------------------------------------------

TEST_F(DispatchTest, DataCopyIsByteExactForEveryCode) {
    forEachElementType([](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        SCOPED_TRACE(arrayTypeCodeOf<T>);
        Array array = makeArray(arrayTypeCodeOf<T>, {3, 2});
        // The second holder makes an unwanted unshare visible: if reading asked for write access,
        // the handles would no longer be equal.
        const Array other = array;
        const std::size_t bytes = 6 * sizeof(T);
        const std::vector<unsigned char> pattern = fillPattern(array, bytes);
        unsigned char* const storage = storageOf(array);
        // Taken as a baseline after the array exists, so that only blocks left over from the
        // copies can change it.
        const int64_t blocks = vxrt_live_blocks();

        // Full and partial copies; the destination's tail stays untouched.
        for (const std::size_t count : {bytes, bytes / 2}) {
            // Eight guard bytes follow the full size. For double that is 56 bytes, of which the
            // copies fill 48 and then 24; the rest must still hold 0xEE.
            std::vector<unsigned char> destination(bytes + 8, 0xEE);
            apply_numeric_visitor(array, DataCopyVisitor{destination.data(), count});
            EXPECT_EQ(0, std::memcmp(destination.data(), pattern.data(), count));
            for (std::size_t k = count; k < destination.size(); ++k) ASSERT_EQ(destination[k], 0xEE) << k;
        }
        EXPECT_EQ(vxrt_live_blocks(), blocks);  // every taken-out block freed, once
        EXPECT_EQ(array.getImpl(), other.getImpl());
        EXPECT_EQ(storageOf(array), storage);
        EXPECT_EQ(0, std::memcmp(storage, pattern.data(), bytes));
        EXPECT_EQ(array.useCount(), 2);
    });
}

TEST_F(DispatchTest, DataCopyReadsColumnMajorOrder) {
    Array array = makeArray(3, {2, 3});
    double* storage = reinterpret_cast<double*>(storageOf(array));
    // Each value names its own place, ten times the row plus the column: row 1, column 2 lies at
    // storage position 1 + 2*2 = 5 and holds 12.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) storage[i + 2 * j] = 10.0 * i + j;
    double copy[6] = {};
    apply_numeric_visitor(array, DataCopyVisitor{copy, sizeof copy});
    const double expected[6] = {0, 10, 1, 11, 2, 12};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(copy[k], expected[k]) << k;
}

TEST_F(DispatchTest, DataCopyOfNothingTouchesNoPointer) {
    // One empty array and one with elements, so the zero count has to stop the copy by itself,
    // whatever the array holds.
    for (const auto& dims : {std::vector<std::size_t>{0, 3}, std::vector<std::size_t>{2, 2}}) {
        Array array = makeArray(11, dims);
        const int64_t blocks = vxrt_live_blocks();
        // Null destination with a zero count: no block copy is made.
        apply_numeric_visitor(array, DataCopyVisitor{nullptr, 0});
        // The same through the moving form, on a temporary holder; the use count below shows that
        // this holder is gone again.
        apply_numeric_visitor(Array(array), DataCopyVisitor{nullptr, 0});
        EXPECT_EQ(vxrt_live_blocks(), blocks);
        EXPECT_EQ(array.useCount(), 1);
    }
}

// ---- diagnostic printers -------------------------------------------------

TEST_F(DispatchTest, ArrayPrintWritesEveryElementThenABlank) {
    struct Case {
        int code;
        std::vector<std::size_t> dims;
        std::vector<unsigned char> bytes;
        const char* text;
    };
    auto bytesOf = [](auto... values) {
        std::vector<unsigned char> out;
        // The braced list needs a single element type, so the values of one call must all have the
        // same type; hence the explicit casts in the table.
        for (auto v : {values...}) {
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            out.insert(out.end(), p, p + sizeof v);
        }
        return out;
    };
    // The one-byte integers go out as characters, 65 as A, also inside a complex pair, while
    // char16_t is written as a number. Every element is followed by a blank, the last one
    // included, and an empty array writes nothing.
    const Case cases[] = {
        {5, {1, 2}, bytesOf(int8_t(65), int8_t(66)), "A B "},
        {6, {2, 1}, bytesOf(uint8_t(97), uint8_t(98)), "a b "},
        {0, {1, 3}, bytesOf(uint8_t(1), uint8_t(0), uint8_t(1)), "1 0 1 "},
        // a logical byte other than 0 and 1 (an array handed in) is its truth
        {0, {1, 4}, bytesOf(uint8_t(2), uint8_t(0), uint8_t(255), uint8_t(1)), "1 0 1 1 "},
        {1, {1, 2}, bytesOf(char16_t(65), char16_t(0xFFFF)), "65 65535 "},
        {3, {2, 1}, bytesOf(1.5, -2.0), "1.5 -2 "},
        {12, {1, 1}, bytesOf(uint64_t(18446744073709551615ull)), "18446744073709551615 "},
        {13, {1, 1}, bytesOf(std::complex<double>(1, -2)), "(1,-2) "},
        {15, {1, 1}, bytesOf(std::complex<int8_t>(65, 66)), "(A,B) "},
        {9, {0, 4}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Array array = makeArray(c.code, c.dims);
        if (!c.bytes.empty()) std::memcpy(storageOf(array), c.bytes.data(), c.bytes.size());
        std::ostringstream os;
        apply_numeric_visitor(array, ArrayPrintVisitor{&os});
        EXPECT_EQ(os.str(), c.text);
    }
}

// Logical elements, whatever their byte, are written as bools: with the
// stream's bool flags.
TEST_F(DispatchTest, LogicalElementsGoThroughTheStreamsBoolOutput) {
    const unsigned char bytes[] = {1, 0, 2};
    Array array = makeArray(0, {1, 3});
    std::memcpy(storageOf(array), bytes, sizeof bytes);
    std::ostringstream os;
    os << std::boolalpha;
    // The flag belongs to the stream, so it holds for both printers: bytes 1, 0, 2 come out as
    // "true false true " twice.
    apply_numeric_visitor(array, ArrayPrintVisitor{&os});
    // This printer reads the raw buffer, and the array only selects the element type, so the byte
    // 2 has to be turned into a truth value here too.
    apply_numeric_visitor(array, BufferPrintVisitor{&os, bytes, 3});
    EXPECT_EQ(os.str(), "true false true true false true ");
}

TEST_F(DispatchTest, BufferPrintWritesCountElementsOrNull) {
    const int8_t letters[] = {65, 66};
    const double numbers[] = {0.5, 2.0};
    const char16_t units[] = {7, 0xFFFF};
    const unsigned char logicals[] = {0, 2, 255, 1};
    struct Case {
        int code;
        const void* data;
        int64_t count;
        const char* text;
    };
    // A null pointer is checked before the count and gives "null" whatever the count is. With
    // data, a count of zero or less writes nothing, and a count of 1 stops after the first of two
    // elements.
    const Case cases[] = {
        {5, nullptr, 0, "null\n"},  {5, nullptr, 3, "null\n"},   {5, nullptr, -1, "null\n"},
        {5, letters, 1, "A "},      {5, letters, 2, "A B "},     {5, letters, 0, ""},
        {5, letters, -4, ""},       {3, numbers, 2, "0.5 2 "},   {1, units, 2, "7 65535 "},
        {0, logicals, 4, "0 1 1 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A single element is enough: the array supplies only the type code, and the elements come
        // from the case's own buffer.
        Array array = makeArray(c.code, {1, 1});
        std::ostringstream os;
        apply_numeric_visitor(array, BufferPrintVisitor{&os, c.data, c.count});
        EXPECT_EQ(os.str(), c.text);
    }
}

}  // namespace
