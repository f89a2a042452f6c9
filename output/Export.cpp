// toarray and tomemoryview: the elements handed to the interpreter's
// array.array and memoryview.
#include <Python.h>

#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/ModuleState.hpp"
#include "core/Selection.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "object/Iteration.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {

namespace {

constexpr const char* kNotOneDimensional = "toarray() can be called only on a one-dimensional sequence.";

// The item size of an array.array type code ("dfbBhHiIlL"): the C type it
// stands for.
constexpr std::size_t arrayItemSize(char code) noexcept {
    switch (code) {
        case 'd': return sizeof(double);
        case 'f': return sizeof(float);
        case 'b': return sizeof(signed char);
        case 'B': return sizeof(unsigned char);
        case 'h': return sizeof(short);
        case 'H': return sizeof(unsigned short);
        case 'i': return sizeof(int);
        case 'I': return sizeof(unsigned int);
        case 'l': return sizeof(long);
        case 'L': return sizeof(unsigned long);
        default: return 0;
    }
}

// array.array(code, initializer); any failure of the class is reported as
// the one refusal of toarray.
PyObject* callArrayClass(char typeCode, PyObject* initializer) {
    PyRef arguments(Py_BuildValue("CO", static_cast<int>(static_cast<unsigned char>(typeCode)), initializer));
    if (!arguments) {
        PyErr_Clear();
        raise(PyExc_RuntimeError, "unable to set arg tuple.");
    }
    if (arrayArrayClass == nullptr) raise(PyExc_RuntimeError, "unable to retrieve array.array class.");
    PyRef result(PyObject_CallObject(arrayArrayClass, arguments.get()));
    if (!result) {
        PyErr_Clear();
        raise(PyExc_RuntimeError, kNotOneDimensional);
    }
    return result.release();
}

// A real object with one dimension left whose elements have the layout of
// the type code's items: the bytes of its elements, gathered from the
// element copy, become the array.array's items. Null when another road
// must be taken.
PyObject* arrayFromElementBytes(const MDArrayHandle& handle, char typeCode) {
    if (handle.m_isComplex || handle.m_wrapper->m_nDim - handle.m_numberOfIntegerIndicesSoFar != 1) return nullptr;
    return withSupportedElementType(handle.m_supportedArrayEnum, [&](auto* tag) -> PyObject* {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (arrayItemSize(typeCode) != sizeof(T) || handle.m_wrapper->m_elemSizeInBytes != sizeof(T))
            return nullptr;
        const ElementSelection selection = selectionOf(handle);
        PyRef bytes(checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(selection.m_count) *
                                                                    static_cast<Py_ssize_t>(sizeof(T)))));
        gatherSelection<T>(selection, reinterpret_cast<T*>(PyBytes_AS_STRING(bytes.get())));
        return callArrayClass(typeCode, bytes.get());
    });
}

}  // namespace

PyObject* arrayToArray(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        // A view made before its array was reshaped refuses.
        checkViewFitsShape(handle);
        const char typeCode = arrayArrayTypeCode(handle.m_supportedArrayEnum);
        if (PyObject* result = arrayFromElementBytes(handle, typeCode)) return result;
        // Otherwise the items iter() gives: sub-array objects when more than
        // one dimension is left, complex numbers for a complex object; no
        // type code accepts either.
        PyRef iterator(makeArrayIterator(self));
        return callArrayClass(typeCode, iterator.get());
    });
}

PyObject* arrayToMemoryView(PyObject* self, PyObject*) {
    // The buffer export checks the handle and refuses what it cannot give.
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* { return checked(PyMemoryView_FromObject(self)); });
}

}  // namespace vexlar::python
