// The buffer protocol of the eleven array types: a read-only, column-major,
// N-dimensional export of the shared element copy, and the format table.
#include <Python.h>

#include "conversion/PyErrors.hpp"
#include "object/ArrayEntries.hpp"
#include "core/ArrayObject.hpp"
#include "core/BufferFormats.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/SupportedArrayEnum.hpp"

namespace vexlar::python {

namespace {

// Without strides a consumer computes row-major strides of its own; the
// column-major copy matches them only when at most one dimension has more
// than one position (or the array is empty).
bool readsAsRowMajor(const MDArrayWrapper& wrapper) noexcept {
    int longDimensions = 0;
    for (int64_t extent : wrapper.m_shape) {
        if (extent == 0) return true;
        if (extent > 1) ++longDimensions;
    }
    return longDimensions <= 1;
}

}  // namespace

int arrayGetBuffer(PyObject* self, Py_buffer* view, int flags) {
    if (view != nullptr) view->obj = nullptr;
    return guarded(-1, [&] {
        const MDArrayHandle& handle = requireHandle(self);
        if (view == nullptr) raise(PyExc_RuntimeError, "null pointer to view object null.");
        // A view left behind by a reshape answers nothing, not even for the
        // whole array beneath it.
        checkViewFitsShape(handle);
        MDArrayWrapper& wrapper = *handle.m_wrapper;

        if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE && wrapper.m_isReadOnly != 0)
            raise(PyExc_ValueError, "underlying buffer is not writable.");
        const char* format = nullptr;
        if ((flags & PyBUF_FORMAT) == PyBUF_FORMAT) {
            format = formatCodeOfArray(wrapper.m_array);
            if (format == nullptr) raise(PyExc_ValueError, "format field is null.");
        }
        // An explicit row-major request is always refused; a request without
        // strides is one implicitly, and is refused unless the layout agrees.
        if ((flags & PyBUF_C_CONTIGUOUS) == PyBUF_C_CONTIGUOUS ||
            ((flags & PyBUF_STRIDES) != PyBUF_STRIDES && !readsAsRowMajor(wrapper)))
            raise(PyExc_ValueError, "underlying buffer not C-contiguous.");

        view->buf = wrapper.m_buf;
        view->len = static_cast<Py_ssize_t>(wrapper.m_bufferSizeInBytes);
        view->itemsize = static_cast<Py_ssize_t>(wrapper.m_elemSizeInBytes);
        view->ndim = wrapper.m_nDim;
        view->readonly = wrapper.m_isReadOnly;
        view->format = const_cast<char*>(format);
        view->shape = reinterpret_cast<Py_ssize_t*>(wrapper.m_shape.data());
        view->strides = reinterpret_cast<Py_ssize_t*>(wrapper.m_bytewiseStrides.data());
        view->suboffsets = nullptr;
        Py_INCREF(self);
        view->obj = self;
        ++wrapper.m_exports;
        return 0;
    });
}

void arrayReleaseBuffer(PyObject* self, Py_buffer*) {
    MDArrayHandle* handle = handleOf(self);
    if (handle != nullptr && handle->m_wrapper) --handle->m_wrapper->m_exports;
}

}  // namespace vexlar::python
