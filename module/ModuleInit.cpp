// Module initialisation (single-phase): fetches array.array, creates the
// module, readies and adds the eleven array types, "VXPyIter", the two
// exception classes and the capsule. The first failing step ends it with its
// error set; everything not yet handed to the module is released, and
// nothing handed over is released a second time.
#include <Python.h>

#include <cstdio>

#include "conversion/PyRef.hpp"
#include "module/ArrayObject.hpp"
#include "module/CApi.hpp"
#include "module/EntryGuard.hpp"
#include "module/ModuleState.hpp"
#include "module/SupportedArrayEnum.hpp"

namespace vexlar::python {

PyObject* arrayArrayClass = nullptr;
PyObject* ShapeError = nullptr;
PyObject* SizeError = nullptr;

// Defined with the capsule functions.
extern const CApiTable capiTable;

namespace {

PyMethodDef moduleMethods[] = {
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef makeModuleDef() {
    PyModuleDef def{};
    def.m_base = PyModuleDef_HEAD_INIT;
    def.m_name = "vexlarmultidimarrayforpython";
    def.m_doc = "vexlarmultidimarrayforpython";
    def.m_size = -1;
    def.m_methods = moduleMethods;
    return def;
}
PyModuleDef moduleDef = makeModuleDef();

void reportOnStderr(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Adds `obj` (borrowed) to the module under `name` with a reference of the
// module's own. PyModule_AddObject takes that reference only on success, so
// a failure gives it back here.
bool addToModule(PyObject* module, const char* name, PyObject* obj) {
    Py_INCREF(obj);
    if (PyModule_AddObject(module, name, obj) < 0) {
        Py_DECREF(obj);
        return false;
    }
    return true;
}

// Step 1: the array.array class, or null with the step's RuntimeError.
PyRef fetchArrayArrayClass() {
    PyRef arrayModule(PyImport_ImportModule("array"));
    if (!arrayModule) {
        PyErr_SetString(PyExc_RuntimeError, "unable to import array module.");
        return PyRef();
    }
    PyRef cls(PyObject_GetAttrString(arrayModule.get(), "array"));
    if (!cls) {
        PyErr_SetString(PyExc_RuntimeError, "unable to retrieve array.array class.");
        return PyRef();
    }
    if (!PyCallable_Check(cls.get())) {
        PyErr_SetString(PyExc_RuntimeError, "array.array class is not callable.");
        return PyRef();
    }
    return cls;
}

// Step 5 for one class: creates it, keeps a reference in `slot` and adds it.
bool addExceptionClass(PyObject* module, const char* qualifiedName, const char* attribute, PyRef& keep) {
    keep.reset(PyErr_NewException(qualifiedName, nullptr, nullptr));
    return keep && addToModule(module, attribute, keep.get());
}

PyObject* initModule() {
    PyRef cls = fetchArrayArrayClass();
    if (!cls) return nullptr;

    PyRef module(PyModule_Create2(&moduleDef, 1013));
    if (!module) {
        reportOnStderr("Could not initialize module.");
        return nullptr;
    }

    for (int k = 0; k < kNumSupportedArrayTypes; ++k) {
        PyTypeObject* type = arrayTypeObjects[k];
        type->tp_doc = arrayTypeShortNames[k];
        type->tp_name = arrayTypeQualifiedNames[k];
        if (PyType_Ready(type) < 0) {
            reportOnStderr("Could not initialize type.");
            return nullptr;
        }
        if (!addToModule(module.get(), arrayTypeShortNames[k], reinterpret_cast<PyObject*>(type)))
            return nullptr;
    }

    if (PyType_Ready(&VXPyIter_Type) < 0) {
        reportOnStderr("Could not initialize VXPyIter_Type.");
        return nullptr;
    }
    if (!addToModule(module.get(), "VXPyIter", reinterpret_cast<PyObject*>(&VXPyIter_Type))) return nullptr;

    PyRef shapeError, sizeError;
    if (!addExceptionClass(module.get(), "vxexceptions.ShapeError", "ShapeError", shapeError)) return nullptr;
    if (!addExceptionClass(module.get(), "vxexceptions.SizeError", "SizeError", sizeError)) return nullptr;

    PyRef capsule(PyCapsule_New(const_cast<CApiTable*>(&capiTable), kCApiCapsuleName, nullptr));
    if (!capsule || !addToModule(module.get(), "_capi", capsule.get())) return nullptr;

    // Success: the module-wide references are kept for the life of the process.
    PyObject* previous[] = {arrayArrayClass, ShapeError, SizeError};
    arrayArrayClass = cls.release();
    ShapeError = shapeError.release();
    SizeError = sizeError.release();
    for (PyObject* p : previous) Py_XDECREF(p);
    return module.release();
}

}  // namespace

}  // namespace vexlar::python

PyMODINIT_FUNC PyInit_vexlarmultidimarrayforpython(void) {
    return vexlar::python::guarded<PyObject*>(nullptr, [] { return vexlar::python::initModule(); });
}
