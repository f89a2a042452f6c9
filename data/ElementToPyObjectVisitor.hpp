// The operation of ElementToPyObjectVisitor: one element of the runtime array
// by storage position, as a new Python object. Needs the interpreter, so it
// lives apart from the other record operations; include it where the record
// is dispatched.
#pragma once

#include <Python.h>

#include <cstdint>

#include "conversion/ElementToPyObject.hpp"
#include "data/Array.hpp"
#include "data/VisitorRecords.hpp"

namespace vexlar::data {

template <typename U>
PyObject* ElementToPyObjectVisitor::operator()(TypedArray<U>&& array) const {
    const auto count = static_cast<int64_t>(array.fetchElementCount());
    if (m_linearIndex < 0 || m_linearIndex >= count) {
        return nullptr;  // outside the array: no element and no error
    }
    const TypedArray<U>& elements = array;
    return vexlar::python::valueToPyObject<U>(*(elements.begin() + m_linearIndex));
}

}  // namespace vexlar::data
