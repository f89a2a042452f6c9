// Index items: the integer and slice indices already applied to an array
// object. A handle holds one IntegerIndex per fixed leading dimension, then at
// most one SliceIndex (the trailing slice) on the dimension right after them.
//
// Every position that a normalised item selects lies inside its dimension.
// Slice positions are always produced as start + i * step for i below the
// slice's length, and every derived value (composed start, step and stop, the
// "one more step" test) is computed with overflow-checked arithmetic, so no
// huge step can walk a position outside the dimension.
//
// The operations that can fail set a Python error and throw PythonErrorSet.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conversion/PyErrors.hpp"

namespace vexlar::python {

namespace detail {
inline bool addOverflows(int64_t a, int64_t b, int64_t& out) noexcept {
    return __builtin_add_overflow(a, b, &out);
}
inline bool mulOverflows(int64_t a, int64_t b, int64_t& out) noexcept {
    return __builtin_mul_overflow(a, b, &out);
}
}  // namespace detail

struct IntegerIndex {
    int64_t m_index = 0;
    bool m_isNormalized = false;

    IntegerIndex() noexcept = default;
    explicit IntegerIndex(int64_t index) noexcept : m_index(index) {}

    // Resolves a negative index (counted from the end) and checks the bound.
    // On failure the item is unchanged; `reason` (when given) receives why.
    // Sets no Python error: callers report their own.
    bool normalize(int64_t length, std::string* reason = nullptr) {
        if (length < 0) {
            if (reason) *reason = "len is invalid (" + std::to_string(length) + "); must be nonnegative.";
            return false;
        }
        if (m_index >= 0 && m_index < length) {
            m_isNormalized = true;
            return true;
        }
        if (m_index < 0 && m_index >= -length) {
            m_index += length;
            m_isNormalized = true;
            return true;
        }
        if (reason) {
            if (m_index >= length)
                *reason = "index is too large: (" + std::to_string(m_index) + "; maximum: " +
                          std::to_string(length - 1) + ").";
            else
                *reason = "index is too small: (" + std::to_string(m_index) + "; minimum: -" +
                          std::to_string(length) + ").";
        }
        return false;
    }
};

class SliceIndex {
public:
    std::optional<int64_t> m_start;
    std::optional<int64_t> m_stop;
    std::optional<int64_t> m_step;
    std::optional<int64_t> m_slice_len;
    bool m_isNormalized = false;

    SliceIndex() noexcept = default;
    SliceIndex(int64_t start, int64_t stop, int64_t step, int64_t sliceLen) noexcept
        : m_start(start), m_stop(stop), m_step(step), m_slice_len(sliceLen) {}

    static SliceIndex empty() noexcept {
        SliceIndex s(0, 0, 1, 0);
        s.m_isNormalized = true;
        return s;
    }

    bool allSet() const noexcept { return m_start && m_stop && m_step && m_slice_len; }
    // Selects no position.
    bool selectsNothing() const noexcept {
        return (m_start && m_stop && *m_start == *m_stop) || (m_slice_len && *m_slice_len == 0);
    }
    int64_t sliceLen() const noexcept { return m_slice_len.value_or(0); }

    // Brings a slice whose four values are set into normalised form. Sets no
    // Python error. A slice that the module never makes (values unset) fails.
    bool normalize(int64_t length) noexcept {
        if (length < 0 || !allSet()) return false;
        if (selectsNothing()) {
            *this = empty();
            return true;
        }
        if (*m_slice_len < 0) return false;
        if (*m_start >= length) return false;
        if (*m_start < 0) {
            *m_start += length;
            if (*m_start < 0) return false;
        }
        if (*m_step == 0) return false;
        m_isNormalized = true;
        return true;
    }

    // Position number i (0 <= i < m_slice_len) of a normalised slice.
    int64_t positionAt(int64_t i) const noexcept { return *m_start + i * *m_step; }
    // Last position of a normalised, nonempty slice.
    int64_t lastPosition() const noexcept { return positionAt(*m_slice_len - 1); }

    // True when every position lies inside [0, extent).
    bool fitsExtent(int64_t extent) const noexcept {
        if (!m_isNormalized) return false;
        if (sliceLen() == 0) return true;
        int64_t first = *m_start;
        int64_t last = lastPosition();
        return first >= 0 && first < extent && last >= 0 && last < extent;
    }

    // Throws with RuntimeError set when the slice is not normalised; `length`
    // is used only in the message.
    void requireNormalized(int64_t length) const {
        if (!m_isNormalized) raiseNotNormalized(length);
    }
    [[noreturn]] static void raiseNotNormalized(int64_t length) {
        raise(PyExc_RuntimeError, "getIntegerIndexValues(" + std::to_string(length) +
                                      ", &success) was called before the slice item was normalized.");
    }

    // The positions of a normalised slice, in order (see requireNormalized).
    std::vector<int64_t> getIntegerIndexValues(int64_t length) const {
        requireNormalized(length);
        const int64_t n = sliceLen();
        std::vector<int64_t> result;
        result.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) result.push_back(positionAt(i));
        return result;
    }
};

// Alternative 0: IntegerIndex; alternative 1: SliceIndex.
using IndexItem = std::variant<IntegerIndex, SliceIndex>;

// Start, step and exclusive stop of one item (std::bad_variant_access for a
// valueless item).
inline int64_t getItemStart(const IndexItem& item) {
    if (item.valueless_by_exception()) throw std::bad_variant_access();
    if (const auto* i = std::get_if<IntegerIndex>(&item)) return i->m_index;
    return std::get<SliceIndex>(item).m_start.value_or(0);
}
inline int64_t getItemStep(const IndexItem& item) {
    if (item.valueless_by_exception()) throw std::bad_variant_access();
    if (std::holds_alternative<IntegerIndex>(item)) return 0;
    return std::get<SliceIndex>(item).m_step.value_or(1);
}
inline int64_t getItemStop(const IndexItem& item) {
    if (item.valueless_by_exception()) throw std::bad_variant_access();
    if (const auto* i = std::get_if<IntegerIndex>(&item)) return i->m_index + 1;
    return std::get<SliceIndex>(item).m_stop.value_or(0);
}

// Per-dimension forms: position i of an item vector, also past its end.
inline int64_t getDimensionStart(size_t i, const std::vector<IndexItem>& items) {
    return i < items.size() ? getItemStart(items[i]) : 0;
}
inline int64_t getDimensionStep(size_t i, const std::vector<IndexItem>& items) {
    return i < items.size() ? getItemStep(items[i]) : 1;
}
inline int64_t getDimensionStop(size_t i, const std::vector<int64_t>& shape,
                                const std::vector<IndexItem>& items) {
    if (i < items.size()) return getItemStop(items[i]);
    return i < shape.size() ? shape[i] : 0;
}

inline bool isInRange(int64_t value, int64_t start, int64_t stop, int64_t step) noexcept {
    if (step >= 0) return start <= value && value < stop;
    return stop < value && value <= start;
}

// True when one more step would leave the range. A step that overflows
// leaves it by definition.
inline bool isLastInRange(int64_t value, int64_t stop, int64_t step) noexcept {
    if (step == 0) return true;
    int64_t next = 0;
    bool overflow = detail::addOverflows(value, step, next);
    if (step > 0) return value < stop && (overflow || next >= stop);
    return value > stop && (overflow || next <= stop);
}

namespace detail {
// One value of a slice object as the interpreter reads it: None keeps the
// default, anything with __index__ is read once and clipped to the
// Py_ssize_t range, anything else is the interpreter's TypeError.
inline void readSliceValue(PyObject* value, Py_ssize_t& out) {
    if (value == Py_None) return;
    if (!PyIndex_Check(value))
        raise(PyExc_TypeError, "slice indices must be integers or None or have an __index__ method");
    const Py_ssize_t v = PyNumber_AsSsize_t(value, nullptr);
    if (v == -1 && PyErr_Occurred()) throwPythonError();
    out = v;
}
}  // namespace detail

// The start, stop and step of a Python slice object, read as the
// interpreter's own unpacking reads them, each exactly once (reading runs
// the __index__ of its values), and not yet adjusted to any length. A step
// that comes out as 0, however it was given, is refused with this module's
// "slice step cannot be zero.".
struct SliceValues {
    Py_ssize_t m_start;
    Py_ssize_t m_stop;
    Py_ssize_t m_step;
};

inline SliceValues readPySlice(PyObject* slice) {
    auto* s = reinterpret_cast<PySliceObject*>(slice);
    Py_ssize_t step = 1;
    detail::readSliceValue(s->step, step);
    if (step == 0) raise(PyExc_ValueError, "slice step cannot be zero.");
    // A step of -(PY_SSIZE_T_MAX + 1) is read as -PY_SSIZE_T_MAX, so that no
    // later negation overflows; the positions it selects are the same.
    if (step < -PY_SSIZE_T_MAX) step = -PY_SSIZE_T_MAX;
    Py_ssize_t start = step < 0 ? PY_SSIZE_T_MAX : 0;
    Py_ssize_t stop = step < 0 ? PY_SSIZE_T_MIN : PY_SSIZE_T_MAX;
    detail::readSliceValue(s->start, start);
    detail::readSliceValue(s->stop, stop);
    return {start, stop, step};
}

// The normalised slice item of slice values for a dimension of `length`.
// Runs no Python code.
inline SliceIndex sliceIndexFromValues(SliceValues values, int64_t length) {
    Py_ssize_t start = values.m_start, stop = values.m_stop;
    const Py_ssize_t step = values.m_step;
    const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(length), &start, &stop, step);
    SliceIndex out(start, stop, step, n);
    if (!out.normalize(length)) {
        raise(PyExc_ValueError, "index has an invalid value: (" + std::to_string(start) + ":" + std::to_string(stop) +
                                    ":" + std::to_string(step) + ")");
    }
    return out;
}

// A normalised slice item from a Python slice object for a dimension of
// `length` (readPySlice, then sliceIndexFromValues).
inline SliceIndex sliceIndexFromPySlice(PyObject* slice, int64_t length) {
    return sliceIndexFromValues(readPySlice(slice), length);
}

// Maps an index into a view ending in `trailing` (already normalised against
// the view's length) to a position of the whole dimension.
inline void indexThroughSlice(const SliceIndex& trailing, IntegerIndex& item, int64_t length) {
    trailing.requireNormalized(length);
    if (item.m_index < 0 || item.m_index >= trailing.sliceLen())
        raise(PyExc_RuntimeError, "unable to index into slice.");
    item = IntegerIndex(trailing.positionAt(item.m_index));
}

// Turns `next`, a slice of a view ending in `trailing` (made against the
// view's length), into a slice of the whole dimension.
inline void composeSlices(const SliceIndex& trailing, SliceIndex& next, int64_t length) {
    if (!trailing.allSet() || !next.allSet()) SliceIndex::raiseNotNormalized(length);
    if (*trailing.m_step < 0 || *next.m_step < 0)
        raise(PyExc_ValueError, "successive slices must both have a positive step size.");
    if (next.selectsNothing()) {
        next = SliceIndex::empty();
        return;
    }
    const int64_t tStart = *trailing.m_start, tStep = *trailing.m_step;
    const int64_t nStart = *next.m_start, nStop = *next.m_stop, nStep = *next.m_step;
    const int64_t count = *next.m_slice_len;
    if (nStart < 0 || nStart >= trailing.sliceLen() || count > trailing.sliceLen())
        raise(PyExc_RuntimeError, "unable to index into slice.");
    // First position: a position of the trailing slice, so it fits.
    const int64_t start = trailing.positionAt(nStart);
    // Step and exclusive stop of the whole dimension: tStep * nStep and
    // tStart + nStop * tStep. When either does not fit, the slice holds one
    // position (two positions that far apart cannot both lie in a
    // dimension), which needs neither: it becomes {start, start + 1, 1, 1},
    // so walking it by its stop gives that one position too.
    int64_t step = 0, stop = 0, scaled = 0;
    const bool exact = !detail::mulOverflows(tStep, nStep, step) && !detail::mulOverflows(nStop, tStep, scaled) &&
                       !detail::addOverflows(tStart, scaled, stop);
    if (!exact) {
        if (count != 1 || start == INT64_MAX) raise(PyExc_RuntimeError, "unable to index into slice.");
        step = 1;
        stop = start + 1;
    }
    next = SliceIndex(start, stop, step, count);
    next.m_isNormalized = true;
}

}  // namespace vexlar::python
