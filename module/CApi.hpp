// The C interface that other compiled extension modules use to exchange
// arrays of the array runtime with vexlarmultidimarrayforpython. It depends
// on nothing of this project but the interpreter's headers.
//
//     const vexlar::python::CApiTable* api = vexlar::python::importCApi();
//     if (!api) return nullptr;                      // ImportError set
//     PyObject* obj = api->wrapArrayImpl(arrayImpl); // takes the array over
//     void* impl = api->getArrayImpl(obj);           // borrowed from obj
//
// Both functions must be called with the interpreter lock held.
// tests/python/CapiClient.cpp is a complete client that includes nothing
// else of the project.
#pragma once

#include <Python.h>

namespace vexlar::python {

inline constexpr const char* kCApiCapsuleName = "vexlarmultidimarrayforpython._capi";

struct CApiTable {
    // Wraps a runtime array (a vexlar::data::impl::ArrayImpl*) into a new
    // array object of the matching type. Takes ownership of the runtime
    // array in every outcome: on failure (null result, Python error set) it
    // has already been destroyed; on success the object destroys it with
    // its last view. A runtime type without a Python type (char16) is
    // refused with RuntimeError "invalid type.".
    //
    // The object shows the runtime array as it is, with two exceptions: an
    // array without dimensions is the 1-by-1 array it holds, and a logical
    // element is the truth of its byte, whatever byte it holds. Trailing
    // dimensions of length 1 beyond the second (3-by-3-by-3-by-1) stay in
    // the object's size, its iteration, its clone and getArrayImpl, but
    // pickling and copy.copy/deepcopy make the array without them
    // (3-by-3-by-3), as the constructor makes arrays, and such a copy
    // compares unequal to the original.
    PyObject* (*wrapArrayImpl)(void* arrayImpl);
    // The runtime array an array object stands for, borrowed from the
    // object, or null with a Python error set: for an object without index
    // items its own runtime array; for a view (a[0], a[1:3]) an array of
    // what the view shows, made from the elements as they are at the call
    // (a one-dimensional selection of n elements comes out 1-by-n). The
    // pointer stays valid, and shows the object's elements, until the next
    // write to or reshape of the object's array (through this object or any
    // other that shares it) or until the object goes, whichever comes
    // first. A reshape ends it also when the reshape fails: a failure in
    // the runtime leaves the object a new runtime array made from its
    // elements. After a write or a reshape the pointer handed out before may
    // already be destroyed, or be destroyed by the next call: call
    // getArrayImpl again for the current elements. Between changes every
    // call on one object hands out the same pointer.
    //
    // Objects may hand out the same runtime array: a clone of a whole array
    // shares its source's runtime array until either of the two is written
    // (then the written one gets an array of its own).
    //
    // Objects that are not arrays of this module are refused with
    // TypeError.
    void* (*getArrayImpl)(PyObject* object);
};

// The table published by the module, importing it when necessary; null with
// a Python error set when it cannot be found.
inline const CApiTable* importCApi() {
    return static_cast<const CApiTable*>(PyCapsule_Import(kCApiCapsuleName, 0));
}

}  // namespace vexlar::python
