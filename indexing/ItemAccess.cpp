// Item and slice reads: a[k] gives a view (a new object sharing the array)
// or, when k fixes the last dimension, the element read from the element
// copy; a[i:j:s] always gives a view.
#include <complex>
#include <memory>
#include <string>
#include <type_traits>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexItem.hpp"
#include "core/IndexWalk.hpp"
#include "indexing/IndexingEntries.hpp"

namespace vexlar::python {

namespace {

[[noreturn]] void raiseInvalidIndex(int64_t index) {
    raise(PyExc_IndexError, "index has an invalid value: " + std::to_string(index));
}

// The element of the view `handle` (which fixes every dimension but the
// last) at `position` of the last dimension, as a Python number.
template <typename E>
PyObject* readLastDimension(const MDArrayHandle& handle, int64_t position) {
    const char* address = elementAddressAtLastDimension(handle, position, sizeof(E));
    return checked(valueToPyObject<E>(loadElement<E>(address)));
}

// Makes the view object of `parent` extended by one item.
PyObject* makeView(const MDArrayHandle& parent, const IndexItem& item, bool replaceTrailingSlice) {
    PyRef obj = allocateArrayObject(parent.m_supportedArrayEnum);
    auto handle = std::make_unique<MDArrayHandle>(parent);
    if (replaceTrailingSlice) removeTrailingSlice(*handle);
    if (const auto* integer = std::get_if<IntegerIndex>(&item))
        addIntegerIndex(*handle, *integer);
    else
        addSliceIndex(*handle, std::get<SliceIndex>(item));
    return attachHandle(std::move(obj), std::move(handle));
}

template <typename T>
PyObject* getItemByInteger(MDArrayHandle& handle, int64_t index) {
    const MDArrayWrapper& w = *handle.m_wrapper;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    if (count >= w.m_nDim) raise(PyExc_RuntimeError, "too many indices.");
    const int64_t length = currentDimensionLength(handle);
    IntegerIndex item(index);
    if (!item.normalize(length)) raiseInvalidIndex(index);
    const bool throughSlice = lastIndexIsSlice(handle);
    if (throughSlice) indexIntoTrailingSlice(handle, item, length);
    if (count + 1 < w.m_nDim) return makeView(handle, item, throughSlice);
    return withElementType<T>(handle.m_isComplex, [&](auto* tag) {
        using E = std::remove_pointer_t<decltype(tag)>;
        return readLastDimension<E>(handle, item.m_index);
    });
}

}  // namespace

template <typename T>
PyObject* getItemBySubscript(MDArrayHandle& handle, PyObject* key) {
    if (PyLong_Check(key)) {
        const Py_ssize_t index = PyLong_AsSsize_t(key);
        if (index == -1 && PyErr_Occurred()) throwPythonError();
        return getItemByInteger<T>(handle, index);
    }
    if (PySlice_Check(key)) {
        // Reading the key can run Python code (__index__), which may even
        // reshape the array: the key is normalised against the view's length
        // once it is read, and a view that no longer fits is refused there
        // (as it is before).
        currentDimensionLength(handle);
        const SliceValues values = readPySlice(key);
        const int64_t length = currentDimensionLength(handle);
        SliceIndex slice = sliceIndexFromValues(values, length);
        const bool composed = lastIndexIsSlice(handle);
        if (composed) composeWithTrailingSlice(handle, slice, length);
        return makeView(handle, slice, composed);
    }
    raise(PyExc_RuntimeError, "index is not an integer or slice.");
}

template <typename T>
PyObject* arraySequenceItem(PyObject* self, Py_ssize_t index) {
    return guarded<PyObject*>(nullptr, [&] {
        MDArrayHandle& handle = requireHandle(self);
        // The interpreter has added the length to a negative index already;
        // one that is still negative lies before the start.
        if (index < 0) raiseInvalidIndex(index);
        return getItemByInteger<T>(handle, index);
    });
}

template <typename T>
PyObject* arraySubscript(PyObject* self, PyObject* key) {
    return guarded<PyObject*>(nullptr, [&] { return getItemBySubscript<T>(requireHandle(self), key); });
}

template <typename T>
int arrayAssignSubscript(PyObject* self, PyObject* key, PyObject* value) {
    return guarded(-1, [&] {
        MDArrayHandle& handle = requireHandle(self);
        if (value == nullptr) raise(PyExc_TypeError, "array elements cannot be deleted.");
        setItemBySubscript<T>(handle, key, value);
        return 0;
    });
}

#define VEXLAR_INSTANTIATE_ITEM_ACCESS(E, T, S, C, R, CX, F, CC)                  \
    template PyObject* getItemBySubscript<T>(MDArrayHandle&, PyObject*);          \
    template PyObject* arraySequenceItem<T>(PyObject*, Py_ssize_t);               \
    template PyObject* arraySubscript<T>(PyObject*, PyObject*);                   \
    template int arrayAssignSubscript<T>(PyObject*, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_ITEM_ACCESS)
#undef VEXLAR_INSTANTIATE_ITEM_ACCESS

}  // namespace vexlar::python
