// The materialisation of the part of an array that an object shows (a view,
// a part result, or the whole array) as a runtime array of its own, for
// clone and the capsule. The elements are gathered straight from the element
// copy (core/Selection.hpp) in their own type, so every value of every
// element type comes back exactly, and the new array has the shape of the
// selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MDArrayHandle.hpp"
#include "core/MDArrayWrapper.hpp"
#include "core/Selection.hpp"
#include "data/Array.hpp"

namespace vexlar::python {

// The record of the materialisation, run by apply_numeric_visitor on the
// wrapper's array: the runtime element type U selects how elements are
// copied; the elements come from the handle's element copy.
struct IndexedArrayVisitor {
    using ResultType = data::Array;
    const MDArrayHandle* m_handle;
    bool m_rowVector;  // a selection of one dimension n comes out 1-by-n

    template <typename U>
    data::Array operator()(data::TypedArray<U>&& array) const;
};

// The same as a whole new wrapper: the gathering fills its runtime block and
// its element copy in the same pass.
struct IndexedWrapperVisitor {
    using ResultType = std::shared_ptr<MDArrayWrapper>;
    const MDArrayHandle* m_handle;

    template <typename U>
    std::shared_ptr<MDArrayWrapper> operator()(data::TypedArray<U>&& array) const;
};

// The part the handle stands for, built anew from what the array holds now,
// in runtime storage of its own: [L, d(c+1), ...] for a view ending in a
// slice of L positions, [d(c), ...] otherwise (c integer items), and 1-by-n
// for a one-dimensional selection with rowVector. A view left behind by a
// reshape is refused with RuntimeError "index exceeds array dimensions.".
data::Array buildIndexedArray(const MDArrayHandle& handle, bool rowVector);

// The same (without rowVector) as the wrapper of a new array object: the
// runtime array and its element copy, each allocated once and filled from
// one pass over the selection (a view's clone).
std::shared_ptr<MDArrayWrapper> buildIndexedWrapper(const MDArrayHandle& handle);

// The same, kept in the handle's m_indexedArrayAsMDA: built on the first
// call and again on the first call after the array was written or reshaped
// (the wrapper's change count moved), so it always holds the current
// elements; between changes every call hands out the same array.
data::Array getIndexedArray(MDArrayHandle& handle, bool rowVector);

}  // namespace vexlar::python
