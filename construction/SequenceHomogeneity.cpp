#include <Python.h>

#include "construction/NestedSequenceParser.hpp"
#include "construction/SequenceAccess.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"

namespace vexlar::python {

namespace {

bool isExactListOrTuple(PyObject* obj) noexcept { return PyList_CheckExact(obj) || PyTuple_CheckExact(obj); }

// The length of a sequence item, or -1 for an item that is not a sequence.
[[gnu::always_inline]] inline Py_ssize_t itemLength(PyObject* item) {
    if (!isSequence(item)) return -1;
    const Py_ssize_t length = sequenceLength(item);
    if (length < 0) throwPythonError();
    return length;
}

}  // namespace

Py_ssize_t homogeneousLength(PyObject* obj, bool& plainNumbers) {
    plainNumbers = false;
    if (!PySequence_Check(obj)) return 1;
    if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
        // Looking at the items' types, and at the lengths of exact lists and
        // tuples, runs no Python code, so the items are read in place.
        const Py_ssize_t length = PySequence_Fast_GET_SIZE(obj);
        PyObject** items = PySequence_Fast_ITEMS(obj);
        Py_ssize_t i = 0;
        while (i < length && isPlainNumber(items[i])) ++i;
        if (length > 0 && i == length) {
            plainNumbers = true;
            return length;
        }
        if (i == 0 && length >= 2 && isExactListOrTuple(items[0])) {
            const Py_ssize_t firstLength = PySequence_Fast_GET_SIZE(items[0]);
            while (++i < length && isExactListOrTuple(items[i])) {
                if (PySequence_Fast_GET_SIZE(items[i]) != firstLength) return -1;
            }
            if (i == length) return length;
            // Another kind of item: the general test below decides.
        }
    }
    const Py_ssize_t length = sequenceLength(obj);
    if (length < 0) throwPythonError();
    if (length < 2) return length;

    Py_ssize_t firstLength = 0;
    {
        PyRef first(checked(sequenceItem(obj, 0)));
        firstLength = itemLength(first.get());
    }
    for (Py_ssize_t i = 1; i < length; ++i) {
        PyRef item(checked(sequenceItem(obj, i)));
        if (itemLength(item.get()) != firstLength) return -1;
    }
    return length;
}

}  // namespace vexlar::python
