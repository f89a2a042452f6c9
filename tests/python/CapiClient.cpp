// vexlar_capi_client: a complete client of the capsule of
// vexlarmultidimarrayforpython, as another extension module that uses the
// same array runtime writes one. It includes nothing of this project but
// module/CApi.hpp (its build gives it no other header of the project) and
// needs nothing but the interpreter's headers.
//
// A runtime array crosses into Python and back as its address, a Python int:
//
//     wrap(address) -> array object   (wrapArrayImpl; the object owns the
//                                      runtime array from then on)
//     get(obj) -> address             (getArrayImpl; borrowed from obj)
//
// The test suite makes the runtime arrays it wraps, and reads the ones it
// gets, with vexlar_capi_test_hooks (CapiTestHooks.cpp), where the runtime's
// own interface is used.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/CApi.hpp"

namespace {

// Set once at import; the table lives as long as the module that publishes it.
const vexlar::python::CApiTable* capi = nullptr;

// Hands a runtime array to Python. From the call on the array is the new
// object's, also when the call fails: then it is already destroyed and the
// error is set (RuntimeError "invalid type." for a runtime type without a
// Python type). None passes a null pointer, which is refused.
PyObject* wrap(PyObject*, PyObject* address) {
    void* impl = address == Py_None ? nullptr : PyLong_AsVoidPtr(address);
    if (impl == nullptr && PyErr_Occurred()) return nullptr;
    return capi->wrapArrayImpl(impl);
}

// The runtime array an array object stands for. The pointer is the
// object's: it stays valid until the next write to or reshape of the
// object's array (a failed reshape included), or until the object goes;
// after that, ask again. Objects that are not arrays of the module are
// refused with TypeError. None passes a null object.
PyObject* get(PyObject*, PyObject* obj) {
    void* impl = capi->getArrayImpl(obj == Py_None ? nullptr : obj);
    return impl == nullptr ? nullptr : PyLong_FromVoidPtr(impl);
}

PyMethodDef methods[] = {
    {"wrap", wrap, METH_O, "wrap(address or None) -> array object (wrapArrayImpl)"},
    {"get", get, METH_O, "get(obj or None) -> address (getArrayImpl)"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = [] {
    PyModuleDef def{};
    def.m_base = PyModuleDef_HEAD_INIT;
    def.m_name = "vexlar_capi_client";
    def.m_size = -1;
    def.m_methods = methods;
    return def;
}();

}  // namespace

PyMODINIT_FUNC PyInit_vexlar_capi_client(void) {
    // Imports vexlarmultidimarrayforpython when it is not imported yet; null
    // with ImportError set when it cannot be.
    capi = vexlar::python::importCApi();
    if (capi == nullptr) return nullptr;
    return PyModule_Create(&moduleDef);
}
