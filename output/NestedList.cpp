// The nested list form of an array object: nested Python lists over the part
// of the array the object shows, read straight from the element copy. The
// common intermediate of the text forms, the pickled form and the
// materialisation of an indexed part.
//
// Every position is checked against the wrapper's current shape before the
// build starts (a view made before a reshape may carry stale positions); the
// build itself then walks the element copy with byte strides only.
#include <Python.h>

#include <complex>
#include <cstring>
#include <type_traits>
#include <vector>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "indexing/ArrayElementTypes.hpp"
#include "indexing/ElementAccess.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

namespace {

constexpr const char* kUnableToSetListItem = "unable to set list item.";

// A list item could not be made: "unable to set list item.", except that a
// nesting too deep for the interpreter keeps its RecursionError.
PyObject* failedItem() {
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_RecursionError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, kUnableToSetListItem);
    }
    return nullptr;
}

template <typename T>
PyObject* buildLevel(const MDArrayWrapper& w, const char* base, size_t depth);

// The entry whose first element lies at `at`: the element itself once every
// dimension is fixed (depth == number of dimensions), else the list level
// over dimension `depth`. Null when the element copy is missing.
template <typename T>
PyObject* buildEntry(const MDArrayWrapper& w, const char* at, size_t depth) {
    if (depth < static_cast<size_t>(w.m_nDim)) return buildLevel<T>(w, at, depth);
    if (at == nullptr) return nullptr;
    T value;
    std::memcpy(&value, at, sizeof(T));
    return valueToPyObject<T>(value);
}

// The list level over dimension `depth`, whose first element lies at `base`
// (null when the element copy is missing). New reference, or null with
// RuntimeError "unable to set list item." once the list existed.
template <typename T>
PyObject* buildLevel(const MDArrayWrapper& w, const char* base, size_t depth) {
    // One level per dimension: an array of very many dimensions must end in
    // RecursionError, not in an exhausted machine stack.
    if (Py_EnterRecursiveCall(" while building nested lists") != 0) return nullptr;
    struct LeaveRecursion {
        ~LeaveRecursion() { Py_LeaveRecursiveCall(); }
    } leave;
    const int64_t count = w.m_shape[depth];
    const int64_t stride = w.m_bytewiseStrides[depth];
    PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        PyObject* entry = buildEntry<T>(w, base == nullptr ? nullptr : base + i * stride, depth + 1);
        if (entry == nullptr) return failedItem();
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry);
    }
    return list.release();
}

// Byte offset of a leading index (all entries already checked).
int64_t offsetOf(const MDArrayWrapper& w, const std::vector<int64_t>& indices) {
    int64_t offset = 0;
    for (size_t k = 0; k < indices.size(); ++k) offset += indices[k] * w.m_bytewiseStrides[k];
    return offset;
}

template <typename T>
void requireElementType(const MDArrayWrapper& w) {
    if (static_cast<int64_t>(sizeof(T)) != w.m_elemSizeInBytes) raise(PyExc_RuntimeError, "type does not match.");
}

}  // namespace

template <typename T>
PyObject* MDArrayHandle::buildNestedList(std::vector<int64_t>& indices, int64_t depth) try {
    const MDArrayWrapper& w = *m_wrapper;
    requireElementType<T>(w);
    if (depth < 0 || depth >= w.m_nDim || static_cast<int64_t>(indices.size()) != depth ||
        static_cast<int64_t>(w.m_shape.size()) != w.m_nDim)
        raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] < 0 || indices[k] >= w.m_shape[k]) raise(PyExc_RuntimeError, kIndexExceedsDimensions);
    const char* base = w.m_buf == nullptr ? nullptr : w.m_buf + offsetOf(w, indices);
    return buildLevel<T>(w, base, static_cast<size_t>(depth));
} catch (const PythonErrorSet&) {
    return nullptr;
}

template <typename T>
PyObject* MDArrayHandle::toNestedList() try {
    const MDArrayWrapper& w = *m_wrapper;
    requireElementType<T>(w);
    if (!lastIndexIsSlice()) {
        bool ok = false;
        std::vector<int64_t> indices = getIntegerIndices(ok);
        if (!ok) return nullptr;
        return buildNestedList<T>(indices, m_numberOfIntegerIndicesSoFar);
    }
    const SliceIndex& slice = std::get<SliceIndex>(m_indexItems.back());
    const size_t k = static_cast<size_t>(m_numberOfIntegerIndicesSoFar);
    if (!slice.m_isNormalized) {
        bool ok = false;
        slice.getIntegerIndexValues(k < w.m_shape.size() ? w.m_shape[k] : 0, ok);
        return nullptr;
    }
    bool ok = false;
    std::vector<int64_t> indices = getIntegerIndices(ok);
    if (!ok) return nullptr;
    checkViewFitsShape();
    const int64_t n = slice.sliceLen();
    PyRef list(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!list) return nullptr;
    if (n == 0) return list.release();
    const char* base = w.m_buf == nullptr ? nullptr : w.m_buf + offsetOf(w, indices);
    for (int64_t j = 0; j < n; ++j) {
        const char* at = base == nullptr ? nullptr : base + slice.positionAt(j) * w.m_bytewiseStrides[k];
        PyObject* entry = buildEntry<T>(w, at, k + 1);
        if (entry == nullptr) return failedItem();
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(j), entry);
    }
    return list.release();
} catch (const PythonErrorSet&) {
    return nullptr;
}

#define VEXLAR_INSTANTIATE_NESTED_LIST(T, Code)           \
    template PyObject* MDArrayHandle::toNestedList<T>(); \
    template PyObject* MDArrayHandle::buildNestedList<T>(std::vector<int64_t>&, int64_t);
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_NESTED_LIST)
#undef VEXLAR_INSTANTIATE_NESTED_LIST

}  // namespace vexlar::python
