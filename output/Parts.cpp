#include "output/Parts.hpp"

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "data/ElementTypes.hpp"
#include "data/NumericVisitor.hpp"
#include "data/VisitorRecords.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/MDArrayHandle.hpp"
#include "module/MDArrayWrapper.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::data {

// Copies an element range into a plain buffer in iteration order; returns the
// position after the last value written.
template <typename T, typename Iterator>
T* copyElementsToBuffer(Iterator first, Iterator last, T* destination) {
    for (; first != last; ++first) *destination++ = *first;
    return destination;
}

template <typename U>
Array ComplexPartVisitor::operator()(TypedArray<U>&& array) const {
    using V = ComponentType<U>;
    const std::size_t n = array.fetchElementCount();
    ElementBuffer<V> buffer = m_factory->template makeBuffer<V>(n);
    V* out = buffer.data();
    if (n != 0 && out == nullptr) throw std::bad_alloc();

    const TypedArray<U>& source = array;
    const auto last = source.end();
    if constexpr (isComplex<U>) {
        if (m_part == static_cast<int32_t>(vexlar::python::ArrayPart::Real)) {
            for (auto it = source.begin(); it != last; ++it) *out++ = (*it).real();
        } else if (m_part == static_cast<int32_t>(vexlar::python::ArrayPart::Imaginary)) {
            for (auto it = source.begin(); it != last; ++it) *out++ = (*it).imag();
        } else {
            throw std::invalid_argument("a complex array has no noncomplex part.");
        }
    } else {
        if (m_part != static_cast<int32_t>(vexlar::python::ArrayPart::Data)) {
            throw std::invalid_argument("a noncomplex array has no real or imaginary part.");
        }
        copyElementsToBuffer<V>(source.begin(), last, out);
    }
    return m_factory->template makeArrayFromBuffer<V>(std::vector<std::size_t>{1, n}, std::move(buffer),
                                                      BufferLayout::ColumnMajor);
}

#define VEXLAR_INSTANTIATE_PART(T, Code) template Array ComplexPartVisitor::operator()(TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PART)
#undef VEXLAR_INSTANTIATE_PART

}  // namespace vexlar::data

namespace vexlar::python {

data::Array getPart(const MDArrayWrapper& wrapper, data::ArrayFactory& factory, ArrayPart part) {
    // The record's copy of the shape is not read by its operations.
    const data::ComplexPartVisitor visitor{nullptr, &factory, static_cast<int32_t>(part)};
    return data::apply_numeric_visitor(wrapper.m_array, visitor);
}

std::optional<data::Array> complexPart(MDArrayHandle& handle, bool real) {
    data::ArrayFactory factory;
    if (!handle.m_isComplex) {
        PyErr_SetString(PyExc_ValueError, "real() and imag() can be called only on a complex array.");
        return std::nullopt;
    }
    return getPart(*handle.m_wrapper, factory, real ? ArrayPart::Real : ArrayPart::Imaginary);
}

std::optional<data::Array> noncomplexPart(MDArrayHandle& handle) {
    data::ArrayFactory factory;
    if (handle.m_isComplex) {
        PyErr_SetString(PyExc_ValueError, "noncomplex() must not be called on a complex array.");
        return std::nullopt;
    }
    return getPart(*handle.m_wrapper, factory, ArrayPart::Data);
}

namespace {

// The common steps of the part objects: allocate the result first, then take
// the part, then give the result a handle over it fixed at index 0.
template <typename TakePart>
PyObject* makePart(PyObject* self, TakePart&& takePart) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        const SupportedArrayEnum e = handle.m_supportedArrayEnum;
        PyRef result = allocateArrayObject(e);
        std::optional<data::Array> part = takePart(handle);
        if (!part) return nullptr;  // the part's error stands; the object goes with `result`
        auto partHandle = std::make_unique<MDArrayHandle>(std::move(*part), e, false, true);
        partHandle->addIntegerIndex(IntegerIndex(0));
        return attachHandle(std::move(result), std::move(partHandle));
    });
}

}  // namespace

PyObject* makePartObject(PyObject* self, bool real) {
    return makePart(self, [real](MDArrayHandle& handle) { return complexPart(handle, real); });
}

PyObject* makeNoncomplexObject(PyObject* self) {
    return makePart(self, [](MDArrayHandle& handle) { return noncomplexPart(handle); });
}

PyObject* arrayReal(PyObject* self, PyObject*) { return makePartObject(self, true); }
PyObject* arrayImag(PyObject* self, PyObject*) { return makePartObject(self, false); }
PyObject* arrayNoncomplex(PyObject* self, PyObject*) { return makeNoncomplexObject(self); }
PyObject* arrayGetReal(PyObject* self, void*) { return makePartObject(self, true); }
PyObject* arrayGetImag(PyObject* self, void*) { return makePartObject(self, false); }
PyObject* arrayGetData(PyObject* self, void*) { return makeNoncomplexObject(self); }

}  // namespace vexlar::python
