// Carrying a Python exception through C++ code: code that finds a Python
// error already set (by the interpreter or by itself) throws PythonErrorSet,
// and the entry guard returns the slot's failure value with that error intact.
#pragma once

#include <Python.h>

#include <exception>
#include <string>

namespace vexlar::python {

// Thrown once a Python exception is set; carries nothing itself.
struct PythonErrorSet final : std::exception {
    const char* what() const noexcept override { return "Python exception set"; }
};

// Throws when the interpreter reported a failure (an error is set).
[[noreturn]] inline void throwPythonError() { throw PythonErrorSet(); }

// Sets the exception `type` with `message` and throws.
[[noreturn]] inline void raise(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    throw PythonErrorSet();
}
[[noreturn]] inline void raise(PyObject* type, const std::string& message) {
    raise(type, message.c_str());
}

// Returns `obj` when it is not null; otherwise throws the error the
// interpreter set.
template <typename P>
inline P* checked(P* obj) {
    if (obj == nullptr) throwPythonError();
    return obj;
}

}  // namespace vexlar::python
