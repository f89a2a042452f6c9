// A reference to one complex element of a runtime array, through which the
// runtime stores a complex value (real and imaginary parts passed apart).
#pragma once

#include <complex>
#include <memory>
#include <utility>

#include "data/ElementTypes.hpp"
#include "data/EntryPoints.hpp"

namespace vexlar::data {

// Stores `value` into the element under `ref` through entry 96, the parts
// passed by address as values of the component type.
template <typename C>
void set_complex_element(detail::ReferenceImpl* ref, C value, ArrayTypeCode type) {
    static_assert(isComplex<C>, "set_complex_element needs a complex element type");
    using Part = ComponentType<C>;
    static const auto setComplex = resolve_entry_point<SetComplexValueFn>(RuntimeEntry::SetComplexValue);
    const Part real = value.real();
    const Part imag = value.imag();
    throw_for_status(setComplex(ref, static_cast<int32_t>(type), &real, &imag));
}

template <typename C>
class ComplexElementRef;

template <typename U>
class ComplexElementRef<std::complex<U>> {
public:
    using element_type = std::complex<U>;

    // Takes the reference handle into a new owner (destroyed through entry 23).
    explicit ComplexElementRef(detail::ReferenceImpl* impl) : m_impl(impl, deleteReferenceImpl) {}

    ComplexElementRef(const ComplexElementRef&) = default;
    ComplexElementRef(ComplexElementRef&&) noexcept = default;
    ~ComplexElementRef() = default;

    // Stores a value into the referenced element.
    ComplexElementRef& operator=(const element_type& value) {
        set_complex_element<element_type>(m_impl.get(), value, ElementTraits<element_type>::code);
        return *this;
    }

private:
    std::shared_ptr<detail::ReferenceImpl> m_impl;
};

}  // namespace vexlar::data
