// Length and item access of the sequences that construction walks, with the
// interpreter's checks intact: a length may be -1 and an item may be null,
// each with the interpreter's error set. Exact lists and tuples are read
// directly; a list that shrank since its length was taken falls back to the
// generic access, which then reports the interpreter's IndexError.
#pragma once

#include <Python.h>

namespace vexlar::python {

// True for the exact number types, which are never sequences and whose
// conversion runs no Python code: the walk skips the sequence test for them.
[[gnu::always_inline]] inline bool isPlainNumber(PyObject* obj) noexcept {
    PyTypeObject* type = Py_TYPE(obj);
    return type == &PyFloat_Type || type == &PyLong_Type || type == &PyBool_Type || type == &PyComplex_Type;
}

// PySequence_Check, answered at once for the exact number types and for
// exact lists and tuples.
[[gnu::always_inline]] inline bool isSequence(PyObject* obj) {
    if (isPlainNumber(obj)) return false;
    if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) return true;
    return PySequence_Check(obj) != 0;
}

// PySequence_Size, read directly for exact lists and tuples.
[[gnu::always_inline]] inline Py_ssize_t sequenceLength(PyObject* seq) {
    if (PyList_CheckExact(seq)) return PyList_GET_SIZE(seq);
    if (PyTuple_CheckExact(seq)) return PyTuple_GET_SIZE(seq);
    return PySequence_Size(seq);
}

// A new reference to item i, or null with the interpreter's error set.
[[gnu::always_inline]] inline PyObject* sequenceItem(PyObject* seq, Py_ssize_t i) {
    if (PyList_CheckExact(seq)) {
        if (i >= 0 && i < PyList_GET_SIZE(seq)) {
            PyObject* item = PyList_GET_ITEM(seq, i);
            Py_INCREF(item);
            return item;
        }
    } else if (PyTuple_CheckExact(seq)) {
        if (i >= 0 && i < PyTuple_GET_SIZE(seq)) {
            PyObject* item = PyTuple_GET_ITEM(seq, i);
            Py_INCREF(item);
            return item;
        }
    }
    return PySequence_GetItem(seq, i);
}

}  // namespace vexlar::python
