// One element by storage position through the dispatch, as a Python object.
#include <Python.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/Array.hpp"
#include "data/ElementToPyObjectVisitor.hpp"
#include "data/NumericVisitor.hpp"
#include "runtime/TestControls.h"

using namespace vexlar::data;

namespace {

// Reads single elements through the dispatch as Python objects and compares their repr() with the
// expected text. This environment starts the interpreter before the first test and ends it after
// the last, since the visitor creates Python objects. The fixture then checks that no Python error
// is pending and no runtime array is left.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override { Py_Initialize(); }
    void TearDown() override { Py_Finalize(); }
};
// Runs during static initialization, before the tests start; GoogleTest takes ownership of the
// environment and deletes it.
const auto* const kInterpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

Array makeArray(int code, std::vector<std::size_t> dims) {
    return Array(static_cast<impl::ArrayImpl*>(vxrt_make_array(code, dims.data(), dims.size())));
}

// Elements are given in storage order, column by column. Their number must not exceed the product
// of the dimensions, as nothing here checks it.
template <typename T>
Array arrayOf(std::vector<std::size_t> dims, std::initializer_list<T> elements) {
    Array array = makeArray(arrayTypeCodeOf<T>, std::move(dims));
    std::memcpy(vxrt_array_data(array.getImpl()), elements.begin(), elements.size() * sizeof(T));
    return array;
}

// repr() of the element at `index`, or "<null>" with no error set.
std::string readRepr(const Array& array, int64_t index) {
    PyObject* item = apply_numeric_visitor(array, ElementToPyObjectVisitor{nullptr, index});
    if (item == nullptr) {
        // Null alone is ambiguous, so the pending-error check separates a failed conversion from a
        // position without an element.
        return PyErr_Occurred() ? "<error>" : "<null>";
    }
    PyObject* text = PyObject_Repr(item);
    // Copied into a std::string first, because the UTF-8 text belongs to the Python string
    // released next.
    std::string out = PyUnicode_AsUTF8(text);
    Py_DECREF(text);
    Py_DECREF(item);
    return out;
}

class ElementToPyObjectTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(PyErr_Occurred());
        EXPECT_EQ(vxrt_live_arrays(), 0);
        EXPECT_EQ(vxrt_live_iterators(), 0);
    }
};

TEST_F(ElementToPyObjectTest, ReadsTheElementAtAStoragePosition) {
    struct Case {
        Array array;
        int64_t index;
        const char* repr;
    };
    // The float case expects 0.1f widened to double, not "0.1".
    const Case cases[] = {
        {arrayOf<double>({2, 2}, {1.5, -2, 3, 4}), 1, "-2.0"},
        {arrayOf<uint32_t>({1, 2}, {0, 4294967295u}), 1, "4294967295"},
        {arrayOf<int64_t>({1, 1}, {INT64_MIN}), 0, "-9223372036854775808"},
        {arrayOf<uint64_t>({1, 1}, {UINT64_MAX}), 0, "18446744073709551615"},
        {arrayOf<int8_t>({2, 1}, {5, -1}), 1, "-1"},
        {arrayOf<char16_t>({1, 1}, {0xFFFF}), 0, "65535"},
        {arrayOf<bool>({1, 2}, {false, true}), 1, "True"},
        {arrayOf<float>({1, 1}, {0.1f}), 0, "0.10000000149011612"},
        {arrayOf<std::complex<int8_t>>({1, 1}, {{-128, 127}}), 0, "(-128+127j)"},
        {arrayOf<std::complex<double>>({3, 1}, {{1, 0}, {2, 0}, {0, -3}}), 2, "-3j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(readRepr(c.array, c.index), c.repr);
    }
}

TEST_F(ElementToPyObjectTest, PositionOutsideTheArrayGivesNullWithoutError) {
    const Array array = arrayOf<int16_t>({2, 3}, {1, 2, 3, 4, 5, 6});
    for (const int64_t index : {int64_t(-1), int64_t(6), INT64_MIN, INT64_MAX}) {
        EXPECT_EQ(readRepr(array, index), "<null>") << index;
    }
    // An empty array has no valid position, so even 0 is outside.
    EXPECT_EQ(readRepr(makeArray(3, {0, 0}), 0), "<null>");
}

}  // namespace
