// Iteration of array objects and the "VXPyIter" type.
#include "object/Iteration.hpp"

#include <memory>
#include <type_traits>
#include <utility>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

namespace {

// The record of the first scalar step: the element read from the handle's
// element copy, the runtime element type U only selecting how its bytes are
// read.
struct IteratorElementToPyObjectVisitor {
    using ResultType = PyObject*;
    const MDArrayHandle* m_handle;
    const std::vector<int64_t>* m_indices;

    template <typename U>
    PyObject* operator()(data::TypedArray<U>&&) const {
        return elementToPyObject<U>(*m_handle, *m_indices);
    }
};

}  // namespace

ArrayIteratorState::ArrayIteratorState(const MDArrayHandle& source)
    : m_handle(source),
      m_dimension(source.m_numberOfIntegerIndicesSoFar),
      m_currentIndex(firstIndexPerDimension(source, m_dimension + 1)),
      m_isExhausted(true),
      m_yieldsSubarrays(static_cast<int64_t>(source.m_wrapper->m_nDim) - m_dimension > 1),
      m_nDimAtStart(source.m_wrapper->m_nDim) {
    // A view left behind by a reshape selects nothing of the current array.
    m_isExhausted = !viewFitsShape(m_handle) || !isIndexInView(m_handle, m_currentIndex, m_dimension + 1);
}

// The next position is still inside the array: a reshape of the shared
// wrapper since the walk began may have moved the bounds.
bool ArrayIteratorState::positionFitsArray() const {
    return m_handle.m_wrapper->m_nDim == m_nDimAtStart && viewFitsShape(m_handle) &&
           isIndexInView(m_handle, m_currentIndex, m_dimension + 1);
}

PyObject* ArrayIteratorState::makeView() {
    // The view fixes every walked position with an absolute integer item;
    // the state's own items (a trailing slice included) are not carried over.
    auto handle = std::make_unique<MDArrayHandle>(m_handle);
    handle->m_indexItems.clear();
    handle->m_indexItems.reserve(m_currentIndex.size());
    for (const int64_t position : m_currentIndex) handle->m_indexItems.emplace_back(IntegerIndex(position));
    handle->m_numberOfIntegerIndicesSoFar = static_cast<int64_t>(m_currentIndex.size());
    PyRef object = allocateArrayObject(handle->m_supportedArrayEnum);
    return attachHandle(std::move(object), std::move(handle));
}

PyObject* ArrayIteratorState::readScalar() {
    if (!m_elementTypeCode) {
        // The first scalar goes through the dispatch over the runtime array
        // (its failures included); later ones reuse the type it found.
        PyObject* item = data::apply_numeric_visitor(data::Array(m_handle.m_wrapper->m_array),
                                                     IteratorElementToPyObjectVisitor{&m_handle, &m_currentIndex});
        m_elementTypeCode = m_handle.m_wrapper->m_array.fetchArrayType();
        return item;
    }
    return data::onTypeCode(*m_elementTypeCode, [&](auto* tag) -> PyObject* {
        using U = std::remove_pointer_t<decltype(tag)>;
        return elementToPyObject<U>(m_handle, m_currentIndex);
    });
}

template <typename Item, typename Read>
Item ArrayIteratorState::step(Read&& read) {
    if (!m_isExhausted && !positionFitsArray()) m_isExhausted = true;
    if (m_isExhausted) return nullptr;
    // Moves to the next position however the step ends.
    struct Advance {
        ArrayIteratorState& state;
        ~Advance() {
            state.m_isExhausted = !advanceIndices(state.m_currentIndex, state.m_handle.m_wrapper->m_shape,
                                                  state.m_handle.m_indexItems);
        }
    } advance{*this};
    return read();
}

PyObject* ArrayIteratorState::next() {
    return step<PyObject*>([&] { return m_yieldsSubarrays ? makeView() : readScalar(); });
}

PyObject* makeArrayIterator(PyObject* arrayObject) {
    const MDArrayHandle& handle = requireHandle(arrayObject);
    // A view made before its array was reshaped refuses; a walk under way
    // when the array is reshaped ends instead (ArrayIteratorState::next).
    checkViewFitsShape(handle);
    PyRef iterator(VXPyIter_Type.tp_alloc(&VXPyIter_Type, 0));
    if (!iterator) raise(PyExc_RuntimeError, "unable to initialize C object.");
    reinterpret_cast<ArrayIteratorObject*>(iterator.get())->m_state = new ArrayIteratorState(handle);
    return iterator.release();
}

PyObject* arrayIter(PyObject* self) {
    return guarded<PyObject*>(nullptr, [&] { return makeArrayIterator(self); });
}

namespace {

PyObject* iterSelf(PyObject* self) {
    Py_INCREF(self);
    return self;
}

// Null without an error ends the iteration.
PyObject* iterNext(PyObject* self) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        ArrayIteratorState* state = reinterpret_cast<ArrayIteratorObject*>(self)->m_state;
        if (state == nullptr) raise(PyExc_RuntimeError, "object not initialized.");
        return state->next();
    });
}

void iterDealloc(PyObject* self) {
    auto* object = reinterpret_cast<ArrayIteratorObject*>(self);
    delete object->m_state;
    object->m_state = nullptr;
    PyObject_Free(self);
}

// Filled field by field: the layout of the type record differs between
// interpreter releases.
PyTypeObject makeIteratorType() {
    PyTypeObject t{};
    t.ob_base.ob_base.ob_refcnt = 1;
    t.tp_name = "VXPyIter";
    t.tp_doc = "Internal iterator object";
    t.tp_basicsize = sizeof(ArrayIteratorObject);
    t.tp_itemsize = 0;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_dealloc = iterDealloc;
    t.tp_iter = iterSelf;
    t.tp_iternext = iterNext;
    return t;
}

}  // namespace

PyTypeObject VXPyIter_Type = makeIteratorType();

}  // namespace vexlar::python
