// Entry functions of the output methods and attributes, installed in the
// shared method and attribute tables of the eleven array types
// (module/ArrayTypeTable.cpp). Each checks the object's handle first.
#pragma once

#include <Python.h>

namespace vexlar::python {

// reshape(*dims): METH_VARARGS | METH_KEYWORDS; returns the object itself.
PyObject* arrayReshape(PyObject* self, PyObject* args, PyObject* kwds);

// real(), imag(), noncomplex(): METH_NOARGS; new 1-by-N part objects.
PyObject* arrayReal(PyObject* self, PyObject* unused);
PyObject* arrayImag(PyObject* self, PyObject* unused);
PyObject* arrayNoncomplex(PyObject* self, PyObject* unused);

// The attributes _real, _imag and _data: the same as real(), imag() and
// noncomplex().
PyObject* arrayGetReal(PyObject* self, void* closure);
PyObject* arrayGetImag(PyObject* self, void* closure);
PyObject* arrayGetData(PyObject* self, void* closure);

// toarray(), tomemoryview(): METH_NOARGS.
PyObject* arrayToArray(PyObject* self, PyObject* unused);
PyObject* arrayToMemoryView(PyObject* self, PyObject* unused);

// __reduce__(): METH_NOARGS; (type, (keywords, nested lists)).
PyObject* arrayReduce(PyObject* self, PyObject* unused);

}  // namespace vexlar::python
