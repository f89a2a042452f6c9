/*
 * Writes the state of an array object to a stream as labelled text. Printing a handle first prints
 * its wrapper, then the handle's own fields, its index items in stored order and its cached array.
 * Elements go through data::apply_numeric_visitor, which selects the element type at run time.
 */
#include "output/DiagnosticDump.hpp"

#include <ostream>
#include <type_traits>
#include <variant>

#include "data/NumericVisitor.hpp"

namespace vexlar::python {

void printIndexOrNone(const char* name, std::optional<int64_t> value, std::ostream& os) {
    os << name << ": ";
    // Tests presence, not value: a stored 0 prints "0", not "None".
    if (value) {
        os << *value;
    } else {
        os << "None";
    }
    os << std::endl;
}

void printIntegerIndex(const IntegerIndex& item, std::ostream& os) {
    os << "m_index: " << item.m_index << std::endl;
    // Mapping to 1 or 0 keeps the text the same even if the stream has boolalpha set.
    os << "m_isNormalized: " << (item.m_isNormalized ? 1 : 0) << std::endl;
}

void printSliceIndex(const SliceIndex& item, std::ostream& os) {
    printIndexOrNone("m_start", item.m_start, os);
    printIndexOrNone("m_stop", item.m_stop, os);
    printIndexOrNone("m_step", item.m_step, os);
    printIndexOrNone("m_slice_len", item.m_slice_len, os);
    os << "m_isNormalized: " << (item.m_isNormalized ? 1 : 0) << std::endl;
}

void print(const MDArrayWrapper& w, std::ostream& os) {
    os << "MDA buffer: ";
    data::apply_numeric_visitor(w.m_array, data::ArrayPrintVisitor{&os});
    os << std::endl;
    os << "m_shape: ";
    for (int64_t extent : w.m_shape) os << extent << " ";
    os << std::endl;
    os << "m_bytewiseStrides: ";
    for (int64_t stride : w.m_bytewiseStrides) os << stride << " ";
    os << std::endl;
    os << "m_order: " << w.m_order << std::endl;
    os << "m_isReadOnly: " << w.m_isReadOnly << std::endl;
    os << "m_exports: " << w.m_exports << std::endl;
    os << "m_nDim: " << w.m_nDim << std::endl;
    os << "m_numElems: " << w.m_numElems << std::endl;
    os << "m_bufferSizeInBytes: " << w.m_bufferSizeInBytes << std::endl;
    os << "m_elemSizeInBytes: " << w.m_elemSizeInBytes << std::endl;
    os << "m_buf: ";
    // m_array only selects the element type here; the elements printed are the m_numElems ones in
    // m_buf.
    data::apply_numeric_visitor(w.m_array, data::BufferPrintVisitor{&os, w.m_buf, w.m_numElems});
    os << std::endl;
}

void print(const MDArrayHandle& h, std::ostream& os) {
    os << "MDArrayWrapper: " << std::endl;
    print(*h.m_wrapper, os);
    // The wrapper's dump already ended its last line, so this leaves a blank line before the
    // handle's fields.
    os << std::endl;
    os << "m_supportedArrayEnum: " << static_cast<int>(h.m_supportedArrayEnum) << std::endl;
    os << "m_isComplex: " << (h.m_isComplex ? 1 : 0) << std::endl;
    for (const IndexItem& item : h.m_indexItems) {
        std::visit(
            [&os](const auto& index) {
                // Must be resolved at compile time, since the lambda is instantiated per
                // alternative and each printer takes one item type.
                if constexpr (std::is_same_v<std::decay_t<decltype(index)>, IntegerIndex>) {
                    printIntegerIndex(index, os);
                } else {
                    printSliceIndex(index, os);
                }
            },
            item);
    }
    os << "m_numberOfIntegerIndicesSoFar: " << h.m_numberOfIntegerIndicesSoFar << std::endl;
    os << "m_indexedArrayAsMDA: ";
    // The cached array's own element type selects its printing, independently of the wrapper's
    // array.
    if (h.m_indexedArrayAsMDA) {
        data::apply_numeric_visitor(*h.m_indexedArrayAsMDA, data::ArrayPrintVisitor{&os});
    } else {
        os << "None" << std::endl;
    }
}

}  // namespace vexlar::python
