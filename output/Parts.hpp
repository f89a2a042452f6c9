// The real, imaginary and non-complex parts of an array: new, independent
// 1-by-N arrays of the component type holding one value per element of the
// whole array, in storage (column-major) order.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MDArrayHandle.hpp"
#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

// Which values a part holds.
enum class ArrayPart : int32_t {
    Data = 0,       // the elements of a non-complex array
    Real = 1,       // the real components of a complex array
    Imaginary = 2,  // the imaginary components of a complex array
};

// The part of an array as the wrapper of a new 1-by-N array of the component
// type, read from the wrapper's element copy (which holds what the runtime
// array holds, in its storage order); the runtime element type U selects the
// layout. Each value read goes to the new runtime block and to the new
// element copy in the same pass, so the two stores agree without the new
// wrapper reading its runtime array back.
struct ComplexPartVisitor {
    using ResultType = std::shared_ptr<MDArrayWrapper>;
    const MDArrayWrapper* m_wrapper;
    data::ArrayFactory* m_factory;
    int32_t m_part;  // an ArrayPart

    template <typename U>
    std::shared_ptr<MDArrayWrapper> operator()(data::TypedArray<U>&& array) const;
};

// The object returned by real() (real true) and imag() (real false): a new
// non-complex object of the same Python type over the 1-by-N part, read
// through one integer index 0. New reference.
PyObject* makePartObject(PyObject* self, bool real);
// The same for noncomplex().
PyObject* makeNoncomplexObject(PyObject* self);

// The real or imaginary part of the handle's whole array; ValueError when
// the handle is not complex.
std::shared_ptr<MDArrayWrapper> complexPart(const MDArrayHandle& handle, bool real);
// The elements of the handle's whole array; ValueError when the handle is
// complex.
std::shared_ptr<MDArrayWrapper> noncomplexPart(const MDArrayHandle& handle);

// Runs the part visitor on the wrapper's runtime array.
std::shared_ptr<MDArrayWrapper> getPart(const MDArrayWrapper& wrapper, data::ArrayFactory& factory, ArrayPart part);

}  // namespace vexlar::python
