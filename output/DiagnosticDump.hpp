// The diagnostic dump of an array object's state (its handle with the index
// items and the shared wrapper with the elements of its runtime array and of
// its element copy), written as plain text for developers. Nothing in the
// Python interface calls it and it changes nothing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "core/IndexItem.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/MDArrayWrapper.hpp"

namespace vexlar::python {

// One line for an optional field: the name, ": ", the value or "None".
void printIndexOrNone(const char* name, std::optional<int64_t> value, std::ostream& os);

// One index item: "m_index" and "m_isNormalized" of an integer item; the four
// optional fields and "m_isNormalized" of a slice item.
void printIntegerIndex(const IntegerIndex& item, std::ostream& os);
void printSliceIndex(const SliceIndex& item, std::ostream& os);

// The wrapper: its runtime array's elements, every field, and the elements
// of its element copy.
void print(const MDArrayWrapper& wrapper, std::ostream& os);
// The handle: its wrapper, type, complexity, index items and cached array.
void print(const MDArrayHandle& handle, std::ostream& os);

}  // namespace vexlar::python
