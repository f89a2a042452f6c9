/*
 * Turns dimension lists and element counts into decimal text and raises the allocation
 * MemoryError, whose wording is set only in the string overload that the other two raising
 * functions call.
 */
#include "construction/SizeText.hpp"


#include "conversion/PyErrors.hpp"

namespace vexlar::python {

std::string sizesToString(DimsView dims) {
    std::string text;
    for (std::size_t i = 0; i < dims.size(); ++i) {
        if (i != 0) text += ", ";
        text += std::to_string(dims[i]);
    }
    return text;
}

std::string exactProductText(DimsView dims) {
    // Little-endian digits in base 10^9; every dimension is below 2^64, so one
    // limb times a dimension plus a carry fits 128 bits.
    constexpr uint32_t base = 1000000000u;
    // Starting from one limb of 1 makes the empty list give "1".
    std::vector<uint32_t> limbs{1};
    for (int64_t d : dims) {
        const unsigned __int128 factor = static_cast<uint64_t>(d);
        unsigned __int128 carry = 0;
        for (uint32_t& limb : limbs) {
            const unsigned __int128 v = limb * factor + carry;
            limb = static_cast<uint32_t>(v % base);
            carry = v / base;
        }
        // The carry stays below the dimension but can still exceed one limb, so it may append
        // several.
        while (carry != 0) {
            limbs.push_back(static_cast<uint32_t>(carry % base));
            carry /= base;
        }
        while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    }
    std::string text = std::to_string(limbs.back());
    // Limbs under the top one are padded to nine digits: 100000 x 100000 leaves limbs {0, 10},
    // written "10" then "000000000".
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        text.append(9 - part.size(), '0');
        text += part;
    }
    return text;
}

void raiseAllocationError(const std::string& countText, const char* typeName) {
    std::string message = "unable to allocate memory for array with number of elements = ";
    message += countText;
    message += "; type = ";
    message += typeName;
    raise(PyExc_MemoryError, message);
}

void raiseAllocationError(uint64_t count, const char* typeName) {
    raiseAllocationError(std::to_string(count), typeName);
}

void raiseAllocationErrorForDims(DimsView dims, const char* typeName) {
    // Passed as text because the product may exceed 64 bits.
    raiseAllocationError(exactProductText(dims), typeName);
}

}  // namespace vexlar::python
