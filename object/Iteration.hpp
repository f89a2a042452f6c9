// Iteration of array objects: the walk over the first dimension that an
// object's handle has not fixed, and the internal iterator type "VXPyIter"
// that owns one walk. Each step yields a view (while more than one dimension
// remains from the walked one) or an element of the shared element copy.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// The state of one walk. It shares the source's wrapper through its own
// handle copy and holds no reference to the source object, so it outlives it.
struct ArrayIteratorState {
    explicit ArrayIteratorState(const MDArrayHandle& source);
    ~ArrayIteratorState() = default;  // the index first, then the handle
    ArrayIteratorState(const ArrayIteratorState&) = delete;
    ArrayIteratorState& operator=(const ArrayIteratorState&) = delete;

    // One step: a new reference to the next item, or null (no Python error
    // set) once the walk has ended. A failed step throws; every step, failed
    // or not, moves to the next position.
    PyObject* next();

    MDArrayHandle m_handle;
    int64_t m_dimension;
    std::vector<int64_t> m_currentIndex;
    bool m_isExhausted;
    bool m_yieldsSubarrays;
    // The wrapper's number of dimensions when the walk began; a reshape that
    // changes it ends the walk.
    int32_t m_nDimAtStart;
    // The runtime element type code, fetched at the first scalar step: it
    // selects how every element of the walk is read (a reshape or a
    // copy-on-write of the runtime array keeps its element type).
    std::optional<int32_t> m_elementTypeCode;

private:
    // One step: null once the walk has ended, else what `read` gives at the
    // current position; the position moves on however the read ends.
    template <typename Item, typename Read>
    Item step(Read&& read);
    bool positionFitsArray() const;
    PyObject* makeView();
    PyObject* readScalar();
};

// The object of "VXPyIter": the header, then the owned iteration state.
struct ArrayIteratorObject {
    PyObject_HEAD
    ArrayIteratorState* m_state;
};

// The type object of "VXPyIter" (readied by module initialisation).
extern PyTypeObject VXPyIter_Type;

// A new "VXPyIter" object walking the array object `arrayObject` (new
// reference); RuntimeError "index exceeds array dimensions." for a view that
// no longer fits its array's shape. Used by iter() and by toarray.
PyObject* makeArrayIterator(PyObject* arrayObject);

// tp_iter of the eleven array types.
PyObject* arrayIter(PyObject* self);

}  // namespace vexlar::python
