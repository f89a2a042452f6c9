// Equality of array objects.
#include "module/Equality.hpp"

#include <complex>
#include <cstdio>
#include <optional>
#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "data/NumericVisitor.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/HandleElementReads.hpp"
#include "module/Iteration.hpp"
#include "module/MDArrayHandle.hpp"
#include "module/SupportedArrayEnum.hpp"

namespace vexlar::python {

namespace {

// One step of a walk for the comparison: the item, or null once the walk has
// ended. A failed step ends its walk too, so its error is cleared.
PyRef stepOf(ArrayIteratorState& walk) {
    PyRef item(walk.next());
    if (!item) PyErr_Clear();
    return item;
}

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
        if (x == nullptr) PyErr_Clear();
        const char* y = walkB.nextElementAddress();
        if (y == nullptr) PyErr_Clear();
        if (x == nullptr) return y == nullptr;
        if (y == nullptr) return false;
        if (!(detail::loadElement<U>(x) == detail::loadElement<U>(y))) return false;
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
    bool byValue = false;
    data::dispatch_detail::onTypeCode(code, [&](auto* tag) {
        using U = std::remove_pointer_t<decltype(tag)>;
        byValue = comparesByValue<U>;
    });
    if (!byValue) return std::nullopt;
    return code;
}

// The comparison of two handles; every element type shares it, since the
// element type plays no part beyond the Python element type compared first.
std::optional<bool> compareWalks(const MDArrayHandle& a, const MDArrayHandle& b) {
    if (a.m_supportedArrayEnum != b.m_supportedArrayEnum) return false;
    // Nesting goes one level per dimension; the interpreter's recursion limit
    // keeps an array of very many dimensions from exhausting the stack.
    if (Py_EnterRecursiveCall(" in array comparison") != 0) return std::nullopt;
    struct LeaveRecursion {
        ~LeaveRecursion() { Py_LeaveRecursiveCall(); }
    } leave;

    ArrayIteratorState walkA(a);
    ArrayIteratorState walkB(b);
    if (const std::optional<int32_t> code = commonScalarType(walkA, walkB, a, b)) {
        return data::dispatch_detail::onTypeCode(*code, [&](auto* tag) {
            using U = std::remove_pointer_t<decltype(tag)>;
            if constexpr (comparesByValue<U>) {
                return compareScalarWalks<U>(walkA, walkB);
            } else {
                return false;  // not reached: commonScalarType refuses U
            }
        });
    }
    for (;;) {
        PyRef x = stepOf(walkA);
        PyRef y = stepOf(walkB);
        if (!x) return !y;
        if (!y) return false;
        const bool xIsArray = isArrayObject(x.get());
        if (xIsArray != isArrayObject(y.get())) return false;
        if (xIsArray) {
            const std::optional<bool> inner = compareWalks(*handleOf(x.get()), *handleOf(y.get()));
            if (!inner || !*inner) return inner;
        } else {
            const int equal = PyObject_RichCompareBool(x.get(), y.get(), Py_EQ);
            if (equal == 0) return false;
            if (equal < 0) {
                std::fputs("PyObject_RichCompareBool() generated an error.\n", stdout);
                std::fflush(stdout);
                return std::nullopt;
            }
        }
    }
}

}  // namespace

template <typename T>
std::optional<bool> MDArrayHandle::isEqual(const MDArrayHandle& other) const {
    return compareWalks(*this, other);
}

template <typename T>
PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        const MDArrayHandle& handle = requireHandle(self);
        if (op != Py_EQ && op != Py_NE) {
            raise(PyExc_NotImplementedError, "inequality operators not supported.");
        }
        bool equal = false;
        if (isArrayObject(other)) {
            const MDArrayHandle& otherHandle = requireHandle(other);
            std::optional<bool> result;
            if constexpr (std::is_same_v<T, bool>) {
                result = handle.isEqual<T>(otherHandle);  // a logical array is never complex
            } else {
                result = handle.m_isComplex ? handle.isEqual<std::complex<T>>(otherHandle)
                                            : handle.isEqual<T>(otherHandle);
            }
            if (!result) throwPythonError();
            equal = *result;
        }
        PyObject* answer = (equal == (op == Py_EQ)) ? Py_True : Py_False;
        Py_INCREF(answer);
        return answer;
    });
}

#define VEXLAR_INSTANTIATE_RICH_COMPARE(E, T, S, C, R, CX, F, CC) \
    template PyObject* arrayRichCompare<T>(PyObject*, PyObject*, int);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_RICH_COMPARE)
#undef VEXLAR_INSTANTIATE_RICH_COMPARE

}  // namespace vexlar::python
