#include "output/DiagnosticDump.hpp"

#include <ostream>
#include <type_traits>
#include <variant>

#include "data/NumericVisitor.hpp"
#include "data/VisitorRecords.hpp"
#include "module/MDArrayHandle.hpp"
#include "module/MDArrayWrapper.hpp"

namespace vexlar::python {

void printIndexOrNone(const char* name, std::optional<int64_t> value, std::ostream& os) {
    os << name << ": ";
    if (value) {
        os << *value;
    } else {
        os << "None";
    }
    os << std::endl;
}

void printIntegerIndex(const IntegerIndex& item, std::ostream& os) {
    os << "m_index: " << item.m_index << std::endl;
    os << "m_isNormalized: " << (item.m_isNormalized ? 1 : 0) << std::endl;
}

void printSliceIndex(const SliceIndex& item, std::ostream& os) {
    printIndexOrNone("m_start", item.getStart(), os);
    printIndexOrNone("m_stop", item.getStop(), os);
    printIndexOrNone("m_step", item.getStep(), os);
    printIndexOrNone("m_slice_len", item.getSliceLen(), os);
    os << "m_isNormalized: " << (item.m_isNormalized ? 1 : 0) << std::endl;
}

void MDArrayWrapper::print(std::ostream& os) const {
    os << "MDA buffer: ";
    data::apply_numeric_visitor(m_array, data::ArrayPrintVisitor{&os});
    os << std::endl;
    os << "m_shape: ";
    for (int64_t extent : m_shape) os << extent << " ";
    os << std::endl;
    os << "m_bytewiseStrides: ";
    for (int64_t stride : m_bytewiseStrides) os << stride << " ";
    os << std::endl;
    os << "m_order: " << m_order << std::endl;
    os << "m_isReadOnly: " << m_isReadOnly << std::endl;
    os << "m_exports: " << m_exports << std::endl;
    os << "m_nDim: " << m_nDim << std::endl;
    os << "m_numElems: " << m_numElems << std::endl;
    os << "m_bufferSizeInBytes: " << m_bufferSizeInBytes << std::endl;
    os << "m_elemSizeInBytes: " << m_elemSizeInBytes << std::endl;
    os << "m_buf: ";
    data::apply_numeric_visitor(m_array, data::BufferPrintVisitor{&os, m_buf, m_numElems});
    os << std::endl;
}

void MDArrayHandle::print(std::ostream& os) const {
    os << "MDArrayWrapper: " << std::endl;
    m_wrapper->print(os);
    os << std::endl;
    os << "m_supportedArrayEnum: " << static_cast<int>(m_supportedArrayEnum) << std::endl;
    os << "m_isComplex: " << (m_isComplex ? 1 : 0) << std::endl;
    for (const IndexItem& item : m_indexItems) {
        std::visit(
            [&os](const auto& index) {
                if constexpr (std::is_same_v<std::decay_t<decltype(index)>, IntegerIndex>) {
                    printIntegerIndex(index, os);
                } else {
                    printSliceIndex(index, os);
                }
            },
            item);
    }
    os << "m_numberOfIntegerIndicesSoFar: " << m_numberOfIntegerIndicesSoFar << std::endl;
    os << "m_indexedArrayAsMDA: ";
    if (m_indexedArrayAsMDA) {
        data::apply_numeric_visitor(*m_indexedArrayAsMDA, data::ArrayPrintVisitor{&os});
    } else {
        os << "None" << std::endl;
    }
}

}  // namespace vexlar::python
