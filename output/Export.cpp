// toarray and tomemoryview: the elements handed to the interpreter's
// array.array and memoryview.
#include <Python.h>

#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "object/Iteration.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/ModuleState.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {

PyObject* arrayToArray(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        // The same iterator iter() gives: scalars when one dimension is left,
        // sub-array objects (which no type code accepts) otherwise.
        PyRef iterator(makeArrayIterator(self));
        if (!iterator) throwPythonError();
        const char typeCode = arrayArrayTypeCode(handle.m_supportedArrayEnum);
        PyRef arguments(Py_BuildValue("CO", static_cast<int>(static_cast<unsigned char>(typeCode)), iterator.get()));
        if (!arguments) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "unable to set arg tuple.");
        }
        if (arrayArrayClass == nullptr) raise(PyExc_RuntimeError, "unable to retrieve array.array class.");
        PyRef result(PyObject_CallObject(arrayArrayClass, arguments.get()));
        if (!result) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "toarray() can be called only on a one-dimensional sequence.");
        }
        return result.release();
    });
}

PyObject* arrayToMemoryView(PyObject* self, PyObject*) {
    // The buffer export checks the handle and refuses what it cannot give.
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* { return checked(PyMemoryView_FromObject(self)); });
}

}  // namespace vexlar::python
