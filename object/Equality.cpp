// Equality of array objects.
#include "object/Equality.hpp"

#include <complex>
#include <cstdio>
#include <optional>
#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "data/NumericVisitor.hpp"
#include "object/Iteration.hpp"

namespace vexlar::python {

namespace {

// The element types whose values the walk turns into Python numbers (or
// bools) that compare equal exactly when the values do. Complex 64-bit
// integer parts become doubles in Python complex numbers, which may round
// two different parts to one; those are left to the general walk.
template <typename U>
constexpr bool comparesByValue =
    !std::is_same_v<U, char16_t> && !std::is_same_v<U, std::complex<bool>> &&
    !std::is_same_v<U, std::complex<char16_t>> && !std::is_same_v<U, std::complex<int64_t>> &&
    !std::is_same_v<U, std::complex<uint64_t>>;

// Two walks of scalars of one runtime element type U, compared value by value
// from the element copies: the outcome of comparing the Python numbers the
// walks would give, without making them.
template <typename U>
bool compareScalarWalks(ArrayIteratorState& walkA, ArrayIteratorState& walkB) {
    for (;;) {
        const char* x = walkA.nextElementAddress();
        const char* y = walkB.nextElementAddress();
        if (x == nullptr) return y == nullptr;
        if (y == nullptr) return false;
        if (!(loadElement<U>(x) == loadElement<U>(y))) return false;
    }
}

// The runtime element type code both walks read, when they walk scalars of
// one type that compares by value; otherwise none.
std::optional<int32_t> commonScalarType(const ArrayIteratorState& walkA, const ArrayIteratorState& walkB,
                                        const MDArrayHandle& a, const MDArrayHandle& b) {
    if (walkA.m_yieldsSubarrays || walkB.m_yieldsSubarrays || a.m_isComplex != b.m_isComplex) return std::nullopt;
    // Only walks that read an element ask the runtime (its failures then
    // propagate as from the first step of the general walk).
    if (walkA.m_isExhausted || walkB.m_isExhausted) return std::nullopt;
    const int32_t code = a.m_wrapper->m_array.fetchArrayType();
    if (b.m_wrapper->m_array.fetchArrayType() != code) return std::nullopt;
    const bool byValue = data::onTypeCode(code, [&](auto* tag) {
        using U = std::remove_pointer_t<decltype(tag)>;
        return comparesByValue<U>;
    });
    if (!byValue) return std::nullopt;
    return code;
}

// Leaves the interpreter's recursion count on every way out.
struct RecursionScope {
    RecursionScope() {
        // Nesting goes one level per dimension; the interpreter's recursion
        // limit keeps an array of very many dimensions from exhausting the
        // stack.
        if (Py_EnterRecursiveCall(" in array comparison") != 0) throwPythonError();
    }
    ~RecursionScope() { Py_LeaveRecursiveCall(); }
};

}  // namespace

bool isEqual(const MDArrayHandle& a, const MDArrayHandle& b) {
    if (a.m_supportedArrayEnum != b.m_supportedArrayEnum) return false;
    const RecursionScope scope;

    ArrayIteratorState walkA(a);
    ArrayIteratorState walkB(b);
    if (const std::optional<int32_t> code = commonScalarType(walkA, walkB, a, b)) {
        return data::onTypeCode(*code, [&](auto* tag) {
            using U = std::remove_pointer_t<decltype(tag)>;
            if constexpr (comparesByValue<U>) {
                return compareScalarWalks<U>(walkA, walkB);
            } else {
                return false;  // not reached: commonScalarType refuses U
            }
        });
    }
    for (;;) {
        PyRef x(walkA.next());
        PyRef y(walkB.next());
        if (!x) return !y;
        if (!y) return false;
        const bool xIsArray = isArrayObject(x.get());
        if (xIsArray != isArrayObject(y.get())) return false;
        if (xIsArray) {
            if (!isEqual(*handleOf(x.get()), *handleOf(y.get()))) return false;
        } else {
            const int equal = PyObject_RichCompareBool(x.get(), y.get(), Py_EQ);
            if (equal == 0) return false;
            if (equal < 0) {
                std::fputs("PyObject_RichCompareBool() generated an error.\n", stdout);
                std::fflush(stdout);
                throwPythonError();
            }
        }
    }
}

PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        const MDArrayHandle& handle = requireHandle(self);
        if (op != Py_EQ && op != Py_NE) raise(PyExc_NotImplementedError, "inequality operators not supported.");
        const bool equal = isArrayObject(other) && isEqual(handle, requireHandle(other));
        PyObject* answer = (equal == (op == Py_EQ)) ? Py_True : Py_False;
        Py_INCREF(answer);
        return answer;
    });
}

}  // namespace vexlar::python
