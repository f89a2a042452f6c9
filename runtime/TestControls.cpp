// The vxrt_ test controls (declared in runtime/TestControls.h).
#include "runtime/TestControls.h"

#include "runtime/Controls.hpp"
#include "runtime/Objects.hpp"

#include <new>

namespace vexlar::runtime {

namespace {
EntryControl g_controls[kEntrySlots];
}

EntryControl* entryControl(int entry) noexcept {
    return entry >= 0 && entry < kEntrySlots ? &g_controls[entry] : nullptr;
}

}  // namespace vexlar::runtime

using namespace vexlar::runtime;

extern "C" {

void vxrt_reset(void) {
    for (EntryControl& control : g_controls) {
        control.m_absent.store(false);
        control.m_lookups.store(0);
        control.m_calls.store(0);
        control.m_failNext.store(0);
    }
}

void vxrt_set_entry_present(int entry, int present) {
    if (EntryControl* control = entryControl(entry)) {
        control->m_absent.store(present == 0);
    }
}

uint64_t vxrt_lookup_count(int entry) {
    EntryControl* control = entryControl(entry);
    return control != nullptr ? control->m_lookups.load() : 0;
}

uint64_t vxrt_call_count(int entry) {
    EntryControl* control = entryControl(entry);
    return control != nullptr ? control->m_calls.load() : 0;
}

void vxrt_fail_next(int entry, int status) {
    if (EntryControl* control = entryControl(entry)) {
        control->m_failNext.store(status);
    }
}

void* vxrt_make_array(int typeCode, const size_t* dims, size_t nDims) {
    if (nDims != 0 && dims == nullptr) {
        return nullptr;
    }
    ArrayImpl* array = nullptr;
    try {
        return newZeroedArray(typeCode, dims, nDims, &array) == kOk ? array : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* vxrt_array_data(void* arrayImpl) {
    if (arrayImpl == nullptr) {
        return nullptr;
    }
    auto* array = static_cast<ArrayImpl*>(arrayImpl);
    checkArray(array, "vxrt_array_data");
    return array->data();
}

int64_t vxrt_live_arrays(void) {
    return liveArrays();
}

int64_t vxrt_live_iterators(void) {
    return liveIterators();
}

int64_t vxrt_live_references(void) {
    return liveReferences();
}

int64_t vxrt_live_factories(void) {
    return liveFactories();
}

int64_t vxrt_live_blocks(void) {
    return liveBlocks();
}

int64_t vxrt_live_storages(void) {
    return liveStorages();
}

}  // extern "C"
