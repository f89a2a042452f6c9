// The shared array-and-buffer object behind every array object: one runtime
// array and a malloc'ed copy of all its elements in column-major order,
// with the geometry that addresses the copy. All views of one array share
// one wrapper (through std::shared_ptr), so a write through any of them is
// seen by all. Reads never call the runtime: they go to m_buf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "data/Array.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

class MDArrayWrapper {
public:
    // Takes the array over (the caller's array is left empty) / shares it,
    // then fills every field and the element copy from it. order is 'F'
    // (column-major) for every wrapper the module makes.
    MDArrayWrapper(data::Array&& array, char order);
    MDArrayWrapper(const data::Array& array, char order);
    // Shares m_array, copies the geometry, starts with no exports and fills
    // an element copy of its own from m_array (the source's m_buf is not read).
    MDArrayWrapper(const MDArrayWrapper& other);
    MDArrayWrapper& operator=(const MDArrayWrapper&) = delete;
    ~MDArrayWrapper();

    // Recomputes every field from m_array and fills a fresh m_buf.
    void fillFromArray();

    // The single steps of fillFromArray, each on the current fields.
    void setNDim(int32_t nDim) noexcept { m_nDim = nDim; }
    void setNDimFromArray();
    void setShape(std::vector<int64_t> shape) { m_shape = std::move(shape); }
    void setShapeFromArray();
    void setNumElemsFromArray();
    void setOrder(char order) noexcept { m_order = order; }
    void computeElemSize();
    void computeBytewiseStrides();
    int64_t computeBufferSize() noexcept;
    // Frees m_buf, allocates m_bufferSizeInBytes bytes (at least one) and
    // fills them from m_array. An allocation failure raises MemoryError
    // (PythonErrorSet) and leaves m_buf null.
    void reallocateBuffer();

    int32_t nDim() const noexcept { return m_nDim; }
    int64_t numElems() const noexcept { return m_numElems; }
    char order() const noexcept { return m_order; }
    int32_t isReadOnly() const noexcept { return m_isReadOnly; }

    // Column-major element number of a (leading) index: the sum of
    // index[k] * stride k divided by the element size; -1 when the index has
    // more entries than m_nDim. Entries are not checked against m_shape.
    int64_t linearIndexOf(const std::vector<int64_t>& index) const noexcept;

    // Element write of one value (indexing): declared by its owner below.
    // Writes one element at a full index into the runtime array (copy-on-write)
    // and then into m_buf; false with RuntimeError "unable to set value." when
    // the index is not an element of the current array or the runtime array
    // does not hold elements of type T. Defined in indexing/Assignment.cpp.
    template <typename T>
    bool setValue(const std::vector<int64_t>& indices, const T& value);
    // The same for column-major element number n (0 <= n < m_numElems).
    template <typename T>
    bool setValueAtElement(int64_t n, const T& value);
    int64_t normalizeIndex(int64_t index, int dim) const;
    char getOrder() const noexcept { return m_order; }
    // -- further members of other subsystems --

    // Output: new dimensions with the same element count for the whole
    // array, in place (output/Reshape.cpp); the diagnostic dump
    // (output/DiagnosticDump.cpp).
    void reshape(const std::vector<std::size_t>& newDims, data::ArrayFactory& factory, char order,
                 data::BufferLayout layout);
    void print(std::ostream& os) const;

    data::Array m_array;
    std::vector<int64_t> m_shape;
    std::vector<int64_t> m_bytewiseStrides;
    char m_order = 'F';
    int32_t m_isReadOnly = 1;
    int32_t m_exports = 0;
    int32_t m_nDim = 0;
    int64_t m_numElems = 0;
    int64_t m_bufferSizeInBytes = 0;
    int64_t m_elemSizeInBytes = 0;
    char* m_buf = nullptr;

private:
    void fillOrRelease();
};

}  // namespace vexlar::python
