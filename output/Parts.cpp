#include "output/Parts.hpp"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "conversion/PyErrors.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "data/ElementTypes.hpp"
#include "data/NumericVisitor.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {

namespace {

// Copies an element range into a plain buffer in iteration order; returns
// the position after the last value written. A logical element is read as
// the truth of its byte.
template <typename T, typename Iterator>
T* copyElementsToBuffer(Iterator first, Iterator last, T* destination) {
    for (; first != last; ++first) {
        if constexpr (std::is_same_v<T, bool>) {
            *destination++ = loadElement<bool>(reinterpret_cast<const char*>(&*first));
        } else {
            *destination++ = *first;
        }
    }
    return destination;
}

[[noreturn]] void throwInvalidPart(const char* kind, int32_t part) {
    throw std::runtime_error(std::string("Invalid enum for ") + kind + " array: " + std::to_string(part) + "\n");
}

}  // namespace

template <typename U>
data::Array ComplexPartVisitor::operator()(data::TypedArray<U>&& array) const {
    using V = data::ComponentType<U>;
    const std::size_t n = array.fetchElementCount();
    data::ElementBuffer<V> buffer = m_factory->template makeBuffer<V>(n);
    V* out = buffer.data();
    if (n != 0 && out == nullptr) throw std::bad_alloc();

    const data::TypedArray<U>& source = array;
    const auto last = source.end();
    if constexpr (data::isComplex<U>) {
        if (m_part == static_cast<int32_t>(ArrayPart::Real)) {
            for (auto it = source.begin(); it != last; ++it) *out++ = (*it).real();
        } else if (m_part == static_cast<int32_t>(ArrayPart::Imaginary)) {
            for (auto it = source.begin(); it != last; ++it) *out++ = (*it).imag();
        } else {
            throwInvalidPart("complex", m_part);
        }
    } else {
        if (m_part != static_cast<int32_t>(ArrayPart::Data)) throwInvalidPart("noncomplex", m_part);
        copyElementsToBuffer<V>(source.begin(), last, out);
    }
    return m_factory->template makeArrayFromBuffer<V>(std::vector<std::size_t>{1, n}, std::move(buffer),
                                                      data::BufferLayout::ColumnMajor);
}

#define VEXLAR_INSTANTIATE_PART(T, Code) \
    template data::Array ComplexPartVisitor::operator()(data::TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PART)
#undef VEXLAR_INSTANTIATE_PART

data::Array getPart(const MDArrayWrapper& wrapper, data::ArrayFactory& factory, ArrayPart part) {
    // The record's copy of the shape is not read by its operations.
    const ComplexPartVisitor visitor{nullptr, &factory, static_cast<int32_t>(part)};
    return data::apply_numeric_visitor(wrapper.m_array, visitor);
}

data::Array complexPart(const MDArrayHandle& handle, bool real) {
    data::ArrayFactory factory;
    if (!handle.m_isComplex) raise(PyExc_ValueError, "real() and imag() can be called only on a complex array.");
    return getPart(*handle.m_wrapper, factory, real ? ArrayPart::Real : ArrayPart::Imaginary);
}

data::Array noncomplexPart(const MDArrayHandle& handle) {
    data::ArrayFactory factory;
    if (handle.m_isComplex) raise(PyExc_ValueError, "noncomplex() must not be called on a complex array.");
    return getPart(*handle.m_wrapper, factory, ArrayPart::Data);
}

namespace {

// The common steps of the part objects: allocate the result first, then take
// the part, then give the result a handle over it fixed at index 0. A part
// holds the whole array whatever the object's index items, but a view that
// no longer fits its array's shape (left behind by a reshape) refuses, as it
// does everywhere else.
template <typename TakePart>
PyObject* makePart(PyObject* self, TakePart&& takePart) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        const MDArrayHandle& handle = requireHandle(self);
        checkViewFitsShape(handle);
        const SupportedArrayEnum e = handle.m_supportedArrayEnum;
        PyRef result = allocateArrayObject(e);
        data::Array part = takePart(handle);
        auto partHandle = std::make_unique<MDArrayHandle>(std::move(part), e, false, true);
        addIntegerIndex(*partHandle, IntegerIndex(0));
        return attachHandle(std::move(result), std::move(partHandle));
    });
}

}  // namespace

PyObject* makePartObject(PyObject* self, bool real) {
    return makePart(self, [real](const MDArrayHandle& handle) { return complexPart(handle, real); });
}

PyObject* makeNoncomplexObject(PyObject* self) {
    return makePart(self, [](const MDArrayHandle& handle) { return noncomplexPart(handle); });
}

PyObject* arrayReal(PyObject* self, PyObject*) { return makePartObject(self, true); }
PyObject* arrayImag(PyObject* self, PyObject*) { return makePartObject(self, false); }
PyObject* arrayNoncomplex(PyObject* self, PyObject*) { return makeNoncomplexObject(self); }
PyObject* arrayGetReal(PyObject* self, void*) { return makePartObject(self, true); }
PyObject* arrayGetImag(PyObject* self, void*) { return makePartObject(self, false); }
PyObject* arrayGetData(PyObject* self, void*) { return makeNoncomplexObject(self); }

}  // namespace vexlar::python
