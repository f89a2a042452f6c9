// The Python object of every array type, the table of the eleven type
// objects (defined with their slot tables in module/), and the helpers every
// creator and entry function uses to reach an object's handle or make a new
// object.
#pragma once

#include <Python.h>

#include <memory>

#include "conversion/PyRef.hpp"
#include "core/SupportedArrayEnum.hpp"

namespace vexlar::python {

struct MDArrayHandle;

// The object of all eleven array types: the header, then the owned handle
// (null only between allocation and the creator storing a handle).
struct ArrayObject {
    PyObject_HEAD
    MDArrayHandle* m_handle;
};

// The eleven array type objects in SupportedArrayEnum order, then null.
extern PyTypeObject* const arrayTypeObjects[kNumSupportedArrayTypes + 1];

inline PyTypeObject* arrayTypeObjectOf(SupportedArrayEnum e) noexcept {
    return arrayTypeObjects[toIndex(e)];
}

// The shared deallocator of the eleven types.
void arrayDealloc(PyObject* self);

// True exactly for an object whose type's deallocator is arrayDealloc.
inline bool isArrayObject(PyObject* obj) noexcept {
    return obj != nullptr && Py_TYPE(obj) != nullptr && Py_TYPE(obj)->tp_dealloc == arrayDealloc;
}

// The handle of an array object (which must be one), or null.
inline MDArrayHandle* handleOf(PyObject* self) noexcept {
    return self == nullptr ? nullptr : reinterpret_cast<ArrayObject*>(self)->m_handle;
}

// The handle check of every entry: RuntimeError "object not initialized."
// (thrown as PythonErrorSet) when the object or its handle is null, "null
// data pointer." when the handle has no wrapper.
MDArrayHandle& requireHandle(PyObject* self);

// A new object of the type of e with a null handle (tp_alloc with 0 items);
// a failed allocation sets RuntimeError "unable to initialize C object." and
// throws PythonErrorSet.
PyRef allocateArrayObject(SupportedArrayEnum e);

// Stores `handle` in the freshly allocated `obj` and returns the object as
// a new reference.
PyObject* attachHandle(PyRef obj, std::unique_ptr<MDArrayHandle> handle) noexcept;

}  // namespace vexlar::python
