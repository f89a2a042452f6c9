/*
 * Turns the keys of a[key] into single index items, and computes lengths and index vectors from
 * the items a handle has gathered. For a key, the view is first checked against the wrapper's
 * current shape, the key is then normalised against the view's length, and last it is mapped
 * through a trailing slice, so that the item counts in positions of the whole dimension. That
 * order matters, since the mapping expects positions already counted from the start of the view.
 * Resolving leaves the handle unchanged and hands the item back to the caller.
 */
#include "core/IndexWalk.hpp"

#include <iostream>
#include <string>
#include <utility>

#include "conversion/PyErrors.hpp"

namespace vexlar::python {

namespace {

[[noreturn]] void raiseSliceFound() { raise(PyExc_RuntimeError, "slice index unexpectedly found."); }

const SliceIndex& trailingSlice(const MDArrayHandle& handle) {
    if (!lastIndexIsSlice(handle))
        raise(PyExc_RuntimeError, "unable to retrieve index values from slice in final position.");
    // The reference points into the handle's own vector, so it holds only while no item is added
    // or removed.
    return std::get<SliceIndex>(handle.m_indexItems.back());
}

}  // namespace

void addIntegerIndex(MDArrayHandle& handle, const IntegerIndex& item) {
    handle.m_indexItems.emplace_back(item);
    ++handle.m_numberOfIntegerIndicesSoFar;
}

void addSliceIndex(MDArrayHandle& handle, const SliceIndex& item) { handle.m_indexItems.emplace_back(item); }

bool lastIndexIsSlice(const MDArrayHandle& handle) noexcept {
    // Alternative 1 has to remain SliceIndex: trailingSlice calls std::get for a SliceIndex on the
    // strength of this test.
    return !handle.m_indexItems.empty() && handle.m_indexItems.back().index() == 1;
}

namespace {

// The length of the view along its next dimension (the trailing slice's
// length, else the extent), or -1 when its items no longer select positions
// inside the wrapper's current shape.
int64_t lengthIfFitting(const MDArrayHandle& handle) noexcept {
    if (!handle.m_wrapper) return -1;
    const MDArrayWrapper& w = *handle.m_wrapper;
    const int64_t count = handle.m_numberOfIntegerIndicesSoFar;
    // A view that fixes every dimension has no next one and gets -1 too. This test also keeps
    // m_shape[n] below within bounds.
    if (count < 0 || count >= w.m_nDim || static_cast<int64_t>(w.m_shape.size()) != w.m_nDim) return -1;
    const std::vector<IndexItem>& items = handle.m_indexItems;
    const size_t n = static_cast<size_t>(count);
    // Either the integer items alone, or those and one more, which has to be a slice. With shape
    // (4, 6) and the single item 2 the result is 6; with the item 4 it is -1, as 4 lies outside 0
    // to 3.
    if (items.size() != n && items.size() != n + 1) return -1;
    for (size_t i = 0; i < n; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&items[i]);
        if (item == nullptr || item->m_index < 0 || item->m_index >= w.m_shape[i]) return -1;
    }
    if (items.size() == n) return w.m_shape[n];
    const auto* slice = std::get_if<SliceIndex>(&items[n]);
    if (slice == nullptr || !slice->fitsExtent(w.m_shape[n])) return -1;
    return slice->sliceLen();
}

}  // namespace

// Zero counts as fitting: an empty view is still a valid one.
bool viewFitsShape(const MDArrayHandle& handle) noexcept { return lengthIfFitting(handle) >= 0; }

void checkViewFitsShape(const MDArrayHandle& handle) { currentDimensionLength(handle); }

int64_t currentDimensionLength(const MDArrayHandle& handle) {
    // Tested apart because lengthIfFitting answers -1 for a null wrapper as well, which would lead
    // to the message about dimensions.
    if (!handle.m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
    const int64_t length = lengthIfFitting(handle);
    if (length < 0) raise(PyExc_RuntimeError, "index exceeds array dimensions.");
    return length;
}

std::vector<int64_t> getIntegerIndices(const MDArrayHandle& handle) {
    const size_t count = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
    // A negative count turns into a huge size_t and is refused here too, before the loop reads an
    // item.
    if (count > handle.m_indexItems.size()) raiseSliceFound();
    std::vector<int64_t> result;
    // One spare place lets a caller append a last position without a new allocation.
    result.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&handle.m_indexItems[i]);
        if (item == nullptr) raiseSliceFound();
        result.push_back(item->m_index);
    }
    return result;
}

std::vector<int64_t> fullIndexWith(const MDArrayHandle& handle, int64_t last) {
    const int32_t nDim = handle.m_wrapper->m_nDim;
    if (last < 0) raise(PyExc_RuntimeError, "index not normalized.");
    if (nDim <= 0 || handle.m_indexItems.size() > static_cast<size_t>(nDim))
        raise(PyExc_RuntimeError, "index exceeds array dimensions.");
    // Dimensions without an item stay 0: three dimensions, the item 2 and last 4 give {2, 0, 4}.
    std::vector<int64_t> result(static_cast<size_t>(nDim), 0);
    for (size_t i = 0; i < handle.m_indexItems.size(); ++i) {
        const auto* item = std::get_if<IntegerIndex>(&handle.m_indexItems[i]);
        if (item == nullptr) raiseSliceFound();
        result[i] = item->m_index;
    }
    // Written after the items, so last wins over an integer item of the final dimension: items 1
    // and 3 with last 5 in two dimensions give {1, 5}.
    result[static_cast<size_t>(nDim) - 1] = last;
    return result;
}

std::vector<int64_t> firstIndexPerDimension(const MDArrayHandle& handle, int64_t count) {
    // A negative count gives an empty vector; entries beyond the shape, or all of them without a
    // wrapper, stay 0.
    std::vector<int64_t> result(count > 0 ? static_cast<size_t>(count) : 0, 0);
    const size_t shapeLen = handle.m_wrapper ? handle.m_wrapper->m_shape.size() : 0;
    for (size_t i = 0; i < result.size() && i < shapeLen; ++i)
        result[i] = getDimensionStart(i, handle.m_indexItems);
    return result;
}

bool isIndexInView(const MDArrayHandle& handle, const std::vector<int64_t>& index, int64_t count) {
    const MDArrayWrapper& w = *handle.m_wrapper;
    if (count > w.m_nDim) {
        std::cout << "numDims (" << count << ") >= numShapeDims (" << w.m_nDim << ")" << std::endl;
        return false;
    }
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    if (index.size() < n || w.m_shape.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        int64_t start = getDimensionStart(i, handle.m_indexItems);
        int64_t stop = getDimensionStop(i, w.m_shape, handle.m_indexItems);
        const int64_t step = getDimensionStep(i, handle.m_indexItems);
        int64_t v = index[i];
        // A negative entry counts from the end, so -1 in an extent of 5 is tested as 4.
        if (v < 0) v += w.m_shape[i];
        if (start < 0) start += w.m_shape[i];
        bool inside;
        if (step >= 0) {
            if (stop < 0) stop += w.m_shape[i];
            inside = start <= v && v < stop;
        } else {
            // When walking down, stop is used as it stands, since -1 there means just before
            // position 0. With start 4, stop -1 and extent 5, entry 0 is inside; adding the extent
            // would make stop 4 and shut out every entry.
            inside = stop < v && v <= start;
        }
        if (!inside) return false;
    }
    return true;
}

void indexIntoTrailingSlice(const MDArrayHandle& handle, IntegerIndex& item, int64_t length) {
    indexThroughSlice(trailingSlice(handle), item, length);
}

void composeWithTrailingSlice(const MDArrayHandle& handle, SliceIndex& next, int64_t length) {
    composeSlices(trailingSlice(handle), next, length);
}

namespace {

// The length of the view along the dimension a key addresses ("too many
// indices.", or as currentDimensionLength).
int64_t keyedDimensionLength(const MDArrayHandle& handle) {
    // Asked first, because currentDimensionLength would refuse such a view as well, but with its
    // other message.
    if (handle.m_numberOfIntegerIndicesSoFar >= handle.m_wrapper->m_nDim)
        raise(PyExc_RuntimeError, "too many indices.");
    return currentDimensionLength(handle);
}

ResolvedKey resolved(const MDArrayHandle& handle, IndexItem item) {
    return {std::move(item), handle.m_numberOfIntegerIndicesSoFar + 1 == handle.m_wrapper->m_nDim};
}

[[noreturn]] void raiseInvalidIndex(int64_t index) {
    raise(PyExc_IndexError, "index has an invalid value: " + std::to_string(index));
}

ResolvedKey resolveIndexOfLength(const MDArrayHandle& handle, int64_t index, int64_t length) {
    IntegerIndex item(index);
    // length is that of the view, not of the dimension. For a[2:8] on an extent of 10 it is 6, so
    // key -1 becomes 5 here and position 7 through the slice below. The error quotes the key as it
    // was given.
    if (!item.normalize(length)) raiseInvalidIndex(index);
    if (lastIndexIsSlice(handle)) indexIntoTrailingSlice(handle, item, length);
    return resolved(handle, item);
}

// Kept out of line: the int keys of element reads take the short road.
[[gnu::noinline]] ResolvedKey resolveSliceKey(const MDArrayHandle& handle, PyObject* key) {
    // The slice's values may run Python code (__index__) that reshapes the
    // array: the key is normalised against the view's length once they are
    // read, and a view that no longer fits is refused there.
    const SliceValues values = readPySlice(key);
    const int64_t length = currentDimensionLength(handle);
    SliceIndex slice = sliceIndexFromValues(values, length);
    // The new slice counts in positions of the view until this step: [1:4] on a[2:8] becomes 3:6
    // of the dimension.
    if (lastIndexIsSlice(handle)) composeWithTrailingSlice(handle, slice, length);
    return resolved(handle, slice);
}

}  // namespace

ResolvedKey resolveIndex(const MDArrayHandle& handle, int64_t index) {
    return resolveIndexOfLength(handle, index, keyedDimensionLength(handle));
}

ResolvedKey resolveKey(const MDArrayHandle& handle, PyObject* key) {
    // The view is checked before the key is looked at.
    const int64_t length = keyedDimensionLength(handle);
    // Subclasses of int pass as well, so True acts as 1. An object that merely offers __index__
    // does not, and ends in the error at the bottom.
    if (PyLong_Check(key)) {
        // Converting an int runs no Python code.
        const Py_ssize_t index = PyLong_AsSsize_t(key);
        // -1 is also a valid key, so only the pending error tells a failed conversion from it.
        if (index == -1 && PyErr_Occurred()) throwPythonError();
        return resolveIndexOfLength(handle, index, length);
    }
    if (PySlice_Check(key)) return resolveSliceKey(handle, key);
    raise(PyExc_RuntimeError, "index is not an integer or slice.");
}

// Works like a counter with carry: beginning at the last entry, an entry at its end passes the
// move on to the one before it. In shape (2, 3) without items, {0, 2} goes to {1, 0}, and {1, 2}
// gives false.
bool advanceIndices(std::vector<int64_t>& index, const std::vector<int64_t>& shape,
                    const std::vector<IndexItem>& items) {
    if (index.empty()) return true;
    size_t i = index.size() - 1;
    for (;;) {
        const int64_t start = getDimensionStart(i, items);
        const int64_t stop = getDimensionStop(i, shape, items);
        const int64_t step = getDimensionStep(i, items);
        // An entry outside its range, as the start of an empty slice is, ends the walk instead of
        // being stepped further.
        if (!isInRange(index[i], start, stop, step)) return false;
        if (isLastInRange(index[i], stop, step)) {
            // Nothing has been written up to here, so the caller's index is intact when the walk
            // ends.
            if (i == 0 || step == 0) return false;
            --i;
            continue;
        }
        index[i] += step;
        // The entries after the one moved were at their last positions and begin again at their
        // starts, which need not be 0.
        for (size_t j = i + 1; j < index.size(); ++j) index[j] = getDimensionStart(j, items);
        return true;
    }
}

}  // namespace vexlar::python
