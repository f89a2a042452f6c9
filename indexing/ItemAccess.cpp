// Item and slice reads: a[k] gives a view (a new object sharing the array)
// or, when k fixes the last dimension, the element read from the element
// copy; a[i:j:s] always gives a view.
#include <complex>
#include <memory>
#include <string>
#include <type_traits>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "indexing/ElementAccess.hpp"
#include "indexing/IndexItem.hpp"
#include "indexing/IndexingEntries.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

namespace {

[[noreturn]] void raiseInvalidIndex(int64_t index) {
    raise(PyExc_IndexError, "index has an invalid value: " + std::to_string(index));
}

// The element of the view `handle` (which fixes every dimension but the
// last) at `position` of the last dimension, as a Python number.
template <typename T>
PyObject* readLastDimension(const MDArrayHandle& handle, int64_t position) {
    const char* address = elementAddressAtLastDimension(handle, position, sizeof(T));
    T value;
    std::memcpy(&value, address, sizeof(T));
    return checked(valueToPyObject<T>(value));
}

// Makes the view object of `parent` extended by one item.
PyObject* makeView(const MDArrayHandle& parent, const IndexItem& item, bool replaceTrailingSlice) {
    PyRef obj = allocateArrayObject(parent.m_supportedArrayEnum);
    auto handle = std::make_unique<MDArrayHandle>(parent);
    if (replaceTrailingSlice) handle->removeTrailingSlice();
    if (const auto* integer = std::get_if<IntegerIndex>(&item))
        handle->addIntegerIndex(*integer);
    else
        handle->addSliceIndex(std::get<SliceIndex>(item));
    return attachHandle(std::move(obj), std::move(handle));
}

template <typename T>
PyObject* itemByInteger(MDArrayHandle& handle, int64_t index) {
    const MDArrayWrapper& w = *handle.m_wrapper;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    if (count >= w.m_nDim) raise(PyExc_RuntimeError, "too many indices.");
    const int64_t length = handle.currentDimensionLength();
    IntegerIndex item(index);
    if (!item.normalize(length)) raiseInvalidIndex(index);
    const bool throughSlice = handle.lastIndexIsSlice();
    if (throughSlice && !handle.indexIntoTrailingSlice(item, length)) throwPythonError();
    if (count + 1 < w.m_nDim) return makeView(handle, item, throughSlice);
    if constexpr (std::is_same_v<T, bool>) {
        return readLastDimension<bool>(handle, item.m_index);
    } else {
        if (handle.m_isComplex) return readLastDimension<std::complex<T>>(handle, item.m_index);
        return readLastDimension<T>(handle, item.m_index);
    }
}

template <typename T>
PyObject* itemBySubscript(PyObject* self, PyObject* key) {
    MDArrayHandle& handle = requireHandle(self);
    if (PyLong_Check(key)) {
        const Py_ssize_t index = PyLong_AsSsize_t(key);
        if (index == -1 && PyErr_Occurred()) throwPythonError();
        return itemByInteger<T>(handle, index);
    }
    if (PySlice_Check(key)) {
        const int64_t length = handle.currentDimensionLength();
        SliceIndex slice;
        if (!sliceIndexFromPySlice(key, length, slice)) throwPythonError();
        const bool composed = handle.lastIndexIsSlice();
        if (composed && !handle.composeWithTrailingSlice(slice, length)) throwPythonError();
        return makeView(handle, slice, composed);
    }
    raise(PyExc_RuntimeError, "index is not an integer or slice.");
}

}  // namespace

template <typename T>
PyObject* getItemByInteger(PyObject* self, Py_ssize_t index) {
    return guarded<PyObject*>(nullptr, [&] { return itemByInteger<T>(requireHandle(self), index); });
}

template <typename T>
PyObject* getItemBySubscript(PyObject* self, PyObject* key) {
    return guarded<PyObject*>(nullptr, [&] { return itemBySubscript<T>(self, key); });
}

template <typename T>
PyObject* arraySequenceItem(PyObject* self, Py_ssize_t index) {
    return guarded<PyObject*>(nullptr, [&] {
        MDArrayHandle& handle = requireHandle(self);
        // The interpreter has added the length to a negative index already;
        // one that is still negative lies before the start.
        if (index < 0) raiseInvalidIndex(index);
        return itemByInteger<T>(handle, index);
    });
}

template <typename T>
PyObject* arraySubscript(PyObject* self, PyObject* key) {
    return getItemBySubscript<T>(self, key);
}

template <typename T>
int arrayAssignSubscript(PyObject* self, PyObject* key, PyObject* value) {
    return setItemBySubscript<T>(self, key, value);
}

#define VEXLAR_INSTANTIATE_ITEM_ACCESS(E, T, S, C, R, CX, F, CC)                  \
    template PyObject* getItemByInteger<T>(PyObject*, Py_ssize_t);                \
    template PyObject* getItemBySubscript<T>(PyObject*, PyObject*);               \
    template PyObject* arraySequenceItem<T>(PyObject*, Py_ssize_t);               \
    template PyObject* arraySubscript<T>(PyObject*, PyObject*);                   \
    template int arrayAssignSubscript<T>(PyObject*, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_ITEM_ACCESS)
#undef VEXLAR_INSTANTIATE_ITEM_ACCESS

}  // namespace vexlar::python
