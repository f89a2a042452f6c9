// What the indexing tests share: an interpreter for the whole test binary
// and the text of the Python error a step left set.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <string>

namespace vexlar::python::test_support {

struct PythonRuntime : ::testing::Environment {
    void SetUp() override { Py_InitializeEx(0); }
    void TearDown() override { Py_FinalizeEx(); }
};

// Takes the pending Python error and returns its message ("" when none).
inline std::string takeError() {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    std::string text;
    if (value != nullptr) {
        PyObject* s = PyObject_Str(value);
        if (s != nullptr) {
            const char* utf8 = PyUnicode_AsUTF8(s);
            if (utf8 != nullptr) text = utf8;
            Py_DECREF(s);
        }
        PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return text;
}

}  // namespace vexlar::python::test_support
