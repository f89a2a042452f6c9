// The attributes "size"/"_size", "itemsize" and "_is_complex", and the
// buffer queries "buffer_info" and "get_bytewise_strides". All but "size"
// describe the whole shared wrapper, whatever index items the object holds.
#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "indexing/IndexedArray.hpp"
#include "object/ArrayEntries.hpp"

namespace vexlar::python {

namespace {

const MDArrayWrapper& requireWrapper(const MDArrayHandle& handle) {
    if (!handle.m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
    return *handle.m_wrapper;
}

// The wrapper of the whole array beneath a view that still fits it (the
// buffer queries describe the whole array, but a view left behind by a
// reshape answers nothing).
const MDArrayWrapper& requireFittingWrapper(const MDArrayHandle& handle) {
    checkViewFitsShape(handle);
    return *handle.m_wrapper;
}

PyRef newTuple(Py_ssize_t size) { return PyRef(checked(PyTuple_New(size))); }

}  // namespace

Py_ssize_t arrayLength(PyObject* self) {
    return guarded<Py_ssize_t>(-1, [&] {
        return static_cast<Py_ssize_t>(currentDimensionLength(requireHandle(self)));
    });
}

PyObject* arrayClone(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&] {
        MDArrayHandle& handle = requireHandle(self);
        if (!handle.m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
        MDArrayWrapper& wrapper = *handle.m_wrapper;
        const bool columnMajor = wrapper.m_order == 'F';
        PyRef clone = allocateArrayObject(handle.m_supportedArrayEnum);
        std::unique_ptr<MDArrayHandle> cloneHandle;
        if (handle.m_indexItems.empty()) {
            // The whole array: the clone shares the runtime array, whose
            // copy-on-write keeps the two apart from the first write to
            // either, and fills its own element copy with one block copy.
            cloneHandle = std::make_unique<MDArrayHandle>(shareArray(wrapper), handle.m_supportedArrayEnum,
                                                          handle.m_isComplex, columnMajor);
        } else {
            // A view: its elements, gathered from the element copy into a
            // runtime array of the selection's shape and its element copy
            // (column-major, as every wrapper) in one pass.
            cloneHandle = std::make_unique<MDArrayHandle>(buildIndexedWrapper(handle), handle.m_supportedArrayEnum,
                                                          handle.m_isComplex);
        }
        return attachHandle(std::move(clone), std::move(cloneHandle));
    });
}

PyObject* arrayGetSize(PyObject* self, void*) {
    return guarded<PyObject*>(nullptr, [&] {
        const MDArrayHandle& handle = requireHandle(self);
        // The wrapper is checked before any of its fields is read.
        const MDArrayWrapper& wrapper = requireWrapper(handle);
        const int64_t n = wrapper.m_nDim;
        const int64_t c = handle.m_numberOfIntegerIndicesSoFar;
        const int64_t k = static_cast<int64_t>(handle.m_indexItems.size());
        if (k - c != 0 && k - c != 1) raise(PyExc_RuntimeError, "at most one slice expected.");
        const SliceIndex* slice = nullptr;
        if (k - c == 1) {
            slice = std::get_if<SliceIndex>(&handle.m_indexItems.back());
            if (slice == nullptr) raise(PyExc_RuntimeError, "slice expected in final position.");
        }
        // A view made before its array was reshaped may no longer fit it.
        checkViewFitsShape(handle);

        PyRef tuple = newTuple(static_cast<Py_ssize_t>(n - c));
        Py_ssize_t entry = 0;
        int64_t dimension = c;
        auto append = [&](int64_t value) {
            PyObject* item = PyLong_FromLongLong(value);
            if (item == nullptr) raise(PyExc_RuntimeError, "unable to construct Python object from integer.");
            PyTuple_SET_ITEM(tuple.get(), entry++, item);
        };
        if (slice != nullptr) {
            append(slice->m_slice_len.value_or(0));
            ++dimension;
        }
        for (; dimension < n; ++dimension) append(wrapper.m_shape[static_cast<std::size_t>(dimension)]);
        return tuple.release();
    });
}

PyObject* arrayGetItemSize(PyObject* self, void*) {
    return guarded<PyObject*>(nullptr, [&] {
        const MDArrayWrapper& wrapper = requireFittingWrapper(requireHandle(self));
        PyObject* size = PyLong_FromLongLong(wrapper.m_elemSizeInBytes);
        if (size == nullptr) raise(PyExc_RuntimeError, "unable to return size of element.");
        return size;
    });
}

PyObject* arrayGetIsComplex(PyObject* self, void*) {
    return guarded<PyObject*>(nullptr, [&] { return PyBool_FromLong(requireHandle(self).m_isComplex ? 1 : 0); });
}

PyObject* arrayBufferInfo(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&] {
        const MDArrayWrapper& wrapper = requireFittingWrapper(requireHandle(self));
        PyRef address(checked(PyLong_FromUnsignedLongLong(reinterpret_cast<std::uintptr_t>(wrapper.m_buf))));
        PyRef count(checked(PyLong_FromLongLong(wrapper.m_numElems)));
        PyRef tuple = newTuple(2);
        PyTuple_SET_ITEM(tuple.get(), 0, address.release());
        PyTuple_SET_ITEM(tuple.get(), 1, count.release());
        return tuple.release();
    });
}

PyObject* arrayGetBytewiseStrides(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&] {
        const MDArrayWrapper& wrapper = requireFittingWrapper(requireHandle(self));
        const Py_ssize_t n = static_cast<Py_ssize_t>(wrapper.m_bytewiseStrides.size());
        PyRef tuple = newTuple(n);
        for (Py_ssize_t i = 0; i < n; ++i)
            PyTuple_SET_ITEM(tuple.get(), i,
                             checked(PyLong_FromLongLong(wrapper.m_bytewiseStrides[static_cast<std::size_t>(i)])));
        return tuple.release();
    });
}

}  // namespace vexlar::python
