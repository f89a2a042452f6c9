// Materialisation of the part of an array that an object shows (a view, a
// part result, or the whole array) as a runtime array of its own, for clone
// and the capsule. The part goes through its nested list form and back
// through the constructor's parser, so every element passes the element
// conversion of its type.
#include <Python.h>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "construction/CreateTypedArray.hpp"
#include "construction/NestedSequenceParser.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "data/NumericVisitor.hpp"
#include "data/VisitorRecords.hpp"
#include "module/MDArrayHandle.hpp"

namespace vexlar::data {

template <typename U>
std::optional<Array> IndexedArrayVisitor::operator()(TypedArray<U>&& source) const {
    using python::NestedSequenceParser;
    using python::PyRef;
    if constexpr (std::is_same_v<U, char16_t>) {
        // No array object holds char16 elements.
        (void)source;
        PyErr_SetString(PyExc_RuntimeError, "invalid type.");
        return std::nullopt;
    } else {
        PyRef list(m_handle->toNestedList<U>());
        if (!list) return std::nullopt;
        NestedSequenceParser<U> parser;
        const bool parsed = parser.parse(list.get(), false);
        list.reset();
        if (!parsed) return std::nullopt;
        std::vector<int64_t> dims = parser.getParsedDims();
        if (m_rowVector && dims.size() == 1) {
            parser.setRowVectorDims(dims[0]);
            dims = parser.getParsedDims();
        }
        ElementBuffer<U> block;
        try {
            block = parser.copyElementsToBuffer();
        } catch (const python::PythonErrorSet&) {
            return std::nullopt;
        }
        const int64_t numel = static_cast<int64_t>(parser.getElements().size());
        if (numel == 0) {
            const std::vector<std::size_t> sourceDims = source.fetchDimensions();
            if (sourceDims.empty()) {
                PyErr_SetString(PyExc_RuntimeError, "dimensions are unexpectedly empty.");
                return std::nullopt;
            }
            dims.assign(sourceDims.begin(), sourceDims.end());
            dims[0] = 0;
        }
        TypedArray<U> made = python::createTypedArrayFromBuffer<U>(
            std::move(block), false, parser.getFactory(), dims, dims, static_cast<std::size_t>(numel));
        return Array(std::move(made));
    }
}

#define VEXLAR_INSTANTIATE_INDEXED_ARRAY(T, Code) \
    template std::optional<Array> IndexedArrayVisitor::operator()(TypedArray<T>&&) const;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_INDEXED_ARRAY)
#undef VEXLAR_INSTANTIATE_INDEXED_ARRAY

}  // namespace vexlar::data
