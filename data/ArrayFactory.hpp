// The client-side factory: element buffers allocated by the runtime, typed
// arrays made from them without copying, arrays of given dimensions and
// scalars.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "data/Array.hpp"
#include "data/ElementBuffer.hpp"
#include "data/ElementTypes.hpp"
#include "data/EntryPoints.hpp"
#include "data/Exceptions.hpp"

namespace vexlar::data {

// Element order of a block handed to the factory.
enum class BufferLayout : int32_t {
    ColumnMajor = 0,  // first index varies fastest (the storage order of every array)
    RowMajor = 1,     // last index varies fastest
};

class ArrayFactory {
public:
    // A new runtime factory (entry 14); a failing status throws and nothing is held.
    ArrayFactory();

    // A runtime block for `count` elements of T (entry 13). Its content is not set.
    template <typename T>
    ElementBuffer<T> makeBuffer(std::size_t count) const {
        static const auto newBuffer = resolve_entry_point<NewBufferFn>(RuntimeEntry::NewBuffer);
        void* data = nullptr;
        BufferDeleterFn deleter = nullptr;
        throw_for_status(newBuffer(m_impl.get(), &data, &deleter, arrayTypeCodeOf<T>, count));
        return ElementBuffer<T>(deleter, static_cast<T*>(data));
    }

    // A typed array that takes the buffer's block over (entry 110, else 11 for
    // column-major). The block holds the product of `dims` elements in the
    // order `layout` names. From the runtime call on the block is the
    // runtime's, whatever the status; before it (a missing entry, row-major
    // without entry 110) the buffer frees it when it is dropped.
    template <typename T>
    TypedArray<T> makeArrayFromBuffer(std::vector<std::size_t> dims, ElementBuffer<T> buffer,
                                      BufferLayout layout = BufferLayout::ColumnMajor) const {
        return makeArrayFromBuffer<T>(dims.data(), dims.size(), std::move(buffer), layout);
    }

    // The same with the dimension lengths at `dims` (numDims of them), which
    // are only read during the call.
    template <typename T>
    TypedArray<T> makeArrayFromBuffer(const std::size_t* dims, std::size_t numDims, ElementBuffer<T> buffer,
                                      BufferLayout layout = BufferLayout::ColumnMajor) const {
        static const auto adoptWithLayout =
            lookup_optional_entry<AdoptBufferWithLayoutFn>(RuntimeEntry::AdoptBufferWithLayout);
        impl::ArrayImpl* out = nullptr;
        if (adoptWithLayout != nullptr) {
            const BufferDeleterFn deleter = buffer.deleter();
            void* data = buffer.release();
            throw_for_status(adoptWithLayout(m_impl.get(), arrayTypeCodeOf<T>, dims, numDims, data, deleter, &out,
                                             static_cast<int32_t>(layout)));
        } else {
            if (layout == BufferLayout::RowMajor) {
                throw_row_major_unsupported();
            }
            static const auto adopt = resolve_entry_point<AdoptBufferFn>(RuntimeEntry::AdoptBuffer);
            const BufferDeleterFn deleter = buffer.deleter();
            void* data = buffer.release();
            throw_for_status(adopt(m_impl.get(), arrayTypeCodeOf<T>, dims, numDims, data, deleter, &out));
        }
        return TypedArray<T>(out);
    }

    // A new array of complex T with the given dimensions (entry 1); its
    // element values are the runtime's.
    template <typename T>
    TypedArray<T> makeArrayWithDims(std::vector<std::size_t> dims) const {
        static_assert(isComplex<T>, "makeArrayWithDims is for the complex element types");
        static const auto newArray = resolve_entry_point<NewArrayFn>(RuntimeEntry::NewArray);
        impl::ArrayImpl* out = nullptr;
        throw_for_status(newArray(m_impl.get(), arrayTypeCodeOf<T>, dims.data(), dims.size(), &out));
        return TypedArray<T>(out);
    }

    // A 1-by-1 array holding `value`: entry 3 for real and logical T; for
    // complex T a new 1-by-1 array whose element is set through an element
    // reference.
    template <typename T>
    TypedArray<T> makeScalar(const T& value) const {
        static_assert(!std::is_same_v<T, char16_t>, "there are no char16 scalars");
        if constexpr (isComplex<T>) {
            TypedArray<T> array = makeArrayWithDims<T>({1, 1});
            array.elementRef(0) = value;
            return array;
        } else {
            static const auto newScalar = resolve_entry_point<NewScalarFn>(RuntimeEntry::NewScalar);
            impl::ArrayImpl* out = nullptr;
            throw_for_status(newScalar(m_impl.get(), arrayTypeCodeOf<T>, &value, &out));
            return TypedArray<T>(out);
        }
    }

private:
    [[noreturn]] static void throw_row_major_unsupported();

    std::shared_ptr<impl::ArrayFactoryImpl> m_impl;
};

}  // namespace vexlar::data
