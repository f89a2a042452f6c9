// The operations of a handle over its whole vector of index items: appending
// items, the length of the view, integer and full index vectors, first
// positions, the in-view test and the odometer that walks a view. Those that
// can fail set a Python error and throw PythonErrorSet.
#pragma once

#include <cstdint>
#include <vector>

#include "core/IndexItem.hpp"
#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// Appends an integer item (counted in m_numberOfIntegerIndicesSoFar) or the
// trailing slice item to a handle without a trailing slice. A view of a key
// is made by the handle's constructor from a key resolved by resolveKey,
// which replaces a trailing slice.
void addIntegerIndex(MDArrayHandle& handle, const IntegerIndex& item);
void addSliceIndex(MDArrayHandle& handle, const SliceIndex& item);
bool lastIndexIsSlice(const MDArrayHandle& handle) noexcept;

// True when the items still select positions inside the wrapper's current
// shape (a reshape can leave a view's items stale).
bool viewFitsShape(const MDArrayHandle& handle) noexcept;
// RuntimeError "index exceeds array dimensions." when viewFitsShape is false.
void checkViewFitsShape(const MDArrayHandle& handle);
// Length of the view along its next dimension: the trailing slice's length,
// else the extent; throws as checkViewFitsShape.
int64_t currentDimensionLength(const MDArrayHandle& handle);

// The positions of the integer items; RuntimeError "slice index
// unexpectedly found." when one of the first m_numberOfIntegerIndicesSoFar
// items is a slice.
std::vector<int64_t> getIntegerIndices(const MDArrayHandle& handle);
// The full index of the element at `last` of the last dimension, the
// leading dimensions fixed by the integer items ("index not normalized.",
// "index exceeds array dimensions.", "slice index unexpectedly found.").
std::vector<int64_t> fullIndexWith(const MDArrayHandle& handle, int64_t last);
// `count` entries: the start of item i where there is one, else 0.
std::vector<int64_t> firstIndexPerDimension(const MDArrayHandle& handle, int64_t count);
// True when each of the first `count` entries lies in its item's range (or
// its dimension, past the items). A count above m_nDim is reported on the
// standard output and answered false.
bool isIndexInView(const MDArrayHandle& handle, const std::vector<int64_t>& index, int64_t count);

// An index of the view into its trailing slice, as a position of the whole
// dimension; a slice of the view, composed with its trailing slice into a
// slice of the whole dimension. RuntimeError "unable to retrieve index
// values from slice in final position." without a trailing slice.
void indexIntoTrailingSlice(const MDArrayHandle& handle, IntegerIndex& item, int64_t length);
void composeWithTrailingSlice(const MDArrayHandle& handle, SliceIndex& next, int64_t length);

// The key of a[key], read or assigned, resolved against the view `handle`:
// one item for dimension m_numberOfIntegerIndicesSoFar, counted in positions
// of the whole dimension (mapped through the view's trailing slice, which it
// replaces in a view made from it), and whether that dimension is the last.
// Reads and writes resolve every key here, so a[key] = v writes what a[key]
// reads.
struct ResolvedKey {
    IndexItem m_item;
    bool m_lastDimension;
};

// In this order: RuntimeError "too many indices." when the view fixes every
// dimension, "index exceeds array dimensions." when it no longer fits its
// array (both before the key is looked at); then for an integer key IndexError
// "index has an invalid value: " and the key outside the view's length
// [-length, length), then the errors of indexIntoTrailingSlice.
ResolvedKey resolveIndex(const MDArrayHandle& handle, int64_t index);
// resolveIndex for an int key (the interpreter's OverflowError beyond 64
// bits); a slice key as sliceIndexFromPySlice makes it, then
// composeWithTrailingSlice; any other key is RuntimeError "index is not an
// integer or slice.". A slice's values can run Python code that reshapes the
// array: the key is normalised against the view's length once they are read,
// and a view that no longer fits is refused then ("index exceeds array
// dimensions.").
ResolvedKey resolveKey(const MDArrayHandle& handle, PyObject* key);

// The odometer: moves a partial or full index vector to the next position of
// the view that `items` select (the last entry fastest); false after the last
// position, leaving the index unchanged.
bool advanceIndices(std::vector<int64_t>& index, const std::vector<int64_t>& shape,
                    const std::vector<IndexItem>& items);

}  // namespace vexlar::python
