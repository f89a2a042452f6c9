// Index items: the integer and slice indices already applied to an array
// object. A handle holds one IntegerIndex per fixed leading dimension, then at
// most one SliceIndex (the trailing slice) on the dimension right after them.
//
// Every position that a normalised item selects lies inside its dimension.
// Slice positions are always produced as start + i * step for i below the
// slice's length, and every derived value (composed start, step and stop, the
// "one more step" test) is computed with overflow-checked arithmetic, so no
// huge step can walk a position outside the dimension.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

    void setStart(int64_t v) noexcept { m_start = v; }
    void setStop(int64_t v) noexcept { m_stop = v; }
    void setStep(int64_t v) noexcept { m_step = v; }
    void setSliceLen(int64_t v) noexcept { m_slice_len = v; }
    const std::optional<int64_t>& getStart() const noexcept { return m_start; }
    const std::optional<int64_t>& getStop() const noexcept { return m_stop; }
    const std::optional<int64_t>& getStep() const noexcept { return m_step; }
    const std::optional<int64_t>& getSliceLen() const noexcept { return m_slice_len; }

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

    // The positions of a normalised slice, in order. When the slice is not
    // normalised: RuntimeError and success false. `length` is used only in
    // the message.
    std::vector<int64_t> getIntegerIndexValues(int64_t length, bool& success) const {
        std::vector<int64_t> result;
        if (!m_isNormalized) {
            std::string msg = "getIntegerIndexValues(" + std::to_string(length) +
                              ", &success) was called before the slice item was normalized.";
            PyErr_SetString(PyExc_RuntimeError, msg.c_str());
            success = false;
            return result;
        }
        int64_t n = sliceLen();
        result.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) result.push_back(positionAt(i));
        success = true;
        return result;
    }
};

// Alternative 0: IntegerIndex; alternative 1: SliceIndex.
using IndexItem = std::variant<IntegerIndex, SliceIndex>;

inline bool isSlice(const IndexItem& item) { return item.index() == 1; }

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

// Makes a normalised slice item from a Python slice object for a dimension
// of `length`. Leaves a Python error set when it returns false.
inline bool sliceIndexFromPySlice(PyObject* slice, int64_t length, SliceIndex& out) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    if (PySlice_Unpack(slice, &start, &stop, &step) < 0) {
        // The interpreter refuses a zero step with its own text; this module
        // reports it with its own.
        PyObject* stepObj = reinterpret_cast<PySliceObject*>(slice)->step;
        if (PyErr_ExceptionMatches(PyExc_ValueError) && PyLong_Check(stepObj)) {
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            int overflow = 0;
            long v = PyLong_AsLongAndOverflow(stepObj, &overflow);
            bool zero = v == 0 && overflow == 0 && !PyErr_Occurred();
            PyErr_Clear();
            if (zero) {
                Py_XDECREF(type);
                Py_XDECREF(value);
                Py_XDECREF(traceback);
                PyErr_SetString(PyExc_ValueError, "slice step cannot be zero.");
            } else {
                PyErr_Restore(type, value, traceback);
            }
        }
        return false;
    }
    Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(length), &start, &stop, step);
    out = SliceIndex(start, stop, step, n);
    if (!out.normalize(length)) {
        std::string msg = "index has an invalid value: (" + std::to_string(start) + ":" +
                          std::to_string(stop) + ":" + std::to_string(step) + ")";
        PyErr_SetString(PyExc_ValueError, msg.c_str());
        return false;
    }
    return true;
}

// Maps an index into a view ending in `trailing` (already normalised against
// the view's length) to a position of the whole dimension.
inline bool indexThroughSlice(const SliceIndex& trailing, IntegerIndex& item, int64_t length) {
    bool ok = false;
    if (!trailing.m_isNormalized) {
        trailing.getIntegerIndexValues(length, ok);  // sets its error
        return false;
    }
    if (item.m_index < 0 || item.m_index >= trailing.sliceLen()) {
        PyErr_SetString(PyExc_RuntimeError, "unable to index into slice.");
        return false;
    }
    item = IntegerIndex(trailing.positionAt(item.m_index));
    return true;
}

// Turns `next`, a slice of a view ending in `trailing` (made against the
// view's length), into a slice of the whole dimension.
inline bool composeSlices(const SliceIndex& trailing, SliceIndex& next, int64_t length) {
    if (!trailing.allSet() || !next.allSet()) {
        bool ok = false;
        (trailing.allSet() ? next : trailing).getIntegerIndexValues(length, ok);
        return false;
    }
    if (*trailing.m_step < 0 || *next.m_step < 0) {
        PyErr_SetString(PyExc_ValueError, "successive slices must both have a positive step size.");
        return false;
    }
    if (next.selectsNothing()) {
        next = SliceIndex::empty();
        return true;
    }
    const int64_t tStart = *trailing.m_start, tStep = *trailing.m_step;
    const int64_t nStart = *next.m_start, nStop = *next.m_stop, nStep = *next.m_step;
    const int64_t count = *next.m_slice_len;
    if (nStart < 0 || nStart >= trailing.sliceLen() || count > trailing.sliceLen()) {
        PyErr_SetString(PyExc_RuntimeError, "unable to index into slice.");
        return false;
    }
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
        if (count != 1 || start == INT64_MAX) {
            PyErr_SetString(PyExc_RuntimeError, "unable to index into slice.");
            return false;
        }
        step = 1;
        stop = start + 1;
    }
    next = SliceIndex(start, stop, step, count);
    next.m_isNormalized = true;
    return true;
}

// The odometer: moves a partial or full index vector to the next position of
// the view that `items` select (the last entry fastest); false after the last
// position, leaving the index unchanged. Defined in indexing/IndexWalk.cpp.
bool advanceIndices(std::vector<int64_t>& index, const std::vector<int64_t>& shape,
                    const std::vector<IndexItem>& items);

}  // namespace vexlar::python
