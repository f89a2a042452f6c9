#include "output/Reshape.hpp"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "construction/SizeText.hpp"
#include "data/ArrayFactory.hpp"
#include "data/ElementTypes.hpp"
#include "data/NumericVisitor.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/ModuleState.hpp"
#include "output/OutputEntries.hpp"

namespace vexlar::python {
namespace {

// The same elements under new dimensions, without an element copy.
struct ReshapeVisitor {
    using ResultType = data::Array;
    const std::vector<std::size_t>* m_newDims;
    data::ArrayFactory* m_factory;
    int32_t m_memoryLayout;  // a BufferLayout

    template <typename U>
    data::Array operator()(data::TypedArray<U>&& array) const;
};

// Thrown (with the original exception nested) once the element block has left
// the runtime array handed to the reshape operation: from then on the runtime
// no longer holds the elements, and the wrapper must rebuild its array from
// its element copy.
struct ReshapeElementsLost : std::exception {
    explicit ReshapeElementsLost(int32_t typeCode) noexcept : m_typeCode(typeCode) {}
    const char* what() const noexcept override { return "reshape lost the runtime array's elements"; }
    int32_t m_typeCode;
};

template <typename U>
data::Array ReshapeVisitor::operator()(data::TypedArray<U>&& array) const {
    std::vector<std::size_t> dims = *m_newDims;
    // The typed array was moved out of the wrapper, so it is normally the only
    // holder and the runtime hands its block over instead of copying it.
    data::ElementBuffer<U> block = array.releaseBuffer();
    try {
        return m_factory->template makeArrayFromBuffer<U>(std::move(dims), std::move(block),
                                                          static_cast<data::BufferLayout>(m_memoryLayout));
    } catch (...) {
        std::throw_with_nested(ReshapeElementsLost(data::arrayTypeCodeOf<U>));
    }
}

constexpr const char* kBadDimsMessage = "reshape() must be passed a nonempty sequence of nonnegative integers.";

[[noreturn]] void raiseBadDims() { raise(PyExc_ValueError, kBadDimsMessage); }

// A new runtime array of element type T with the given dimensions holding a
// copy of `bytes` bytes of `elements`.
template <typename T>
data::Array arrayFromElementCopy(const char* elements, std::size_t count, std::size_t bytes,
                                 const std::vector<std::size_t>& dims) {
    data::ArrayFactory factory;
    data::ElementBuffer<T> buffer = factory.makeBuffer<T>(count);
    if (bytes != 0) {
        if (buffer.data() == nullptr || elements == nullptr) throw std::bad_alloc();
        adviseLargeBlock(buffer.data(), bytes);
        std::memcpy(static_cast<void*>(buffer.data()), elements, bytes);
    }
    return factory.makeArrayFromBuffer<T>(dims, std::move(buffer), data::BufferLayout::ColumnMajor);
}

// Gives the wrapper a runtime array again, made from its element copy under
// its current (old) dimensions.
void restoreArrayFromElementCopy(MDArrayWrapper& wrapper, int32_t typeCode) {
    const std::vector<std::size_t> dims(wrapper.m_shape.begin(), wrapper.m_shape.end());
    const auto count = static_cast<std::size_t>(wrapper.m_numElems);
    const auto bytes = static_cast<std::size_t>(wrapper.m_bufferSizeInBytes);
    data::onTypeCode(typeCode, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        wrapper.m_array = arrayFromElementCopy<T>(wrapper.m_buf, count, bytes, dims);
    });
}

}  // namespace

bool stridesAreRepresentable(const std::vector<std::size_t>& dims, int64_t elemSizeInBytes) noexcept {
    int64_t stride = elemSizeInBytes;
    for (std::size_t i = 0; i + 1 < dims.size(); ++i) {
        if (dims[i] == 0) return true;
        if (dims[i] > static_cast<std::size_t>(std::numeric_limits<int64_t>::max())) return false;
        if (__builtin_mul_overflow(stride, static_cast<int64_t>(dims[i]), &stride)) return false;
    }
    return true;
}

std::vector<std::size_t> parseReshapeDims(PyObject* value) {
    if (value == nullptr || value == Py_None || !PySequence_Check(value)) raiseBadDims();
    const Py_ssize_t n = PySequence_Size(value);
    if (n < 2) {
        PyErr_Clear();  // a length that cannot be taken is reported as a bad sequence
        raiseBadDims();
    }
    std::vector<std::size_t> dims;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item(PySequence_GetItem(value, i));
        if (!item) {
            PyErr_Clear();
            raise(PyExc_RuntimeError,
                  "Item " + std::to_string(i) + " could not be retrieved from the value passed to reshape().");
        }
        if (!PyLong_Check(item.get())) raiseBadDims();
        const long long v = PyLong_AsLongLong(item.get());
        if (v < 0) {  // negative, or too large to convert (-1 with an error set)
            PyErr_Clear();
            raiseBadDims();
        }
        dims.push_back(static_cast<std::size_t>(v));
    }
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

void reshape(MDArrayWrapper& w, const std::vector<std::size_t>& newDims, data::ArrayFactory& factory) {
    assert(w.m_exports == 0 && "the geometry of an exported wrapper must not move");
    // Everything that can be refused is refused before the array is touched.
    std::vector<int64_t> newShape(newDims.begin(), newDims.end());
    uint64_t count = 0;
    if (newDims.size() < 2 || !checkedElementCount(newShape, count) || count != static_cast<uint64_t>(w.m_numElems)) {
        throw std::invalid_argument("reshape() needs dimensions with the array's number of elements.");
    }
    if (!stridesAreRepresentable(newDims, w.m_elemSizeInBytes) || newDims.size() > INT32_MAX) {
        raiseBadDims();
    }
    std::vector<int64_t> newStrides(newShape.size(), 0);
    PyBuffer_FillContiguousStrides(static_cast<int>(newShape.size()), newShape.data(), newStrides.data(),
                                   static_cast<int>(w.m_elemSizeInBytes), 'F');

    const ReshapeVisitor visitor{&newDims, &factory, static_cast<int32_t>(data::BufferLayout::ColumnMajor)};
    // m_array is replaced below (or rebuilt, should the reshape fail).
    dropWriteCache(w);
    data::Array reshaped = [&]() -> data::Array {
        try {
            return data::apply_numeric_visitor(std::move(w.m_array), visitor);
        } catch (const ReshapeElementsLost& lost) {
            // The runtime array that came back holds no elements any more; the
            // element copy still holds all of them, in the same order, under
            // the old dimensions.
            restoreArrayFromElementCopy(w, lost.m_typeCode);
            std::rethrow_if_nested(lost);
            throw;
        }
    }();

    // From here nothing can fail: the new geometry was prepared above.
    w.m_array = std::move(reshaped);
    w.m_nDim = static_cast<int32_t>(newShape.size());
    w.m_shape.swap(newShape);
    w.m_bytewiseStrides.swap(newStrides);
    w.m_order = 'F';
    noteChange(w);

    // The element copy stays: its bytes are those the new array would give
    // (the column-major sequence of the elements did not change). The entry
    // refuses a reshape while the buffer is exported, so no consumer holds
    // the old geometry.
}

PyObject* arrayReshape(PyObject* self, PyObject* args, PyObject* kwds) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        if (handle.m_numberOfIntegerIndicesSoFar >= 1) {
            raise(PyExc_RuntimeError, "reshape() not supported for a partial array.");
        }
        const Py_ssize_t nargs = args == nullptr ? 0 : PyTuple_Size(args);
        if (nargs <= 0) raiseBadDims();
        PyObject* source = args;
        if (nargs == 1) {
            source = PyTuple_GetItem(args, 0);
            if (source == nullptr) {
                PyErr_Clear();
                raiseBadDims();
            }
        }
        const std::vector<std::size_t> dims = parseReshapeDims(source);

        // Read the wrapper only now: fetching the items may have run code that
        // reshaped the array already.
        MDArrayWrapper& wrapper = *handle.m_wrapper;
        const std::vector<int64_t> dimsAsInt(dims.begin(), dims.end());
        uint64_t product = 0;
        if (!checkedElementCount(dimsAsInt, product) || product != static_cast<uint64_t>(wrapper.m_numElems)) {
            const std::string productText = exactProductText(dimsAsInt);
            const std::string message = "number of elements specified by arguments to reshape() (" + productText +
                                        ") does not match current number (" + std::to_string(wrapper.m_numElems) +
                                        ").";
            raise(ShapeError, message);
        }
        if (kwds != nullptr) raise(PyExc_ValueError, "reshape() does not accept keyword arguments.");
        // An export points into the element copy and the shape and stride
        // storage that a reshape replaces.
        if (wrapper.m_exports > 0) {
            raise(PyExc_BufferError, "reshape() not supported while the array's buffer is exported.");
        }
        data::ArrayFactory factory;
        reshape(wrapper, dims, factory);
        Py_INCREF(self);
        return self;
    });
}

}  // namespace vexlar::python
