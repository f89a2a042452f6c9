// Per-entry state behind the vxrt_ test controls: presence, lookup and call
// counts, and a pending failure status.
#pragma once

#include <atomic>
#include <cstdint>

namespace vexlar::runtime {

constexpr int kEntrySlots = 256;

struct EntryControl {
    std::atomic<bool> m_absent{false};
    std::atomic<uint64_t> m_lookups{0};
    std::atomic<uint64_t> m_calls{0};
    std::atomic<int> m_failNext{0};
};

// The control of an entry number; null outside 0 to kEntrySlots - 1.
EntryControl* entryControl(int entry) noexcept;

}  // namespace vexlar::runtime
