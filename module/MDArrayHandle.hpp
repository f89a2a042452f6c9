// The per-object state of every array object: the shared MDArrayWrapper,
// the Python element type and complexity, and the index items applied so far
// (integer items for fixed leading dimensions, then at most one slice item).
// A view's handle shares its parent's wrapper and extends its index items.
#pragma once

#include <Python.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/CheckedConversion.hpp"
#include "data/Array.hpp"
#include "indexing/IndexItem.hpp"
#include "module/MDArrayWrapper.hpp"
#include "module/SupportedArrayEnum.hpp"

namespace vexlar::python {

class MDArrayHandle {
public:
    // A handle with a wrapper of its own around the array (taken over /
    // shared); order 'F' when columnMajor, else 'C'. No index items.
    MDArrayHandle(data::Array&& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    MDArrayHandle(const data::Array& array, SupportedArrayEnum e, bool isComplex, bool columnMajor);
    // Shares the wrapper, copies type, complexity and index items; the
    // cached indexed array is not copied.
    MDArrayHandle(const MDArrayHandle& other);
    MDArrayHandle& operator=(const MDArrayHandle&) = delete;
    ~MDArrayHandle() = default;  // cached array, then items, then the wrapper

    // Address of the element (or block) at a leading index in the wrapper's
    // element copy: m_buf plus sum(index[k] * stride k). A null m_buf sets
    // RuntimeError "null data pointer."; more entries than m_nDim or an
    // entry outside its dimension of the current shape (a view made before
    // a reshape) sets RuntimeError "index exceeds array dimensions."; both
    // return null. An empty index gives m_buf.
    char* elementAddress(const std::vector<int64_t>& index) const;

    // Element reads from m_buf at a full index (m_nDim normalised entries),
    // defined in module/HandleElementReads.hpp (include it to use them):
    // as a new Python object (null with an error set), and as a checked
    // value ({0, false} with the error of elementAddress set).
    template <typename T>
    PyObject* elementToPyObject(const std::vector<int64_t>& index) const;
    template <typename T>
    CheckedValue<T> readElement(const std::vector<int64_t>& index) const;
    // The element at a normalised position of the last dimension, the
    // leading dimensions fixed by the integer index items (fullIndexWith).
    template <typename T>
    PyObject* itemToPyObject(int64_t lastIndex) const;

    // The array of the part this handle stands for, in runtime storage of
    // its own: built once (through the index items' materialisation) and
    // kept in m_indexedArrayAsMDA, so every later call returns the same
    // runtime array whatever its rowVector. With rowVector a selection of one
    // dimension of length n comes out 1-by-n. Empty with the Python error of
    // the failed build set (nothing is kept then).
    std::optional<data::Array> getIndexedArray(bool rowVector);
    // The same part built anew from what the array holds now (not kept):
    // what a copy of the object must hold after writes and reshapes.
    std::optional<data::Array> buildIndexedArray(bool rowVector);

    bool isComplex() const noexcept { return m_isComplex; }
    SupportedArrayEnum supportedArrayEnum() const noexcept { return m_supportedArrayEnum; }
    int64_t numberOfIntegerIndicesSoFar() const noexcept { return m_numberOfIntegerIndicesSoFar; }
    int32_t nDim() const noexcept { return m_wrapper->m_nDim; }
    int64_t numElems() const noexcept { return m_wrapper->m_numElems; }
    std::vector<IndexItem>& indexItems() noexcept { return m_indexItems; }
    const std::vector<IndexItem>& indexItems() const noexcept { return m_indexItems; }
    void setIndexedArray(std::optional<data::Array> array) { m_indexedArrayAsMDA = std::move(array); }

    // -- members of other subsystems (index walking, materialisation,
    //    nested lists, text forms) are declared below by their owners --

    // -- equality (module/Equality.cpp): true when equal, empty with a
    //    Python error set when the comparison fails --
    template <typename T>
    std::optional<bool> isEqual(const MDArrayHandle& other) const;

    // -- indexing: index walking (indexing/IndexWalk.cpp) --
    bool addIntegerIndex(const IntegerIndex& item);
    bool addSliceIndex(const SliceIndex& item);
    void removeTrailingSlice() noexcept;
    bool lastIndexIsSlice() const noexcept;
    bool hasNoIndexItems() const noexcept;
    SupportedArrayEnum getSupportedArrayEnum() const noexcept;
    // True when the items still select positions inside the wrapper's
    // current shape (a reshape can leave a view's items stale).
    bool viewFitsShape() const noexcept;
    // Throws PythonErrorSet with RuntimeError "index exceeds array
    // dimensions." when viewFitsShape is false.
    void checkViewFitsShape() const;
    // Length of the view along its next dimension; throws as
    // checkViewFitsShape.
    int64_t currentDimensionLength() const;
    std::vector<int64_t> getIntegerIndices(bool& ok) const;
    std::vector<int64_t> fullIndexWith(int64_t last, bool& ok) const;
    std::vector<int64_t> firstIndexPerDimension(int64_t count) const;
    bool isIndexInView(const std::vector<int64_t>& index, int64_t count) const;
    bool indexIntoTrailingSlice(IntegerIndex& item, int64_t length) const;
    bool composeWithTrailingSlice(SliceIndex& next, int64_t length) const;

    // -- indexing: assignment (indexing/Assignment.cpp); 0 or -1 with a
    //    Python error set --
    template <typename T>
    int setItemByIntegerIndex(int64_t index, int64_t length, PyObject* value);
    template <typename T>
    int setElementAtLastDimension(int64_t position, PyObject* value);
    template <typename T>
    int assignSubarrayByIntegerIndex(int64_t key, PyObject* value);
    template <typename T>
    int assignSliceAtLastDimension(const std::vector<int64_t>& positions, PyObject* value);
    template <typename T>
    int assignSliceBeforeLastDimension(SliceIndex& item, PyObject* value, int64_t length);

    // -- output: nested lists and text (output/NestedList.cpp,
    //    output/TextForms.cpp); null (or empty) with a Python error set --
    template <typename T>
    PyObject* toNestedList();
    template <typename T>
    PyObject* buildNestedList(std::vector<int64_t>& indices, int64_t depth);
    template <typename T>
    PyObject* toPyString(bool withTypeName, bool keepSpaces);
    template <typename T>
    std::optional<std::string> toText(bool withTypeName, bool keepSpaces);

    // -- output: the diagnostic dump of the handle and its wrapper
    //    (output/DiagnosticDump.cpp) --
    void print(std::ostream& os) const;

    std::shared_ptr<MDArrayWrapper> m_wrapper;
    SupportedArrayEnum m_supportedArrayEnum;
    bool m_isComplex;
    std::vector<IndexItem> m_indexItems;
    int64_t m_numberOfIntegerIndicesSoFar = 0;
    std::optional<data::Array> m_indexedArrayAsMDA;
};

}  // namespace vexlar::python
