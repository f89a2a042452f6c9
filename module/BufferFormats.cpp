// The buffer format characters of the runtime element types and their
// inverse. The texts are static, so a format handed out with an export stays
// valid as long as the export.
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "module/BufferFormats.hpp"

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

int arrayTypeOfFormatCode(const char* format, int32_t& code) noexcept {
    if (format == nullptr) return -1;
    // The table read backwards, plus the native long characters, which are
    // 64 bits wide here.
    static const std::map<std::string, int32_t> codes = [] {
        std::map<std::string, int32_t> m;
#define VEXLAR_FORMAT_KEY(E, T, S, C, R, CX, F, CC) m.emplace(F, static_cast<int32_t>(data::ArrayTypeCode::R));
        VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_FORMAT_KEY)
#undef VEXLAR_FORMAT_KEY
        static_assert(sizeof(long) == sizeof(int64_t), "'l' and 'L' read as 64-bit integers");
        m.emplace("l", static_cast<int32_t>(data::ArrayTypeCode::Int64));
        m.emplace("L", static_cast<int32_t>(data::ArrayTypeCode::UInt64));
        return m;
    }();
    const auto found = codes.find(format);
    if (found == codes.end()) return -1;
    code = found->second;
    return 0;
}

}  // namespace vexlar::python
