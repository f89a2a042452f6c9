// The numbered entry points of the array runtime and their function-pointer
// types: the runtime library's interface, with its element type codes
// (runtime/ElementTypeCodes.hpp). The runtime client (data/) calls through
// these types and the stand-in runtime (runtime/) is checked against them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlar::data {

namespace impl {
class ArrayImpl;
class ArrayFactoryImpl;
}  // namespace impl

namespace detail {
class IteratorImpl;
class ReferenceImpl;
}  // namespace detail

enum class RuntimeEntry : int {
    NewArray = 1,
    NewScalar = 3,
    AdoptBuffer = 11,
    NewBuffer = 13,
    NewFactory = 14,
    DestroyFactory = 15,
    DestroyReference = 23,
    NewEmptyArray = 49,
    DestroyArray = 50,
    QueryDims = 51,
    QueryElementCount = 52,
    QueryType = 53,
    UnshareArray = 55,
    ElementReference = 56,
    IteratorBegin = 57,
    IteratorEnd = 58,
    CheckConvertible = 59,
    TakeBuffer = 60,
    IteratorClone = 63,
    DestroyIterator = 64,
    IteratorElementPtr = 71,
    IteratorReference = 72,
    ReferenceElementPtr = 94,
    SetComplexValue = 96,
    AdoptBufferWithLayout = 110,
    IteratorComplexElementPtr = 113,
    IteratorBeginV2 = 114,
    IteratorEndV2 = 115,
};

// Free function of an element block handed out by the runtime.
using BufferDeleterFn = void (*)(void*);

using NewArrayFn = int (*)(impl::ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
                           std::size_t numDims, impl::ArrayImpl** out);
using NewScalarFn = int (*)(impl::ArrayFactoryImpl* factory, int32_t type, const void* value,
                            impl::ArrayImpl** out);
using AdoptBufferFn = int (*)(impl::ArrayFactoryImpl* factory, int32_t type, const std::size_t* dims,
                              std::size_t numDims, void* data, BufferDeleterFn deleter,
                              impl::ArrayImpl** out);
using NewBufferFn = int (*)(impl::ArrayFactoryImpl* factory, void** data, BufferDeleterFn* deleter,
                            int32_t type, std::size_t count);
using NewFactoryFn = int (*)(impl::ArrayFactoryImpl** out);
using DestroyFactoryFn = void (*)(impl::ArrayFactoryImpl* factory);
using DestroyReferenceFn = void (*)(detail::ReferenceImpl* ref);
using NewEmptyArrayFn = impl::ArrayImpl* (*)();
using DestroyArrayFn = void (*)(impl::ArrayImpl* array);
using QueryDimsFn = void (*)(impl::ArrayImpl* array, std::size_t* numDims, const std::size_t** dims);
using QueryElementCountFn = std::size_t (*)(impl::ArrayImpl* array);
using QueryTypeFn = int (*)(impl::ArrayImpl* array, int32_t* type);
using UnshareArrayFn = bool (*)(impl::ArrayImpl* array, bool soleHolder, impl::ArrayImpl** out);
using ElementReferenceFn = int (*)(impl::ArrayImpl* array, std::size_t linearIndex,
                                   detail::ReferenceImpl** out);
// Entries 57, 58, 114 and 115 share one type.
using IteratorBeginEndFn = detail::IteratorImpl* (*)(impl::ArrayImpl* array, bool writable);
using CheckConvertibleFn = int (*)(int32_t targetType, int32_t actualType, bool* ok);
using TakeBufferFn = int (*)(impl::ArrayImpl* array, bool soleHolder, void** data,
                             BufferDeleterFn* deleter);
using IteratorCloneFn = detail::IteratorImpl* (*)(detail::IteratorImpl* it);
using DestroyIteratorFn = void (*)(detail::IteratorImpl* it);
using IteratorElementPtrFn = void (*)(detail::IteratorImpl* it, void** element);
using IteratorReferenceFn = void (*)(detail::IteratorImpl* it, detail::ReferenceImpl** out);
using ReferenceElementPtrFn = int (*)(detail::ReferenceImpl* ref, void** element, std::size_t* word);
using SetComplexValueFn = int (*)(detail::ReferenceImpl* ref, int32_t type, const void* real,
                                  const void* imag);
using AdoptBufferWithLayoutFn = int (*)(impl::ArrayFactoryImpl* factory, int32_t type,
                                        const std::size_t* dims, std::size_t numDims, void* data,
                                        BufferDeleterFn deleter, impl::ArrayImpl** out,
                                        int32_t layout);
using IteratorComplexElementPtrFn = void (*)(detail::IteratorImpl* it, void** element);

}  // namespace vexlar::data

// The runtime's one export: the entry point of a number, or null when the
// runtime in the process lacks it.
extern "C" __attribute__((visibility("default"))) void* get_function_ptr(int entry);
