// Typed element iterators over the storage of a runtime array.
//
// An ElementIterator is made from a runtime iterator handle: the constructor
// asks the runtime for the address of the element under the handle, destroys
// the runtime iterator at once and keeps only the address. From then on
// stepping, comparing, dereferencing and measuring are address arithmetic in
// units of the element type; the runtime keeps an array's elements
// contiguous in column-major order. No operation checks bounds.
//
// Every operation is declared not to throw. A first-release entry point that
// the runtime lacks, or a failing status of entry 94, cannot reach the caller:
// the process then ends after one line on stderr naming the entry
// (resolve_entry_point_or_exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "data/ElementTypes.hpp"
#include "data/EntryPoints.hpp"

namespace vexlar::data {

// Element address under a runtime iterator, for the real numeric types, bool
// and char16_t (entry 71). T may be const-qualified (the read-only form keeps
// its own cached pointer).
template <typename T>
T* iteratorElementPointer(std::shared_ptr<detail::IteratorImpl> it) noexcept {
    static const auto elementPtr =
        resolve_entry_point_or_exit<IteratorElementPtrFn>(RuntimeEntry::IteratorElementPtr);
    void* element = nullptr;
    elementPtr(it.get(), &element);
    return static_cast<T*>(element);
}

// Element address under a runtime iterator for the complex types: entry 113
// when the runtime has it, else an element reference (entry 72) and its
// element address (entry 94). The reference is destroyed before the iterator.
template <typename T>
T* complexIteratorElementPointer(std::shared_ptr<detail::IteratorImpl> it) noexcept {
    static const auto complexElementPtr =
        lookup_optional_entry<IteratorComplexElementPtrFn>(RuntimeEntry::IteratorComplexElementPtr);
    void* element = nullptr;
    if (complexElementPtr != nullptr) {
        complexElementPtr(it.get(), &element);
        return static_cast<T*>(element);
    }
    static const auto iteratorReference =
        resolve_entry_point_or_exit<IteratorReferenceFn>(RuntimeEntry::IteratorReference);
    detail::ReferenceImpl* rawRef = nullptr;
    iteratorReference(it.get(), &rawRef);
    std::shared_ptr<detail::ReferenceImpl> ref(rawRef, deleteReferenceImpl);
    static const auto referenceElementPtr =
        resolve_entry_point_or_exit<ReferenceElementPtrFn>(RuntimeEntry::ReferenceElementPtr);
    std::size_t word = 0;  // second output of entry 94; not read
    const int status = referenceElementPtr(ref.get(), &element, &word);
    if (status != 0) {
        try {
            throw_for_status(status);
        } catch (const std::exception& e) {
            detail::fatal_entry_failure(static_cast<int>(RuntimeEntry::ReferenceElementPtr), e.what());
        }
    }
    return static_cast<T*>(element);
}

template <typename T>
class ElementIterator {
public:
    using value_type = std::remove_const_t<T>;
    using difference_type = std::int64_t;
    using pointer = T*;
    using reference = T&;
    using iterator_category = std::random_access_iterator_tag;

    // Takes over a runtime iterator handle; the runtime iterator is destroyed
    // (entry 64) before the constructor returns.
    explicit ElementIterator(detail::IteratorImpl* impl) noexcept
        : m_impl(), m_current(elementPointer(std::shared_ptr<detail::IteratorImpl>(impl, deleteIteratorImpl))) {}

    ElementIterator(const ElementIterator& other) noexcept : m_impl(), m_current(other.m_current) {
        if (other.m_impl) {
            static const auto clone = resolve_entry_point_or_exit<IteratorCloneFn>(RuntimeEntry::IteratorClone);
            m_impl = std::shared_ptr<detail::IteratorImpl>(clone(other.m_impl.get()), deleteIteratorImpl);
        }
    }

    // The moved-from iterator keeps its position.
    ElementIterator(ElementIterator&& other) noexcept : m_impl(std::move(other.m_impl)), m_current(other.m_current) {}

    ElementIterator& operator=(const ElementIterator& other) noexcept {
        if (this != &other) {
            ElementIterator copy(other);
            m_impl = std::move(copy.m_impl);
            m_current = copy.m_current;
        }
        return *this;
    }

    ElementIterator& operator=(ElementIterator&& other) noexcept {
        if (this != &other) {
            m_impl = std::move(other.m_impl);
            m_current = other.m_current;
        }
        return *this;
    }

    ~ElementIterator() = default;

    bool operator!=(const ElementIterator& other) const noexcept { return m_current != other.m_current; }
    bool operator==(const ElementIterator& other) const noexcept { return m_current == other.m_current; }

    T& operator*() const noexcept { return *m_current; }

    ElementIterator& operator++() noexcept {
        ++m_current;
        return *this;
    }

    ElementIterator operator+(std::int64_t n) const noexcept {
        ElementIterator moved(*this);
        moved.m_current += n;
        return moved;
    }

    std::int64_t operator-(const ElementIterator& other) const noexcept {
        return static_cast<std::int64_t>(m_current - other.m_current);
    }

private:
    static T* elementPointer(std::shared_ptr<detail::IteratorImpl> it) noexcept {
        if constexpr (isComplex<std::remove_const_t<T>>) {
            return complexIteratorElementPointer<T>(std::move(it));
        } else {
            return iteratorElementPointer<T>(std::move(it));
        }
    }

    std::shared_ptr<detail::IteratorImpl> m_impl;
    T* m_current;
};

}  // namespace vexlar::data
