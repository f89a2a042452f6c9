// Item and slice reads: a[k] gives a view (a new object sharing the array)
// or, when k fixes the last dimension, the element read from the element
// copy; a[i:j:s] always gives a view.
#include <complex>
#include <memory>
#include <string>
#include <type_traits>

#include "conversion/ElementToPyObject.hpp"
#include "conversion/PyErrors.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexItem.hpp"
#include "core/IndexWalk.hpp"
#include "indexing/IndexingEntries.hpp"

namespace vexlar::python {

namespace {

[[noreturn]] void raiseInvalidIndex(int64_t index) {
    raise(PyExc_IndexError, "index has an invalid value: " + std::to_string(index));
}

// The element of the view `handle` (which fixes every dimension but the
// last) at `position` of the last dimension, as a Python number.
template <typename E>
PyObject* readLastDimension(const MDArrayHandle& handle, int64_t position) {
    const char* address = elementAddressAtLastDimension(handle, position, sizeof(E));
    return checked(valueToPyObject<E>(loadElement<E>(address)));
}

// parent[key] for a resolved key: the element when the key is an integer of
// the last dimension, else the view object of `parent` one item further.
template <typename T>
PyObject* readItem(const MDArrayHandle& parent, const ResolvedKey& key) {
    const auto* integer = std::get_if<IntegerIndex>(&key.m_item);
    if (integer != nullptr && key.m_lastDimension) {
        return withElementType<T>(parent.m_isComplex, [&](auto* tag) {
            using E = std::remove_pointer_t<decltype(tag)>;
            return readLastDimension<E>(parent, integer->m_index);
        });
    }
    PyRef obj = allocateArrayObject(parent.m_supportedArrayEnum);
    return attachHandle(std::move(obj), std::make_unique<MDArrayHandle>(parent, key.m_item));
}

}  // namespace

template <typename T>
PyObject* getItemBySubscript(MDArrayHandle& handle, PyObject* key) {
    return readItem<T>(handle, resolveKey(handle, key));
}

template <typename T>
PyObject* arraySequenceItem(PyObject* self, Py_ssize_t index) {
    return guarded<PyObject*>(nullptr, [&] {
        MDArrayHandle& handle = requireHandle(self);
        // The interpreter has added the length to a negative index already;
        // one that is still negative lies before the start.
        if (index < 0) raiseInvalidIndex(index);
        return readItem<T>(handle, resolveIndex(handle, index));
    });
}

template <typename T>
PyObject* arraySubscript(PyObject* self, PyObject* key) {
    return guarded<PyObject*>(nullptr, [&] { return getItemBySubscript<T>(requireHandle(self), key); });
}

template <typename T>
int arrayAssignSubscript(PyObject* self, PyObject* key, PyObject* value) {
    return guarded(-1, [&] {
        MDArrayHandle& handle = requireHandle(self);
        if (value == nullptr) raise(PyExc_TypeError, "array elements cannot be deleted.");
        setItemBySubscript<T>(handle, key, value);
        return 0;
    });
}

#define VEXLAR_INSTANTIATE_ITEM_ACCESS(E, T, S, C, R, CX, F, CC)                  \
    template PyObject* getItemBySubscript<T>(MDArrayHandle&, PyObject*);          \
    template PyObject* arraySequenceItem<T>(PyObject*, Py_ssize_t);               \
    template PyObject* arraySubscript<T>(PyObject*, PyObject*);                   \
    template int arrayAssignSubscript<T>(PyObject*, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_ITEM_ACCESS)
#undef VEXLAR_INSTANTIATE_ITEM_ACCESS

}  // namespace vexlar::python
