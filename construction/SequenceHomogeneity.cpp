#include <Python.h>

#include "construction/NestedSequenceParser.hpp"
#include "construction/SequenceAccess.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"

namespace vexlar::python {

namespace {

// The length of a sequence item, or -1 for an item that is not a sequence.
[[gnu::always_inline]] inline Py_ssize_t itemLength(PyObject* item) {
    if (!isSequence(item)) return -1;
    const Py_ssize_t length = sequenceLength(item);
    if (length < 0) throwPythonError();
    return length;
}

}  // namespace

Py_ssize_t homogeneousLength(PyObject* obj) {
    if (!PySequence_Check(obj)) return 1;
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
