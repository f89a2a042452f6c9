// toarray and tomemoryview: the elements handed to the interpreter's
// array.array and memoryview.
#include <Python.h>

#include "module/EntryGuard.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {

PyObject* arrayToMemoryView(PyObject* self, PyObject*) {
    // The buffer export checks the handle and refuses what it cannot give.
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* { return checked(PyMemoryView_FromObject(self)); });
}

}  // namespace vexlar::python
