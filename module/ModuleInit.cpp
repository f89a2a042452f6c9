// Module initialisation (single-phase): fetches array.array, creates the
// module, readies and adds the eleven array types, "VXPyIter", the two
// exception classes and the capsule. The first failing step ends it with its
// error set; everything not yet handed to the module is released, and
// nothing handed over is released a second time.
#include <Python.h>

#include <cstdio>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/ModuleState.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "module/CApi.hpp"
#include "object/Iteration.hpp"

namespace vexlar::python {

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

// Writes the line to the standard error stream and fails the step.
[[noreturn]] void failOnStderr(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    throwPythonError();
}

// Adds `obj` (borrowed) to the module under `name` with a reference of the
// module's own. PyModule_AddObject takes that reference only on success, so
// a failure gives it back here.
void addToModule(PyObject* module, const char* name, PyObject* obj) {
    Py_INCREF(obj);
    if (PyModule_AddObject(module, name, obj) < 0) {
        Py_DECREF(obj);
        throwPythonError();
    }
}

// Step 1: the array.array class.
PyRef fetchArrayArrayClass() {
    PyRef arrayModule(PyImport_ImportModule("array"));
    if (!arrayModule) raise(PyExc_RuntimeError, "unable to import array module.");
    PyRef cls(PyObject_GetAttrString(arrayModule.get(), "array"));
    if (!cls) raise(PyExc_RuntimeError, "unable to retrieve array.array class.");
    if (!PyCallable_Check(cls.get())) raise(PyExc_RuntimeError, "array.array class is not callable.");
    return cls;
}

// Step 5 for one class: creates it, adds it and returns a reference of its own.
PyRef addExceptionClass(PyObject* module, const char* qualifiedName, const char* attribute) {
    PyRef cls(checked(PyErr_NewException(qualifiedName, nullptr, nullptr)));
    addToModule(module, attribute, cls.get());
    return cls;
}

PyObject* initModule() {
    PyRef cls = fetchArrayArrayClass();

    PyRef module(PyModule_Create2(&moduleDef, 1013));
    if (!module) failOnStderr("Could not initialize module.");

    for (int k = 0; k < kNumSupportedArrayTypes; ++k) {
        PyTypeObject* type = arrayTypeObjects[k];
        type->tp_doc = arrayTypeShortNames[k];
        type->tp_name = arrayTypeQualifiedNames[k];
        if (PyType_Ready(type) < 0) failOnStderr("Could not initialize type.");
        addToModule(module.get(), arrayTypeShortNames[k], reinterpret_cast<PyObject*>(type));
    }

    if (PyType_Ready(&VXPyIter_Type) < 0) failOnStderr("Could not initialize VXPyIter_Type.");
    addToModule(module.get(), "VXPyIter", reinterpret_cast<PyObject*>(&VXPyIter_Type));

    PyRef shapeError = addExceptionClass(module.get(), "vxexceptions.ShapeError", "ShapeError");
    PyRef sizeError = addExceptionClass(module.get(), "vxexceptions.SizeError", "SizeError");

    PyRef capsule(checked(PyCapsule_New(const_cast<CApiTable*>(&capiTable), kCApiCapsuleName, nullptr)));
    addToModule(module.get(), "_capi", capsule.get());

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

// The one symbol the module exports: everything else is compiled hidden, and
// CPython 3.7's PyMODINIT_FUNC does not mark the function visible itself.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_vexlarmultidimarrayforpython(void);

PyMODINIT_FUNC PyInit_vexlarmultidimarrayforpython(void) {
    return vexlar::python::guarded<PyObject*>(nullptr, [] { return vexlar::python::initModule(); });
}
