// Equality of array objects.
#include "module/Equality.hpp"

#include <complex>
#include <cstdio>
#include <optional>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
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
