// Where the elements that an object shows (a view, a part result, or the
// whole array) lie in its wrapper's element copy, and their gathering in
// column-major order of the selection. Equality, clone, pickling, export and
// the capsule read an object's elements through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/MDArrayHandle.hpp"

namespace vexlar::python {

// Where the elements an object shows lie in the element copy: runs of
// m_length elements m_innerStep bytes apart along the first selected
// dimension (c, the first one no integer item fixes), one run per position
// of the whole dimensions after it (m_outerShape, m_outerStrides).
struct ElementSelection {
    const char* m_first = nullptr;  // the first element of the first run
    int64_t m_length = 0;           // elements per run: the slice's or dimension c's length
    int64_t m_innerStep = 0;        // bytes from one element of a run to the next
    std::vector<int64_t> m_outerShape;
    std::vector<int64_t> m_outerStrides;
    int64_t m_count = 0;            // elements selected
    // The dimensions of the selection, first dimension first:
    // [m_length, m_outerShape...].
    std::vector<std::size_t> m_dims;

    // True when the elements (of elementSize bytes) lie one after another
    // in the element copy, in column-major order of the selection.
    bool isContiguous(int64_t elementSize) const noexcept;
};

// The selection of a handle. RuntimeError "index exceeds array dimensions."
// for a view that no longer fits its array's shape (a reshape can leave one
// behind), "null data pointer." without an element copy.
ElementSelection selectionOf(const MDArrayHandle& handle);

// The runs of a selection in column-major order of its outer dimensions.
class RunCursor {
public:
    explicit RunCursor(const ElementSelection& selection)
        : m_selection(selection), m_counter(selection.m_outerShape.size(), 0) {}
    // The first element of the current run.
    const char* run() const noexcept { return m_selection.m_first + m_offset; }
    // Moves to the next run; false after the last.
    bool advance() noexcept {
        for (std::size_t j = 0; j < m_counter.size(); ++j) {
            if (++m_counter[j] < m_selection.m_outerShape[j]) {
                m_offset += m_selection.m_outerStrides[j];
                return true;
            }
            m_offset -= (m_selection.m_outerShape[j] - 1) * m_selection.m_outerStrides[j];
            m_counter[j] = 0;
        }
        return false;
    }

private:
    const ElementSelection& m_selection;
    std::vector<int64_t> m_counter;
    int64_t m_offset = 0;
};

// Copies the selected elements into `out` (room for m_count elements of U,
// the element type of the selection's array) in column-major order of the
// selection, its first dimension fastest; logical elements become 0 or 1.
// Each run of elements that lie one after another is one block copy (a
// logical run taking the truth of its bytes in the same pass).
// Linear in the number of elements selected, whatever the extents.
template <typename U>
void gatherSelection(const ElementSelection& selection, U* out);

// The same into two blocks at once (a runtime block and an element copy):
// `copy`, of the same room, receives the same elements in the same pass
// over the selection.
template <typename U>
void gatherSelection(const ElementSelection& selection, U* out, U* copy);

// Copies `bytes` bytes from `from` to both `out` and `copy` in one pass over
// the source. None of the blocks may overlap.
void copyIntoBoth(char* out, char* copy, const char* from, std::size_t bytes) noexcept;

// The same for logical elements: each byte arrives as its truth, 0 or 1
// (a runtime array handed in through the capsule may hold any byte).
void copyTruthIntoBoth(char* out, char* copy, const char* from, std::size_t bytes) noexcept;

}  // namespace vexlar::python
