// The real, imaginary and non-complex parts of an array: new, independent
// 1-by-N arrays of the component type holding one value per element of the
// whole runtime array, in storage (column-major) order.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

class MDArrayHandle;
class MDArrayWrapper;

// Which values a part holds.
enum class ArrayPart : int32_t {
    Data = 0,       // the elements of a non-complex array
    Real = 1,       // the real components of a complex array
    Imaginary = 2,  // the imaginary components of a complex array
};

// The object returned by real() (real true) and imag() (real false): a new
// non-complex object of the same Python type over the 1-by-N part, read
// through one integer index 0. New reference, or null with an error set.
PyObject* makePartObject(PyObject* self, bool real);
// The same for noncomplex().
PyObject* makeNoncomplexObject(PyObject* self);

// The real or imaginary part of the handle's whole array; empty with
// ValueError set when the handle is not complex.
std::optional<data::Array> complexPart(MDArrayHandle& handle, bool real);
// The elements of the handle's whole array; empty with ValueError set when
// the handle is complex.
std::optional<data::Array> noncomplexPart(MDArrayHandle& handle);

// Runs the part visitor on the wrapper's runtime array.
data::Array getPart(const MDArrayWrapper& wrapper, data::ArrayFactory& factory, ArrayPart part);

}  // namespace vexlar::python
