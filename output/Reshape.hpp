// reshape: new dimensions for the whole shared array, in place, with the
// elements kept in their column-major order. The runtime's element block
// moves from the old runtime array to the new one without a copy, and the
// element copy keeps its bytes (their column-major order does not change).
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

// The dimensions given to reshape(): a sequence of at least two nonnegative
// ints (bool counts as int), with trailing entries of 1 dropped while more
// than two remain. Refusals raise ValueError (PythonErrorSet).
std::vector<std::size_t> parseReshapeDims(PyObject* value);

// True when the column-major byte strides of `dims` (element size times the
// product of the extents before each dimension) can all be represented;
// strides after a zero extent are 0.
bool stridesAreRepresentable(const std::vector<std::size_t>& dims, int64_t elemSizeInBytes) noexcept;

// Re-forms the wrapper in place for every handle that shares it: the runtime
// array, the number of dimensions, the shape and the (column-major) strides.
// The wrapper must have no exports.
void reshape(MDArrayWrapper& wrapper, const std::vector<std::size_t>& newDims, data::ArrayFactory& factory);

}  // namespace vexlar::python
