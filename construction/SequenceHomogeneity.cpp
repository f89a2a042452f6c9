#include <Python.h>

#include "construction/NestedSequenceParser.hpp"
#include "construction/SequenceAccess.hpp"
#include "conversion/PyRef.hpp"

namespace vexlar::python {

std::pair<bool, Py_ssize_t> checkSequenceHomogeneity(PyObject* obj) {
    constexpr std::pair<bool, Py_ssize_t> failed{false, -1};
    if (!PySequence_Check(obj)) return {true, 1};
    const Py_ssize_t length = sequenceLength(obj);
    if (length < 0) return failed;
    if (length < 2) return {true, length};

    PyRef first(sequenceItem(obj, 0));
    if (!first) return failed;
    const bool firstIsSequence = isSequence(first.get());
    Py_ssize_t firstLength = 0;
    if (firstIsSequence) {
        firstLength = sequenceLength(first.get());
        if (firstLength < 0) return failed;
    }
    first.reset();

    for (Py_ssize_t i = 1; i < length; ++i) {
        PyRef item(sequenceItem(obj, i));
        if (!item) return failed;
        const bool itemIsSequence = isSequence(item.get());
        if (itemIsSequence != firstIsSequence) return {false, length};
        if (itemIsSequence) {
            const Py_ssize_t itemLength = sequenceLength(item.get());
            if (itemLength < 0) return failed;
            if (itemLength != firstLength) return {false, length};
        }
    }
    return {true, length};
}

}  // namespace vexlar::python
