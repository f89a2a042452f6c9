// __reduce__: the form from which pickle and copy rebuild an array object,
// (type, (keywords, nested lists)); the constructor takes a leading
// dictionary as its keywords, so the lists become the initializer. The lists
// hold what the object shows (a view's trailing slice applied), the same
// selection as clone().
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/Selection.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "output/NestedList.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {
namespace {

// The dimensions the constructor gives the rebuilt array: one remaining
// dimension of n becomes a row 1-by-n; trailing extents of 1 go while more
// than two remain.
std::vector<int64_t> rebuiltDims(const std::vector<std::size_t>& selected) {
    std::vector<int64_t> dims(selected.begin(), selected.end());
    if (dims.size() == 1) dims.insert(dims.begin(), 1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

// Lists cannot show the extents of an array without elements, and building
// them would take time with those extents: such an array is stored as an
// empty initializer with its size (a 0-by-0 one needs none).
void addSizeOfEmptySelection(PyObject* keywords, const ElementSelection& s) {
    const std::vector<int64_t> wanted = rebuiltDims(s.m_dims);
    if (wanted == std::vector<int64_t>{0, 0}) return;
    PyRef size(checked(PyTuple_New(static_cast<Py_ssize_t>(wanted.size()))));
    for (std::size_t i = 0; i < wanted.size(); ++i)
        PyTuple_SET_ITEM(size.get(), static_cast<Py_ssize_t>(i), checked(PyLong_FromLongLong(wanted[i])));
    if (PyDict_SetItemString(keywords, "size", size.get()) != 0) throwPythonError();
}

// True when a double holds the integer exactly: at most 53 significant bits.
template <typename I>
bool exactInDouble(I value) noexcept {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if constexpr (std::is_signed_v<I>) {
        if (value < 0) magnitude = ~magnitude + 1;  // -2**63 too
    }
    if (magnitude == 0) return true;
    return (magnitude >> __builtin_ctzll(magnitude)) < (uint64_t{1} << 53);
}

// The pickled elements are Python numbers, and a Python complex number holds
// its parts as doubles: complex 64-bit integer parts that a double cannot
// hold exactly are refused rather than rounded.
template <typename E>
void requireExactParts(const ElementSelection& s) {
    using P = data::ComponentType<E>;
    if constexpr (data::isComplex<E> && sizeof(P) == 8 && std::is_integral_v<P>) {
        RunCursor cursor(s);
        do {
            const char* p = cursor.run();
            for (int64_t i = 0; i < s.m_length; ++i, p += s.m_innerStep) {
                const E element = loadElement<E>(p);
                for (const P part : {element.real(), element.imag()}) {
                    if (!exactInDouble(part))
                        raise(PyExc_ValueError, "the complex part (" + std::to_string(part) +
                                                    ") cannot be pickled exactly: pickling stores elements as "
                                                    "Python numbers, whose complex parts are doubles.");
                }
            }
        } while (cursor.advance());
    } else {
        (void)s;
    }
}

}  // namespace

PyObject* arrayReduce(PyObject* self, PyObject*) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        PyRef keywords(checked(PyDict_New()));
        if (handle.m_isComplex && PyDict_SetItemString(keywords.get(), "is_complex", Py_True) != 0) {
            PyErr_Clear();
            raise(PyExc_RuntimeError, "unable to insert 'is_complex' value into dict.");
        }
        getIntegerIndices(handle);  // "slice index unexpectedly found."
        // A view made before its array was reshaped may no longer fit it.
        const ElementSelection selection = selectionOf(handle);

        PyRef lists;
        if (selection.m_count == 0) {
            addSizeOfEmptySelection(keywords.get(), selection);
            lists.reset(checked(PyList_New(0)));
        } else {
            lists.reset(withElementType(handle.m_supportedArrayEnum, handle.m_isComplex, [&](auto* tag) {
                using E = std::remove_pointer_t<decltype(tag)>;
                if (handle.m_wrapper->m_elemSizeInBytes != static_cast<int64_t>(sizeof(E)))
                    raise(PyExc_RuntimeError, "type does not match.");
                requireExactParts<E>(selection);
                return listsOfSelection<E>(selection);
            }));
        }
        PyRef arguments(checked(PyTuple_Pack(2, keywords.get(), lists.get())));
        PyObject* type = reinterpret_cast<PyObject*>(arrayTypeObjectOf(handle.m_supportedArrayEnum));
        return checked(PyTuple_Pack(2, type, arguments.get()));
    });
}

}  // namespace vexlar::python
