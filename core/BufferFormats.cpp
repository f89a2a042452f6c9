// The buffer format characters of the runtime element types. The texts are static, so a format handed out with an export stays
// valid as long as the export.
#include <array>
#include <cstring>

#include "core/BufferFormats.hpp"

namespace vexlar::python {

const char* formatCodeOfArrayType(int32_t code) noexcept {
    static const std::array<const char*, detail::kNumTypeCodes> formats = [] {
        std::array<const char*, detail::kNumTypeCodes> t{};
#define VEXLAR_FORMAT_ROW(E, T, S, C, R, CX, F, CC) t[static_cast<std::size_t>(data::ArrayTypeCode::R)] = F;
        VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_FORMAT_ROW)
#undef VEXLAR_FORMAT_ROW
        return t;
    }();
    if (code < 0 || code >= detail::kNumTypeCodes) return nullptr;
    return formats[static_cast<std::size_t>(code)];
}

const char* formatCodeOfArray(const data::Array& array) { return formatCodeOfArrayType(array.fetchArrayType()); }

}  // namespace vexlar::python
