// The one guard of every entry function: runs the body and turns any C++
// exception into a Python exception, returning the slot's failure value.
// Nothing unwinds into the interpreter.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <type_traits>

#include "conversion/PyErrors.hpp"

namespace vexlar::python {

namespace detail {
// Sets a Python exception for the C++ exception being handled. A Python
// error that is already set wins.
inline void setErrorForCurrentException() noexcept {
    try {
        throw;
    } catch (const PythonErrorSet&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set.");
    } catch (const std::bad_alloc&) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
    } catch (const std::exception& e) {
        // The runtime's ArrayException lands here with its own text.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "unknown error.");
    }
}
}  // namespace detail

// guarded(failure, body): body() or, on any exception, failure with a Python
// error set.
template <typename R, typename F>
inline R guarded(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        detail::setErrorForCurrentException();
        return failure;
    }
}

}  // namespace vexlar::python
