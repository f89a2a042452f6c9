// The shared deallocator, the handle check and the object-making helpers of
// the eleven array types.
#include "core/ArrayObject.hpp"

#include "conversion/PyErrors.hpp"
#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

void arrayDealloc(PyObject* self) {
    auto* obj = reinterpret_cast<ArrayObject*>(self);
    // Destroying the handle releases its share of the wrapper (and with the
    // last view the runtime array); none of that throws.
    delete obj->m_handle;
    obj->m_handle = nullptr;
    PyObject_Free(self);
}

MDArrayHandle& requireHandle(PyObject* self) {
    MDArrayHandle* handle = handleOf(self);
    if (handle == nullptr) raise(PyExc_RuntimeError, "object not initialized.");
    // Every operation reads the wrapper; a handle never loses it, but one
    // made without it must not be read.
    if (!handle->m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
    return *handle;
}

PyRef allocateArrayObject(SupportedArrayEnum e) {
    PyTypeObject* type = arrayTypeObjectOf(e);
    PyRef obj(type->tp_alloc(type, 0));
    if (!obj) raise(PyExc_RuntimeError, "unable to initialize C object.");
    return obj;
}

PyObject* attachHandle(PyRef obj, std::unique_ptr<MDArrayHandle> handle) noexcept {
    reinterpret_cast<ArrayObject*>(obj.get())->m_handle = handle.release();
    return obj.release();
}

}  // namespace vexlar::python
