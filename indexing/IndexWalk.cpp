// The operations of a handle over its whole vector of index items: appending
// items, the length of the view, integer and full index vectors, first
// positions, the in-view test and the odometer that walks a view.
#include <cstdio>
#include <iostream>
#include <string>

#include "conversion/PyErrors.hpp"
#include "indexing/IndexItem.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

// A trailing slice must be removed before this runs: an integer appended behind one leaves the
// slice among the first m_numberOfIntegerIndicesSoFar items, which viewFitsShape and
// getIntegerIndices reject.
bool MDArrayHandle::addIntegerIndex(const IntegerIndex& item) {
    m_indexItems.emplace_back(item);
    ++m_numberOfIntegerIndicesSoFar;
    return true;
}

// The integer count stays put, because a sliced dimension remains part of the view; the slice
// therefore sits at item number m_numberOfIntegerIndicesSoFar and applies to that dimension.
bool MDArrayHandle::addSliceIndex(const SliceIndex& item) {
    m_indexItems.emplace_back(item);
    return true;
}

// The integer count needs no correction here, since addSliceIndex did not raise it.
void MDArrayHandle::removeTrailingSlice() noexcept {
    if (lastIndexIsSlice()) m_indexItems.pop_back();
}

bool MDArrayHandle::lastIndexIsSlice() const noexcept {
    return !m_indexItems.empty() && m_indexItems.back().index() == 1;
}

bool MDArrayHandle::hasNoIndexItems() const noexcept { return m_indexItems.empty(); }

SupportedArrayEnum MDArrayHandle::getSupportedArrayEnum() const noexcept { return m_supportedArrayEnum; }

bool MDArrayHandle::viewFitsShape() const noexcept {
    if (!m_wrapper) return false;
    const MDArrayWrapper& w = *m_wrapper;
    const int64_t count = m_numberOfIntegerIndicesSoFar;
    // Comes first because the casts and m_shape reads below rely on it. A count equal to m_nDim is
    // refused: a view keeps at least one dimension.
    if (count < 0 || count >= w.m_nDim || static_cast<int64_t>(w.m_shape.size()) != w.m_nDim) return false;
    const size_t nItems = m_indexItems.size();
    if (nItems != static_cast<size_t>(count) && nItems != static_cast<size_t>(count) + 1) return false;
    for (int64_t i = 0; i < count; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&m_indexItems[static_cast<size_t>(i)]);
        if (item == nullptr || item->m_index < 0 || item->m_index >= w.m_shape[static_cast<size_t>(i)])
            return false;
    }
    // fitsExtent refuses a slice that is not normalised and otherwise tests just the first and
    // last positions, which bound the evenly spaced rest: 1:8:3 selects 1, 4 and 7, so an extent
    // of 7 fails.
    if (nItems == static_cast<size_t>(count) + 1) {
        const auto* slice = std::get_if<SliceIndex>(&m_indexItems.back());
        if (slice == nullptr || !slice->fitsExtent(w.m_shape[static_cast<size_t>(count)])) return false;
    }
    return true;
}

void MDArrayHandle::checkViewFitsShape() const {
    if (!m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
    if (!viewFitsShape()) raise(PyExc_RuntimeError, "index exceeds array dimensions.");
}

// The check throws before any item or extent is read. On an extent of 5, a trailing 1:5:2 gives 2;
// without a slice the result is 5.
int64_t MDArrayHandle::currentDimensionLength() const {
    checkViewFitsShape();
    if (lastIndexIsSlice()) return std::get<SliceIndex>(m_indexItems.back()).sliceLen();
    return m_wrapper->m_shape[static_cast<size_t>(m_numberOfIntegerIndicesSoFar)];
}

// Collects the leading integers and ignores a trailing slice. Failure is reported through ok with
// a Python error set, not by throwing.
std::vector<int64_t> MDArrayHandle::getIntegerIndices(bool& ok) const {
    std::vector<int64_t> result;
    const size_t count = static_cast<size_t>(m_numberOfIntegerIndicesSoFar);
    if (count > m_indexItems.size()) {
        PyErr_SetString(PyExc_RuntimeError, "slice index unexpectedly found.");
        ok = false;
        return result;
    }
    result.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) {
        const auto* item = std::get_if<IntegerIndex>(&m_indexItems[i]);
        if (item == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "slice index unexpectedly found.");
            ok = false;
            return {};
        }
        result.push_back(item->m_index);
    }
    ok = true;
    return result;
}

// Dimensions between the items and the last one get 0: with four dimensions, items 2 and 1 and
// last = 3, the result is {2, 1, 0, 3}. Positions are not compared with the extents, and m_wrapper
// must not be null.
std::vector<int64_t> MDArrayHandle::fullIndexWith(int64_t last, bool& ok) const {
    const int32_t nDim = m_wrapper->m_nDim;
    if (last < 0) {
        PyErr_SetString(PyExc_RuntimeError, "index not normalized.");
        ok = false;
        return {};
    }
    if (nDim <= 0 || m_indexItems.size() > static_cast<size_t>(nDim)) {
        PyErr_SetString(PyExc_RuntimeError, "index exceeds array dimensions.");
        ok = false;
        return {};
    }
    std::vector<int64_t> result(static_cast<size_t>(nDim), 0);
    for (size_t i = 0; i < m_indexItems.size(); ++i) {
        const auto* item = std::get_if<IntegerIndex>(&m_indexItems[i]);
        if (item == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "slice index unexpectedly found.");
            ok = false;
            return {};
        }
        result[i] = item->m_index;
    }
    // Written after the loop, so it replaces the final item's index when the items already fill
    // every dimension.
    result[static_cast<size_t>(nDim) - 1] = last;
    ok = true;
    return result;
}

// Items 2 and 1:5:2 on a three-dimensional array give {2, 1, 0} for count 3. Without a wrapper
// every entry is 0.
std::vector<int64_t> MDArrayHandle::firstIndexPerDimension(int64_t count) const {
    std::vector<int64_t> result(count > 0 ? static_cast<size_t>(count) : 0, 0);
    const size_t shapeLen = m_wrapper ? m_wrapper->m_shape.size() : 0;
    for (size_t i = 0; i < result.size() && i < shapeLen; ++i)
        result[i] = getDimensionStart(i, m_indexItems);
    return result;
}

bool MDArrayHandle::isIndexInView(const std::vector<int64_t>& index, int64_t count) const {
    const MDArrayWrapper& w = *m_wrapper;
    if (count > w.m_nDim) {
        std::cout << "numDims (" << count << ") >= numShapeDims (" << w.m_nDim << ")" << std::endl;
        return false;
    }
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    if (index.size() < n || w.m_shape.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        int64_t start = getDimensionStart(i, m_indexItems);
        int64_t stop = getDimensionStop(i, w.m_shape, m_indexItems);
        const int64_t step = getDimensionStep(i, m_indexItems);
        int64_t v = index[i];
        if (v < 0) v += w.m_shape[i];
        if (start < 0) start += w.m_shape[i];
        bool inside;
        // An integer item has step 0 and stop index + 1, so this branch matches exactly its index.
        // A descending slice keeps a negative stop as it is: 4, 2, 0 has the exclusive stop -1,
        // and adding the extent 5 would turn it into 4 and empty the range.
        if (step >= 0) {
            if (stop < 0) stop += w.m_shape[i];
            inside = start <= v && v < stop;
        } else {
            inside = stop < v && v <= start;
        }
        if (!inside) return false;
    }
    return true;
}

// `item` must already be normalised against the view's length. Through 1:8:3, index 2 becomes
// position 7; on failure it is left unchanged.
bool MDArrayHandle::indexIntoTrailingSlice(IntegerIndex& item, int64_t length) const {
    if (!lastIndexIsSlice()) {
        PyErr_SetString(PyExc_RuntimeError, "unable to retrieve index values from slice in final position.");
        return false;
    }
    return indexThroughSlice(std::get<SliceIndex>(m_indexItems.back()), item, length);
}

// Rewrites `next` in whole-dimension positions: 1:3 of a view ending in 2:10:2 becomes start 4,
// stop 8, step 2. The result thus replaces the old trailing slice and must not be applied on top
// of it.
bool MDArrayHandle::composeWithTrailingSlice(SliceIndex& next, int64_t length) const {
    if (!lastIndexIsSlice()) {
        PyErr_SetString(PyExc_RuntimeError, "unable to retrieve index values from slice in final position.");
        return false;
    }
    return composeSlices(std::get<SliceIndex>(m_indexItems.back()), next, length);
}

// A negative result means out of range: too large an index gives -999, and one below -extent stays
// negative after the single addition (-7 with extent 5 gives -2). A bad `dim` makes at() throw.
int64_t MDArrayWrapper::normalizeIndex(int64_t index, int dim) const {
    const int64_t extent = m_shape.at(static_cast<size_t>(dim));
    if (index < 0) return index + extent;
    if (index < extent) return index;
    return -999;
}

bool advanceIndices(std::vector<int64_t>& index, const std::vector<int64_t>& shape,
                    const std::vector<IndexItem>& items) {
    if (index.empty()) return true;
    size_t i = index.size() - 1;
    for (;;) {
        const int64_t start = getDimensionStart(i, items);
        const int64_t stop = getDimensionStop(i, shape, items);
        const int64_t step = getDimensionStep(i, items);
        // Nothing has been written yet, so an empty dimension or an index outside the view ends
        // the walk with the index intact.
        if (!isInRange(index[i], start, stop, step)) return false;
        if (isLastInRange(index[i], stop, step)) {
            // Step 0 marks an integer item. Only integer items can precede it, so there is no
            // dimension left to carry into.
            if (i == 0 || step == 0) return false;
            --i;
            continue;
        }
        // The sum cannot overflow, as isLastInRange has ruled that out. Later entries all stood at
        // their last position and rewind: in a 2 by 3 array, {0, 2} becomes {1, 0}.
        index[i] += step;
        for (size_t j = i + 1; j < index.size(); ++j) index[j] = getDimensionStart(j, items);
        return true;
    }
}

}  // namespace vexlar::python
