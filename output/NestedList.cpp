// The lists are built level by level from the selection's byte steps; every
// position was checked against the wrapper's current shape when the
// selection was made (a view made before a reshape may carry stale ones).
#include "output/NestedList.hpp"

#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"

namespace vexlar::python {

namespace {

constexpr const char* kUnableToSetListItem = "unable to set list item.";

// A list item could not be made: "unable to set list item.", except that a
// nesting too deep for the interpreter keeps its RecursionError.
[[noreturn]] void raiseFailedItem() {
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_RecursionError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, kUnableToSetListItem);
    }
    throwPythonError();
}

// One level per dimension: an array of very many dimensions must end in
// RecursionError, not in an exhausted machine stack.
struct ListRecursion {
    ListRecursion() {
        if (Py_EnterRecursiveCall(" while building nested lists") != 0) throwPythonError();
    }
    ~ListRecursion() { Py_LeaveRecursiveCall(); }
};

// A list of `count` entries; a list too long for the memory at hand says so.
PyObject* newList(int64_t count) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    if (list == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
            PyErr_Clear();
            raise(PyExc_MemoryError, "not enough memory for a list of (" + std::to_string(count) + ") entries.");
        }
        throwPythonError();
    }
    return list;
}

// The levels of a selection, outermost first: the number of entries and the
// byte step between them.
struct Level {
    int64_t m_count;
    int64_t m_step;
};

template <typename T>
class ListBuilder {
public:
    explicit ListBuilder(const ElementSelection& s) {
        m_levels.reserve(s.m_dims.size());
        m_levels.push_back({s.m_length, s.m_innerStep});
        for (std::size_t j = 0; j < s.m_outerShape.size(); ++j)
            m_levels.push_back({s.m_outerShape[j], s.m_outerStrides[j]});
    }

    // The lists of the selection whose first element lies at `base`.
    PyObject* buildAll(const char* base) const {
        PyRef lists(build(0, base));
        track(lists.get(), 0);
        return lists.release();
    }

private:
    // The list of level `depth` whose first element lies at `base`. The
    // lists are kept away from the cyclic garbage collector while they are
    // built (they hold numbers and lists of numbers only, so no cycle can
    // form), so that the collections the new objects set off do not walk
    // them again and again; buildAll hands them back to it.
    PyObject* build(std::size_t depth, const char* base) const {
        const ListRecursion recursion;
        const Level level = m_levels[depth];
        PyRef list(newList(level.m_count));
        PyObject_GC_UnTrack(list.get());
        PyObject* const target = list.get();
        if (depth + 1 == m_levels.size()) {
            // The innermost level: one Python number per element.
            for (int64_t i = 0; i < level.m_count; ++i) {
                PyObject* item = valueToPyObject<T>(loadElement<T>(base + i * level.m_step));
                if (item == nullptr) raiseFailedItem();
                PyList_SET_ITEM(target, static_cast<Py_ssize_t>(i), item);
            }
        } else {
            for (int64_t i = 0; i < level.m_count; ++i) {
                PyObject* item;
                try {
                    item = build(depth + 1, base + i * level.m_step);
                } catch (const PythonErrorSet&) {
                    raiseFailedItem();
                }
                PyList_SET_ITEM(target, static_cast<Py_ssize_t>(i), item);
            }
        }
        return list.release();
    }

    void track(PyObject* list, std::size_t depth) const {
        PyObject_GC_Track(list);
        if (depth + 1 == m_levels.size()) return;
        const Py_ssize_t n = PyList_GET_SIZE(list);
        for (Py_ssize_t i = 0; i < n; ++i) track(PyList_GET_ITEM(list, i), depth + 1);
    }

    std::vector<Level> m_levels;
};

template <typename T>
void requireElementType(const MDArrayHandle& handle) {
    const MDArrayWrapper& w = requireElementCopy(handle);
    if (static_cast<int64_t>(sizeof(T)) != w.m_elemSizeInBytes) raise(PyExc_RuntimeError, "type does not match.");
}

}  // namespace

template <typename T>
PyObject* listsOfSelection(const ElementSelection& selection) {
    return ListBuilder<T>(selection).buildAll(selection.m_first);
}

template <typename T>
PyObject* toNestedList(const MDArrayHandle& handle) {
    requireElementType<T>(handle);
    getIntegerIndices(handle);  // "slice index unexpectedly found."
    if (lastIndexIsSlice(handle)) {
        const size_t k = static_cast<size_t>(handle.m_numberOfIntegerIndicesSoFar);
        const MDArrayWrapper& w = *handle.m_wrapper;
        std::get<SliceIndex>(handle.m_indexItems.back()).requireNormalized(k < w.m_shape.size() ? w.m_shape[k] : 0);
    }
    return listsOfSelection<T>(selectionOf(handle));
}

#define VEXLAR_INSTANTIATE_NESTED_LIST(T, Code)                \
    template PyObject* toNestedList<T>(const MDArrayHandle&); \
    template PyObject* listsOfSelection<T>(const ElementSelection&);
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_NESTED_LIST)
#undef VEXLAR_INSTANTIATE_NESTED_LIST

}  // namespace vexlar::python
