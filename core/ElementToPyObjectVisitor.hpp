// One element of a runtime array by storage position, as a new Python
// object, read through the runtime's read-only iterator (not the element
// copy). Dispatch it with apply_numeric_visitor.
#pragma once

#include <Python.h>

#include <cstdint>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "core/ElementAccess.hpp"
#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

// A position outside the array raises RuntimeError "index exceeds array
// dimensions.": the result is never null without an error.
struct ElementToPyObjectVisitor {
    using ResultType = PyObject*;
    data::ArrayFactory* m_factory;  // not read
    int64_t m_linearIndex;

    template <typename U>
    PyObject* operator()(data::TypedArray<U>&& array) const {
        const auto count = static_cast<int64_t>(array.fetchElementCount());
        if (m_linearIndex < 0 || m_linearIndex >= count) raise(PyExc_RuntimeError, kIndexExceedsDimensions);
        const data::TypedArray<U>& elements = array;
        const U& element = *(elements.begin() + m_linearIndex);
        return checked(valueToPyObject<U>(loadElement<U>(reinterpret_cast<const char*>(&element))));
    }
};

}  // namespace vexlar::python
