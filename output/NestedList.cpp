// Every position is checked against the wrapper's current shape before the
// build starts (a view made before a reshape may carry stale positions); the
// build itself then walks the element copy with byte strides only.
#include "output/NestedList.hpp"

#include <complex>
#include <type_traits>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"

namespace vexlar::python {

namespace {

constexpr const char* kUnableToSetListItem = "unable to set list item.";

// A list item could not be made: "unable to set list item.", except that a
// nesting too deep for the interpreter keeps its RecursionError.
[[noreturn]] void raiseFailedItem() {
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_RecursionError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, kUnableToSetListItem);
    }
    throwPythonError();
}

// One level per dimension: an array of very many dimensions must end in
// RecursionError, not in an exhausted machine stack.
struct ListRecursion {
    ListRecursion() {
        if (Py_EnterRecursiveCall(" while building nested lists") != 0) throwPythonError();
    }
    ~ListRecursion() { Py_LeaveRecursiveCall(); }
};

template <typename T>
PyObject* buildLevel(const MDArrayWrapper& w, const char* base, size_t depth);

// Item i of `list`: the element whose address is `at` once every dimension
// is fixed (depth == number of dimensions), else the list level over
// dimension `depth` starting there. A failure to make it is reported as
// "unable to set list item." (a RecursionError stays).
template <typename T>
void setEntry(PyObject* list, Py_ssize_t i, const MDArrayWrapper& w, const char* at, size_t depth) {
    try {
        PyObject* entry = depth < static_cast<size_t>(w.m_nDim) ? buildLevel<T>(w, at, depth)
                                                                : checked(valueToPyObject<T>(loadElement<T>(at)));
        PyList_SET_ITEM(list, i, entry);
    } catch (const PythonErrorSet&) {
        raiseFailedItem();
    }
}

// The list level over dimension `depth`, whose first element lies at `base`.
template <typename T>
PyObject* buildLevel(const MDArrayWrapper& w, const char* base, size_t depth) {
    const ListRecursion recursion;
    const int64_t count = w.m_shape[depth];
    const int64_t stride = w.m_bytewiseStrides[depth];
    PyRef list(checked(PyList_New(static_cast<Py_ssize_t>(count))));
    for (int64_t i = 0; i < count; ++i) setEntry<T>(list.get(), static_cast<Py_ssize_t>(i), w, base + i * stride, depth + 1);
    return list.release();
}

template <typename T>
const MDArrayWrapper& requireElementType(const MDArrayHandle& handle) {
    const MDArrayWrapper& w = requireElementCopy(handle);
    if (static_cast<int64_t>(sizeof(T)) != w.m_elemSizeInBytes) raise(PyExc_RuntimeError, "type does not match.");
    return w;
}

}  // namespace

template <typename T>
PyObject* buildNestedList(const MDArrayHandle& handle, const std::vector<int64_t>& indices, int64_t depth) {
    const MDArrayWrapper& w = requireElementType<T>(handle);
    if (depth < 0 || depth >= w.m_nDim || static_cast<int64_t>(indices.size()) != depth ||
        static_cast<int64_t>(w.m_shape.size()) != w.m_nDim)
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    return buildLevel<T>(w, elementAddress(handle, indices), static_cast<size_t>(depth));
}

template <typename T>
PyObject* toNestedList(const MDArrayHandle& handle) {
    const MDArrayWrapper& w = requireElementType<T>(handle);
    const std::vector<int64_t> indices = getIntegerIndices(handle);
    if (!lastIndexIsSlice(handle)) return buildNestedList<T>(handle, indices, handle.m_numberOfIntegerIndicesSoFar);
    const SliceIndex& slice = std::get<SliceIndex>(handle.m_indexItems.back());
    const size_t k = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
    slice.requireNormalized(k < w.m_shape.size() ? w.m_shape[k] : 0);
    checkViewFitsShape(handle);
    const int64_t n = slice.sliceLen();
    PyRef list(checked(PyList_New(static_cast<Py_ssize_t>(n))));
    if (n == 0) return list.release();
    const char* base = elementAddress(handle, indices);
    for (int64_t j = 0; j < n; ++j)
        setEntry<T>(list.get(), static_cast<Py_ssize_t>(j), w, base + slice.positionAt(j) * w.m_bytewiseStrides[k], k + 1);
    return list.release();
}

#define VEXLAR_INSTANTIATE_NESTED_LIST(T, Code)                                  \
    template PyObject* toNestedList<T>(const MDArrayHandle&);                  \
    template PyObject* buildNestedList<T>(const MDArrayHandle&, const std::vector<int64_t>&, int64_t);
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_NESTED_LIST)
#undef VEXLAR_INSTANTIATE_NESTED_LIST

}  // namespace vexlar::python
