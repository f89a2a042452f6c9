/*
 * Keeps a runtime array together with a malloc'ed copy of its elements and the geometry needed to
 * address that copy. Construction from an array derives the geometry first and then allocates and
 * fills the copy; copying a wrapper takes the geometry over and only refills. Each refill frees
 * the previous block, so pointers into it end there.
 */
#include "module/MDArrayWrapper.hpp"

#include <Python.h>

#include <cstdlib>
#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "data/NumericVisitor.hpp"

namespace vexlar::python {

// computeBytewiseStrides casts int64_t pointers to Py_ssize_t pointers, which needs equal widths.
static_assert(sizeof(Py_ssize_t) == sizeof(int64_t), "shape and strides are handed to the interpreter as Py_ssize_t");

MDArrayWrapper::MDArrayWrapper(data::Array&& array, char order) : m_array(std::move(array)), m_order(order) {
    fillOrRelease();
}

MDArrayWrapper::MDArrayWrapper(const data::Array& array, char order) : m_array(array), m_order(order) {
    fillOrRelease();
}

// m_buf is not in the list, so it starts null from its member initializer and the first free in
// reallocateBuffer does nothing.
MDArrayWrapper::MDArrayWrapper(const MDArrayWrapper& other)
    : m_array(other.m_array),
      m_shape(other.m_shape),
      m_bytewiseStrides(other.m_bytewiseStrides),
      m_order(other.m_order),
      m_isReadOnly(other.m_isReadOnly),
      m_exports(0),
      m_nDim(other.m_nDim),
      m_numElems(other.m_numElems),
      m_bufferSizeInBytes(other.m_bufferSizeInBytes),
      m_elemSizeInBytes(other.m_elemSizeInBytes) {
    // The destructor does not run when a constructor throws, so a block allocated before a failed
    // element copy must be freed here.
    try {
        reallocateBuffer();
    } catch (...) {
        std::free(m_buf);
        throw;
    }
}

MDArrayWrapper::~MDArrayWrapper() { std::free(m_buf); }

// A constructor that throws runs no destructor: the element copy made so far
// is freed here, the members are destroyed by the language.
void MDArrayWrapper::fillOrRelease() {
    try {
        fillFromArray();
    } catch (...) {
        std::free(m_buf);
        m_buf = nullptr;
        throw;
    }
}

// The order matters: strides need the dimension count, shape and element size, the buffer size
// needs element size and count, and the allocation needs the buffer size. A throw partway leaves
// the earlier fields already updated.
void MDArrayWrapper::fillFromArray() {
    const std::vector<std::size_t> dims = m_array.fetchDimensions();
    m_nDim = static_cast<int32_t>(dims.size());
    m_shape.assign(dims.begin(), dims.end());
    computeElemSize();
    computeBytewiseStrides();
    setNumElemsFromArray();
    computeBufferSize();
    reallocateBuffer();
}

void MDArrayWrapper::setNDimFromArray() { m_nDim = static_cast<int32_t>(m_array.fetchDimensions().size()); }

void MDArrayWrapper::setShapeFromArray() {
    const std::vector<std::size_t> dims = m_array.fetchDimensions();
    m_shape.assign(dims.begin(), dims.end());
}

void MDArrayWrapper::setNumElemsFromArray() { m_numElems = static_cast<int64_t>(m_array.fetchElementCount()); }

void MDArrayWrapper::computeElemSize() {
    m_elemSizeInBytes = static_cast<int64_t>(data::apply_numeric_visitor(m_array, data::ElementSizeVisitor{}));
}

// For order 'F' the first dimension varies fastest: shape 3-by-4 with 8-byte elements gives
// strides {8, 24}, while 'C' would give {32, 8}. Without dimensions the strides stay empty.
void MDArrayWrapper::computeBytewiseStrides() {
    std::vector<int64_t> strides(static_cast<std::size_t>(m_nDim), 0);
    if (m_nDim > 0) {
        PyBuffer_FillContiguousStrides(m_nDim, reinterpret_cast<Py_ssize_t*>(m_shape.data()),
                                       reinterpret_cast<Py_ssize_t*>(strides.data()),
                                       static_cast<int>(m_elemSizeInBytes), m_order);
    }
    m_bytewiseStrides = std::move(strides);
}

int64_t MDArrayWrapper::computeBufferSize() noexcept {
    m_bufferSizeInBytes = m_elemSizeInBytes * m_numElems;
    return m_bufferSizeInBytes;
}

void MDArrayWrapper::reallocateBuffer() {
    std::free(m_buf);
    // An empty array still gets a block of its own (a zero-byte request may
    // yield null, which would read as a missing element copy).
    const std::size_t bytes = m_bufferSizeInBytes > 0 ? static_cast<std::size_t>(m_bufferSizeInBytes) : 1;
    m_buf = static_cast<char*>(std::malloc(bytes));
    // The failed malloc has already left m_buf null, so a later free of it does nothing.
    if (m_buf == nullptr) {
        PyErr_NoMemory();
        throwPythonError();
    }
    // The visitor gets the true byte count, which is 0 for an empty array even though one byte was
    // allocated.
    data::apply_numeric_visitor(
        m_array, data::DataCopyVisitor{m_buf, static_cast<std::size_t>(m_bufferSizeInBytes)});
}

int64_t MDArrayWrapper::linearIndexOf(const std::vector<int64_t>& index) const noexcept {
    // The element size is tested as well because it is the divisor below.
    if (index.size() > static_cast<std::size_t>(m_nDim) || index.size() > m_bytewiseStrides.size() ||
        m_elemSizeInBytes == 0)
        return -1;
    int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) offset += index[k] * m_bytewiseStrides[k];
    // Byte offset 40 with 8-byte elements is element 5, which is index {2, 1} of a 3-by-4
    // column-major array.
    return offset / m_elemSizeInBytes;
}

}  // namespace vexlar::python
