// What every test binary that embeds the interpreter shares: the
// interpreter itself, started before the first test and finalised after the
// last (support/PythonTestMain.cpp is their main), and the text of the
// Python error a step left set.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"

namespace vexlar::test {

// Takes the pending Python error and returns its message ("" when none).
inline std::string takeError() {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    std::string text;
    if (value != nullptr) {
        python::PyRef s(PyObject_Str(value));
        const char* utf8 = s ? PyUnicode_AsUTF8(s.get()) : nullptr;
        if (utf8 != nullptr) text = utf8;
        PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return text;
}

// Runs `step`, which must fail the module's way: PythonErrorSet thrown with
// a Python error of `type` and `message` set (the error is then cleared).
template <typename Step>
void expectPythonError(Step&& step, PyObject* type, const std::string& message) {
    EXPECT_THROW(step(), python::PythonErrorSet);
    EXPECT_TRUE(PyErr_Occurred() != nullptr && PyErr_ExceptionMatches(type)) << "wrong or no Python error";
    EXPECT_EQ(takeError(), message);
}

}  // namespace vexlar::test
