// One element by storage position through the dispatch, as a Python object.
#include <Python.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "conversion/PyRef.hpp"
#include "core/ElementToPyObjectVisitor.hpp"
#include "data/Array.hpp"
#include "data/NumericVisitor.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/PythonTestSupport.hpp"

using namespace vexlar::data;
using vexlar::python::ElementToPyObjectVisitor;
using vexlar::python::PyRef;
using vexlar::test::expectPythonError;

namespace {

Array makeArray(int code, std::vector<std::size_t> dims) {
    return Array(static_cast<impl::ArrayImpl*>(vxrt_make_array(code, dims.data(), dims.size())));
}

// Copies the elements byte for byte in storage order. The type code is derived from T, which keeps
// the element size in step with the array; the caller must not list more elements than the product
// of dims, since the copy does not check it.
template <typename T>
Array arrayOf(std::vector<std::size_t> dims, std::initializer_list<T> elements) {
    Array array = makeArray(arrayTypeCodeOf<T>, std::move(dims));
    std::memcpy(vxrt_array_data(array.getImpl()), elements.begin(), elements.size() * sizeof(T));
    return array;
}

// repr() of the element at `index`.
std::string readRepr(const Array& array, int64_t index) {
    // The visitor picks the element code from the array's runtime type, so this helper needs no
    // template parameter.
    PyRef item(apply_numeric_visitor(array, ElementToPyObjectVisitor{nullptr, index}));
    PyRef text(PyObject_Repr(item.get()));
    // The characters belong to the Python string in `text`. The returned std::string copies them
    // before `text` is destroyed.
    return PyUnicode_AsUTF8(text.get());
}

// TearDown runs after the locals of the test body are gone. Live counts of zero therefore show
// that each array and iterator made by the test was released, also on the paths that raise an
// error.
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
    // The index counts elements in storage, not rows or columns: position 1 of the 2-by-2 array is
    // the second listed value, -2. Python leaves out a zero real part when it prints a complex
    // number, hence "-3j" for {0, -3}.
    const Case cases[] = {
        {arrayOf<double>({2, 2}, {1.5, -2, 3, 4}), 1, "-2.0"},
        {arrayOf<uint32_t>({1, 2}, {0, 4294967295u}), 1, "4294967295"},
        {arrayOf<int64_t>({1, 1}, {INT64_MIN}), 0, "-9223372036854775808"},
        {arrayOf<uint64_t>({1, 1}, {UINT64_MAX}), 0, "18446744073709551615"},
        {arrayOf<int8_t>({2, 1}, {5, -1}), 1, "-1"},
        {arrayOf<char16_t>({1, 1}, {0xFFFF}), 0, "65535"},
        {arrayOf<bool>({1, 2}, {false, true}), 1, "True"},
        {arrayOf<uint8_t>({1, 1}, {2}), 0, "2"},
        {arrayOf<float>({1, 1}, {0.1f}), 0, "0.10000000149011612"},
        {arrayOf<std::complex<int8_t>>({1, 1}, {{-128, 127}}), 0, "(-128+127j)"},
        {arrayOf<std::complex<double>>({3, 1}, {{1, 0}, {2, 0}, {0, -3}}), 2, "-3j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(readRepr(c.array, c.index), c.repr);
    }
}

// A logical element takes one byte, and any nonzero byte must read as true. The 2 is written
// through a raw byte pointer because a C++ bool could only supply 0 or 1.
TEST_F(ElementToPyObjectTest, LogicalBytesReadAsTheirTruth) {
    Array array = makeArray(0, {1, 2});
    static_cast<unsigned char*>(vxrt_array_data(array.getImpl()))[1] = 2;
    EXPECT_EQ(readRepr(array, 1), "True");
}

// A position outside the array is an error, never a null without one.
TEST_F(ElementToPyObjectTest, PositionOutsideTheArrayIsRefused) {
    const Array array = arrayOf<int16_t>({2, 3}, {1, 2, 3, 4, 5, 6});
    // A 2-by-3 array has positions 0 to 5, so 6 is the first one past the end. The two extreme
    // values would expose a check that narrows the index or does arithmetic on it before
    // comparing.
    for (const int64_t index : {int64_t(-1), int64_t(6), INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(index);
        expectPythonError([&] { apply_numeric_visitor(array, ElementToPyObjectVisitor{nullptr, index}); },
                          PyExc_RuntimeError, "index exceeds array dimensions.");
    }
    // With no elements at all, even position 0 is outside.
    const Array empty = makeArray(3, {0, 0});
    expectPythonError([&] { apply_numeric_visitor(empty, ElementToPyObjectVisitor{nullptr, 0}); },
                      PyExc_RuntimeError, "index exceeds array dimensions.");
}

}  // namespace
