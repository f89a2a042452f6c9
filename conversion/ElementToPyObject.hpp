// One element value as a new Python object: the one mapping used wherever an
// element leaves the module as a Python number (item access, iteration,
// nested lists).
//
//   signed and unsigned integers, char16  -> int, exact
//   logical                               -> bool
//   single, double                        -> float (single widened exactly)
//   complex of any part type              -> complex, parts as doubles
//                                            (64-bit parts rounded to nearest)
//   complex logical (placeholder)         -> null, no Python error set
//
// Returns a new reference, or null with the interpreter's error when the
// object cannot be made.
#pragma once

#include <Python.h>

#include <complex>
#include <cstdint>
#include <type_traits>

#include "data/ElementTypes.hpp"

namespace vexlar::python {

template <typename T>
inline PyObject* valueToPyObject(T value) {
    using data::isComplex;
    if constexpr (std::is_same_v<T, bool>) {
        return PyBool_FromLong(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::complex<bool>>) {
        (void)value;
        return nullptr;
    } else if constexpr (isComplex<T>) {
        return PyComplex_FromDoubles(static_cast<double>(value.real()),
                                     static_cast<double>(value.imag()));
    } else if constexpr (std::is_floating_point_v<T>) {
        return PyFloat_FromDouble(static_cast<double>(value));
    } else if constexpr (std::is_unsigned_v<T>) {  // unsigned integers and char16
        return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
    } else {
        static_assert(std::is_integral_v<T> && std::is_signed_v<T>, "not an element type");
        return PyLong_FromLongLong(static_cast<long long>(value));
    }
}

}  // namespace vexlar::python
