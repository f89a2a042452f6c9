// Small owners of Python references, so that every error path releases what
// it holds. Only for use with the interpreter lock held.
#pragma once

#include <Python.h>

#include <utility>

namespace vexlar::python {

// Owns one strong reference (or none).
class PyRef {
public:
    PyRef() noexcept = default;
    // Takes over a new reference (may be null).
    explicit PyRef(PyObject* owned) noexcept : m_obj(owned) {}
    PyRef(const PyRef& other) noexcept : m_obj(other.m_obj) { Py_XINCREF(m_obj); }
    PyRef(PyRef&& other) noexcept : m_obj(other.m_obj) { other.m_obj = nullptr; }
    PyRef& operator=(PyRef other) noexcept {
        std::swap(m_obj, other.m_obj);
        return *this;
    }
    ~PyRef() { Py_XDECREF(m_obj); }

    // Makes a new owner of a borrowed reference.
    static PyRef borrowed(PyObject* obj) noexcept {
        Py_XINCREF(obj);
        return PyRef(obj);
    }

    PyObject* get() const noexcept { return m_obj; }
    explicit operator bool() const noexcept { return m_obj != nullptr; }
    // Gives the reference up to the caller (a new reference, or null).
    PyObject* release() noexcept { return std::exchange(m_obj, nullptr); }
    void reset(PyObject* owned = nullptr) noexcept {
        PyObject* old = std::exchange(m_obj, owned);
        Py_XDECREF(old);
    }

private:
    PyObject* m_obj = nullptr;
};

// Keeps the currently set Python exception aside and puts it back on scope
// exit, so cleanup code that may call into Python cannot clobber it.
class PendingError {
public:
    PendingError() noexcept { PyErr_Fetch(&m_type, &m_value, &m_traceback); }
    PendingError(const PendingError&) = delete;
    PendingError& operator=(const PendingError&) = delete;
    ~PendingError() { PyErr_Restore(m_type, m_value, m_traceback); }

private:
    PyObject* m_type = nullptr;
    PyObject* m_value = nullptr;
    PyObject* m_traceback = nullptr;
};

}  // namespace vexlar::python
