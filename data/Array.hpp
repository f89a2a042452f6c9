// The value classes that hold runtime arrays: Array (untyped), TypedArray<T>
// for each of the 22 element types, and CharArray.
//
// A value holds shared ownership of one runtime array; copies share it and
// the last one to go destroys it through entry 50. Writes through begin()
// and elementRef() first apply copy-on-write: the runtime is told whether
// this value is the only holder and may answer with a new, unshared array,
// which then this value alone holds.
//
// The ownership record of a runtime array also tells whether its handle was
// exposed: handed to code outside these values (another extension module),
// which may from then on make further runtime arrays sharing its storage at
// any moment. Every copy of the value sees the mark, and it lasts as long as
// the runtime array. A runtime array that the runtime hands out anew (a
// copy-on-write replacement) has a record of its own, unmarked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "data/ComplexReference.hpp"
#include "data/ElementBuffer.hpp"
#include "data/ElementIterator.hpp"
#include "data/ElementTypes.hpp"
#include "data/EntryPoints.hpp"
#include "data/Exceptions.hpp"

namespace vexlar::data {

class Array {
public:
    // A new empty runtime array (entry 49).
    Array() noexcept;
    // Takes ownership of a runtime array handle; the handle is not tested.
    explicit Array(impl::ArrayImpl* impl) noexcept;

    Array(const Array& other) noexcept = default;
    Array(Array&& other) noexcept = default;
    Array& operator=(const Array& other) noexcept;
    Array& operator=(Array&& other) noexcept;
    virtual ~Array();

    // Length of each dimension, in the runtime's order (entry 51).
    std::vector<std::size_t> fetchDimensions() const noexcept;
    // Number of elements (entry 52).
    std::size_t fetchElementCount() const noexcept;
    // The ArrayTypeCode the runtime reports (entry 53); throws on a failing status.
    int32_t fetchArrayType() const;

    // The runtime array held (null for a moved-from value); stays owned by this value.
    impl::ArrayImpl* getImpl() const noexcept { return m_impl.get(); }
    // Number of values sharing the runtime array (0 for a moved-from value).
    long useCount() const noexcept { return m_impl.use_count(); }

    // Marks the runtime array as exposed (see above); nothing for a
    // moved-from value.
    void markExposed() const noexcept;
    // Whether the runtime array was marked exposed (false for a moved-from value).
    bool isExposed() const noexcept;

protected:
    std::shared_ptr<impl::ArrayImpl> m_impl;
};

namespace detail {

// The deleter of every ownership record of a runtime array: destroys it
// through entry 50 (deleteArrayImpl) and carries the exposure mark.
class ArrayOwnership {
public:
    ArrayOwnership() noexcept = default;
    ArrayOwnership(const ArrayOwnership& other) noexcept : m_exposed(other.m_exposed.load(std::memory_order_relaxed)) {}
    ArrayOwnership& operator=(const ArrayOwnership&) = delete;

    void operator()(impl::ArrayImpl* p) const noexcept { deleteArrayImpl(p); }

    void markExposed() noexcept { m_exposed.store(true, std::memory_order_relaxed); }
    bool isExposed() const noexcept { return m_exposed.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_exposed{false};
};

// A new ownership record of a runtime array handle (not exposed).
std::shared_ptr<impl::ArrayImpl> own_array(impl::ArrayImpl* impl) noexcept;

// Copy-on-write before a write access: asks the runtime (entry 55) whether
// `holder` must be detached, telling it whether this value is its sole holder;
// on a new handle, `holder` takes it and releases the old one. If the new owner
// cannot be allocated, the new handle is destroyed and std::bad_alloc leaves.
void unshare_for_write(std::shared_ptr<impl::ArrayImpl>& holder, UnshareArrayFn unshare);

// The narrowing check: asks the runtime (entry 59) whether `array`, of the
// code fetchArrayType reports, may be used as a typed array of `target`.
// Failing statuses of entries 53 and 59 throw.
bool is_convertible_to(const Array& array, int32_t target, CheckConvertibleFn check);

// Throws ArrayExceptionOf<9> "Can't convert the Array to this TypedArray".
[[noreturn]] void throw_not_convertible();

// Hands a runtime element block out of `holder` (entry 60), telling the runtime
// whether this value is the only holder. An empty `holder` throws ArrayExceptionOf<28>
// without calling the runtime.
void take_buffer(const std::shared_ptr<impl::ArrayImpl>& holder, TakeBufferFn take, void** data,
                 BufferDeleterFn* deleter);

}  // namespace detail

template <typename T>
class TypedArray : public Array {
    static_assert(isValidTypeCode(arrayTypeCodeOf<T>), "not an element type of the runtime");

public:
    using element_type = T;
    using iterator = ElementIterator<T>;
    using const_iterator = ElementIterator<const T>;

    // Takes ownership of a handle of an array of T; no type check.
    explicit TypedArray(impl::ArrayImpl* impl) noexcept : Array(impl) {}
    TypedArray(const TypedArray& other) noexcept = default;
    TypedArray(TypedArray&& other) noexcept = default;

    // Narrowing: takes over `other`'s runtime array and checks its element
    // type. On a refusal ArrayExceptionOf<9> "Can't convert the Array to this
    // TypedArray" leaves; on any failure the runtime array is back in `other`.
    TypedArray(Array&& other) : TypedArray(std::move(other), arrayTypeCodeOf<T>) {}
    // Narrowing: shares `other`'s runtime array and checks its element type;
    // `other` is unchanged in every outcome of the check.
    TypedArray(const Array& other) : TypedArray(other, arrayTypeCodeOf<T>) {}

    TypedArray& operator=(const TypedArray& other) noexcept = default;
    TypedArray& operator=(TypedArray&& other) noexcept = default;
    ~TypedArray() override = default;

    // Writable iterator at the first element, after copy-on-write (entry 55,
    // then 114, else 57, writable). Not for char16_t.
    //
    // Declared not to throw: if a first-release entry point (55, 57) is
    // missing, the process ends after one line on stderr naming the entry.
    template <typename U = T, typename = std::enable_if_t<!std::is_same_v<U, char16_t>>>
    iterator begin() noexcept {
        static const auto unshare = resolve_entry_point_or_exit<UnshareArrayFn>(RuntimeEntry::UnshareArray);
        static const auto beginV2 = lookup_optional_entry<IteratorBeginEndFn>(RuntimeEntry::IteratorBeginV2);
        detail::unshare_for_write(m_impl, unshare);
        if (beginV2 != nullptr) {
            return iterator(beginV2(m_impl.get(), true));
        }
        static const auto beginV1 = resolve_entry_point_or_exit<IteratorBeginEndFn>(RuntimeEntry::IteratorBegin);
        return iterator(beginV1(m_impl.get(), true));
    }

    // Read-only iterator at the first element (114, else 57); never unshares.
    // Declared not to throw: a missing entry 57 ends the process (see begin()).
    const_iterator begin() const noexcept {
        static const auto beginV2 = lookup_optional_entry<IteratorBeginEndFn>(RuntimeEntry::IteratorBeginV2);
        if (beginV2 != nullptr) {
            return const_iterator(beginV2(m_impl.get(), false));
        }
        static const auto beginV1 = resolve_entry_point_or_exit<IteratorBeginEndFn>(RuntimeEntry::IteratorBegin);
        return const_iterator(beginV1(m_impl.get(), false));
    }

    // Read-only iterator one past the last element (115, else 58).
    // Declared not to throw: a missing entry 58 ends the process (see begin()).
    const_iterator end() const noexcept {
        static const auto endV2 = lookup_optional_entry<IteratorBeginEndFn>(RuntimeEntry::IteratorEndV2);
        if (endV2 != nullptr) {
            return const_iterator(endV2(m_impl.get(), false));
        }
        static const auto endV1 = resolve_entry_point_or_exit<IteratorBeginEndFn>(RuntimeEntry::IteratorEnd);
        return const_iterator(endV1(m_impl.get(), false));
    }

    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    // Reference to the complex element at `index` (column-major position),
    // after copy-on-write (entry 55, then 56).
    template <typename U = T, typename = std::enable_if_t<isComplex<U>>>
    ComplexElementRef<T> elementRef(std::size_t index) {
        static const auto unshare = resolve_entry_point<UnshareArrayFn>(RuntimeEntry::UnshareArray);
        detail::unshare_for_write(m_impl, unshare);
        static const auto elementReference =
            resolve_entry_point<ElementReferenceFn>(RuntimeEntry::ElementReference);
        detail::ReferenceImpl* ref = nullptr;
        throw_for_status(elementReference(m_impl.get(), index, &ref));
        return ComplexElementRef<T>(ref);
    }

    // The array's elements as a block owned by the result, in column-major
    // order (entry 60). The runtime is told whether this value is the only
    // holder; with other holders the block is a copy. On a value that holds
    // no runtime array, throws ArrayExceptionOf<28> and calls nothing.
    ElementBuffer<T> releaseBuffer() {
        static const auto take = resolve_entry_point<TakeBufferFn>(RuntimeEntry::TakeBuffer);
        void* data = nullptr;
        BufferDeleterFn deleter = nullptr;
        detail::take_buffer(m_impl, take, &data, &deleter);
        return ElementBuffer<T>(deleter, static_cast<T*>(data));
    }

protected:
    // The runtime array goes back to `other` on every failure of the check
    // (a refusal, a missing entry 53 or 59, a failing status), so a caller
    // that handed its array over still holds it when this throws.
    TypedArray(Array&& other, int32_t target) : Array(std::move(other)) {
        bool convertible = false;
        try {
            static const auto check = resolve_entry_point<CheckConvertibleFn>(RuntimeEntry::CheckConvertible);
            convertible = detail::is_convertible_to(*this, target, check);
        } catch (...) {
            other = std::move(static_cast<Array&>(*this));
            throw;
        }
        if (!convertible) {
            other = std::move(static_cast<Array&>(*this));
            detail::throw_not_convertible();
        }
    }

    TypedArray(const Array& other, int32_t target) : Array(other) {
        static const auto check = resolve_entry_point<CheckConvertibleFn>(RuntimeEntry::CheckConvertible);
        if (!detail::is_convertible_to(*this, target, check)) {
            detail::throw_not_convertible();
        }
    }
};

// The typed array of char16_t elements (code 1).
class CharArray : public TypedArray<char16_t> {
public:
    CharArray(Array&& other) : TypedArray<char16_t>(std::move(other), arrayTypeCodeOf<char16_t>) {}
    CharArray(const Array& other) : TypedArray<char16_t>(other, arrayTypeCodeOf<char16_t>) {}
    CharArray(const CharArray& other) noexcept = default;
    CharArray(CharArray&& other) noexcept = default;
    CharArray& operator=(const CharArray& other) noexcept = default;
    CharArray& operator=(CharArray&& other) noexcept = default;
    ~CharArray() override = default;
};

}  // namespace vexlar::data
