/* Test controls of the stand-in array runtime. They are exported from
 * libVexlarDataArray.so next to get_function_ptr, so C++ tests can call them
 * directly and Python tests through ctypes. A real runtime has none of them. */
#ifndef VEXLAR_RUNTIME_TEST_CONTROLS_H
#define VEXLAR_RUNTIME_TEST_CONTROLS_H

#include <stddef.h>
#include <stdint.h>

#define VXRT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Every entry present again; lookup and call counts and pending failures
 * cleared. Live-object counts are left as they are. */
VXRT_EXPORT void vxrt_reset(void);

/* present == 0: get_function_ptr(entry) returns null until set present again. */
VXRT_EXPORT void vxrt_set_entry_present(int entry, int present);

/* Number of get_function_ptr(entry) calls since the last reset (entry numbers
 * 0 to 255 are counted; other numbers give 0). */
VXRT_EXPORT uint64_t vxrt_lookup_count(int entry);

/* Number of calls of the entry point since the last reset. */
VXRT_EXPORT uint64_t vxrt_call_count(int entry);

/* The next call of the entry returns status instead of doing its work (only
 * for entries that return a status; 0 cancels a pending failure). An adopt
 * entry that fails this way still frees the block it was given.
 * UnshareArray (55), which answers a bool, takes it as the answer of its
 * next call: 1 gives a new handle (sharing the storage) even to a sole
 * holder; any other nonzero value answers false and changes nothing, even
 * for a holder that shares its handle. */
VXRT_EXPORT void vxrt_fail_next(int entry, int status);

/* A new array of any type code, invalid ones included, with elements zeroed;
 * null when dims is null with nDims > 0 or the element count overflows. The
 * caller owns it and destroys it through the array destroy entry (50). */
VXRT_EXPORT void* vxrt_make_array(int typeCode, const size_t* dims, size_t nDims);

/* The element storage of an array (no copy-on-write); null for null. */
VXRT_EXPORT void* vxrt_array_data(void* arrayImpl);

/* Objects alive right now. Blocks are element blocks allocated by the
 * runtime and not yet freed, whether held by the caller or by an array;
 * storages are element storages, which arrays share until one is written. */
VXRT_EXPORT int64_t vxrt_live_arrays(void);
VXRT_EXPORT int64_t vxrt_live_iterators(void);
VXRT_EXPORT int64_t vxrt_live_references(void);
VXRT_EXPORT int64_t vxrt_live_factories(void);
VXRT_EXPORT int64_t vxrt_live_blocks(void);
VXRT_EXPORT int64_t vxrt_live_storages(void);

#ifdef __cplusplus
}
#endif

#endif
