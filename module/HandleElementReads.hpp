// The element reads of MDArrayHandle: one element of the wrapper's element
// copy at a full index, as a Python object or as a checked value. They make
// no runtime call.
#pragma once

#include <Python.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "conversion/CheckedConversion.hpp"
#include "conversion/ElementToPyObject.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::python {

namespace detail {
// The element of type T stored at `address`. A logical byte (or part) is
// true when it is nonzero, whatever other value it holds.
template <typename T>
T loadElement(const char* address) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char byte;
        std::memcpy(&byte, address, 1);
        return byte != 0;
    } else if constexpr (std::is_same_v<T, std::complex<bool>>) {
        unsigned char bytes[2];
        std::memcpy(bytes, address, 2);
        return {bytes[0] != 0, bytes[1] != 0};
    } else {
        T value;
        std::memcpy(static_cast<void*>(&value), address, sizeof(T));
        return value;
    }
}
}  // namespace detail

template <typename T>
PyObject* MDArrayHandle::elementToPyObject(const std::vector<int64_t>& index) const {
    const char* address = elementAddress(index);
    if (address == nullptr) return nullptr;
    return valueToPyObject<T>(detail::loadElement<T>(address));
}

template <typename T>
CheckedValue<T> MDArrayHandle::readElement(const std::vector<int64_t>& index) const {
    const char* address = elementAddress(index);
    if (address == nullptr) return {T{}, false};
    return {detail::loadElement<T>(address), true};
}

template <typename T>
PyObject* MDArrayHandle::itemToPyObject(int64_t lastIndex) const {
    bool ok = false;
    const std::vector<int64_t> index = fullIndexWith(lastIndex, ok);
    if (!ok) return nullptr;
    return elementToPyObject<T>(index);
}

}  // namespace vexlar::python
