// __reduce__: the form from which pickle and copy rebuild an array object,
// (type, (keywords, nested lists)); the constructor takes a leading
// dictionary as its keywords, so the lists become the initializer.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "data/NumericVisitor.hpp"
#include "output/NestedList.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {
namespace {

// The nested list of the elements, for pickling: the runtime element type U
// selects the list builder, which reads the element copy.
struct ReduceElementVisitor {
    using ResultType = PyObject*;
    const MDArrayHandle* m_handle;
    const std::vector<int64_t>* m_indices;
    std::size_t m_depth;

    template <typename U>
    PyObject* operator()(data::TypedArray<U>&&) const {
        return buildNestedList<U>(*m_handle, *m_indices, static_cast<int64_t>(m_depth));
    }
};

// The dimensions the constructor gives the rebuilt array: one remaining
// dimension of n becomes a row 1-by-n; trailing extents of 1 go while more
// than two remain.
std::vector<int64_t> rebuiltDims(std::vector<int64_t> dims) {
    if (dims.size() == 1) dims.insert(dims.begin(), 1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

// The dimensions that the nested lists of an array without elements carry:
// the lists stop at the first extent of 0, and a lone empty list is 0-by-0.
std::vector<int64_t> dimsCarriedByEmptyLists(const std::vector<int64_t>& dims) {
    std::vector<int64_t> carried;
    for (int64_t d : dims) {
        carried.push_back(d);
        if (d == 0) break;
    }
    if (carried.size() == 1) carried = {0, 0};
    return carried;
}

// Lists cannot show the extents after the first 0, so when the rebuilt array
// would get other dimensions the keywords also name its size (which the
// constructor accepts with any initializer without elements).
void addSizeForEmptySelection(PyObject* keywords, const std::vector<int64_t>& remaining) {
    bool empty = false;
    for (int64_t d : remaining) empty = empty || d == 0;
    if (!empty) return;
    const std::vector<int64_t> wanted = rebuiltDims(remaining);
    if (dimsCarriedByEmptyLists(remaining) == wanted) return;
    PyRef size(checked(PyTuple_New(static_cast<Py_ssize_t>(wanted.size()))));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        PyObject* extent = checked(PyLong_FromLongLong(wanted[i]));
        PyTuple_SET_ITEM(size.get(), static_cast<Py_ssize_t>(i), extent);
    }
    if (PyDict_SetItemString(keywords, "size", size.get()) != 0) throwPythonError();
}

}  // namespace

PyObject* arrayReduce(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        PyRef keywords(checked(PyDict_New()));
        if (handle.m_isComplex && PyDict_SetItemString(keywords.get(), "is_complex", Py_True) != 0) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "unable to insert 'is_complex' value into dict.");
        }
        const std::vector<int64_t> indices = getIntegerIndices(handle);
        // A view made before its array was reshaped may no longer fit it.
        checkViewFitsShape(handle);

        const std::size_t depth = indices.size();
        const MDArrayWrapper& wrapper = *handle.m_wrapper;
        const ReduceElementVisitor visitor{&handle, &indices, depth};
        PyRef lists(data::apply_numeric_visitor(data::Array(wrapper.m_array), visitor));

        addSizeForEmptySelection(keywords.get(),
                                 std::vector<int64_t>(wrapper.m_shape.begin() + static_cast<std::ptrdiff_t>(depth),
                                                      wrapper.m_shape.end()));
        PyRef arguments(checked(PyTuple_Pack(2, keywords.get(), lists.get())));
        PyObject* type = reinterpret_cast<PyObject*>(arrayTypeObjectOf(handle.m_supportedArrayEnum));
        return checked(PyTuple_Pack(2, type, arguments.get()));
    });
}

}  // namespace vexlar::python
