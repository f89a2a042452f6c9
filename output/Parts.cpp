#include "output/Parts.hpp"

#include <cstring>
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

[[noreturn]] void throwInvalidPart(const char* kind, int32_t part) {
    throw std::runtime_error(std::string("Invalid enum for ") + kind + " array: " + std::to_string(part) + "\n");
}

}  // namespace

template <typename U>
data::Array ComplexPartVisitor::operator()(data::TypedArray<U>&&) const {
    using V = data::ComponentType<U>;
    const MDArrayWrapper& w = *m_wrapper;
    if (w.m_buf == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
    if (w.m_elemSizeInBytes != static_cast<int64_t>(sizeof(U))) raise(PyExc_RuntimeError, "type does not match.");
    const std::size_t n = static_cast<std::size_t>(w.m_numElems);
    data::ElementBuffer<V> buffer = m_factory->template makeBuffer<V>(n);
    V* out = buffer.data();
    if (n != 0 && out == nullptr) throw std::bad_alloc();

    // Element j starts at byte j * sizeof(U); a complex element is its real
    // part followed by its imaginary part.
    const char* in = w.m_buf;
    if constexpr (data::isComplex<U>) {
        if (m_part == static_cast<int32_t>(ArrayPart::Imaginary)) {
            in += sizeof(V);
        } else if (m_part != static_cast<int32_t>(ArrayPart::Real)) {
            throwInvalidPart("complex", m_part);
        }
        for (std::size_t j = 0; j < n; ++j) out[j] = loadElement<V>(in + j * sizeof(U));
    } else {
        if (m_part != static_cast<int32_t>(ArrayPart::Data)) throwInvalidPart("noncomplex", m_part);
        if constexpr (std::is_same_v<U, bool>) {
            // A logical element is read as the truth of its byte.
            for (std::size_t j = 0; j < n; ++j) out[j] = loadElement<bool>(in + j);
        } else if (n != 0) {
            std::memcpy(static_cast<void*>(out), in, n * sizeof(U));
        }
    }
    return m_factory->template makeArrayFromBuffer<V>(std::vector<std::size_t>{1, n}, std::move(buffer),
                                                      data::BufferLayout::ColumnMajor);
}

#define VEXLAR_INSTANTIATE_PART(T, Code) \
    template data::Array ComplexPartVisitor::operator()(data::TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PART)
#undef VEXLAR_INSTANTIATE_PART

data::Array getPart(const MDArrayWrapper& wrapper, data::ArrayFactory& factory, ArrayPart part) {
    // The dispatch over the runtime array selects the element type; the
    // values come from the element copy.
    const ComplexPartVisitor visitor{&wrapper, &factory, static_cast<int32_t>(part)};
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
