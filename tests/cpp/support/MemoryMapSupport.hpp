// The kernel's record of this process's mappings (/proc/self/smaps): whether
// the memory at an address is advised for transparent huge pages.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vexlar::test {

// The VmFlags line of the mapping that holds `address` ("" when none does).
inline std::string vmFlagsAt(const void* address) {
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            if (inside) return line;
            continue;
        }
        std::istringstream fields(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        if (fields >> std::hex >> start >> dash >> end && dash == '-') inside = start <= where && where < end;
    }
    return "";
}

// True when the page at `address` is advised for huge pages (flag "hg").
inline bool advisedForHugePages(const void* address) {
    return (vmFlagsAt(address) + " ").find(" hg ") != std::string::npos;
}

inline bool haveTransparentHugePages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

}  // namespace vexlar::test
