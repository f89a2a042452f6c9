"""ctypes access to the test controls of the stand-in runtime.

``load()`` finds libVexlarDataArray.so on sys.path (the build tree's python
folder, where it lies next to the extension module) and returns a
``RuntimeControls``, or None when the library there has no test controls
(a real runtime).
"""

import ctypes
import os
import sys

LIBRARY = "libVexlarDataArray.so"

# Entry numbers of the runtime, by their names in runtime/RuntimeEntry.hpp.
ENTRIES = {
    "NewArray": 1, "NewScalar": 3, "AdoptBuffer": 11, "NewBuffer": 13, "NewFactory": 14,
    "DestroyFactory": 15, "DestroyReference": 23, "NewEmptyArray": 49, "DestroyArray": 50,
    "QueryDims": 51, "QueryElementCount": 52, "QueryType": 53, "UnshareArray": 55,
    "ElementReference": 56, "IteratorBegin": 57, "IteratorEnd": 58, "CheckConvertible": 59,
    "TakeBuffer": 60, "IteratorClone": 63, "DestroyIterator": 64, "IteratorElementPtr": 71,
    "IteratorReference": 72, "ReferenceElementPtr": 94, "SetComplexValue": 96,
    "AdoptBufferWithLayout": 110, "IteratorComplexElementPtr": 113, "IteratorBeginV2": 114,
    "IteratorEndV2": 115,
}

LIVE_KINDS = ("arrays", "iterators", "references", "factories", "blocks", "storages")


def _number(entry):
    return ENTRIES[entry] if isinstance(entry, str) else int(entry)


class RuntimeControls:
    def __init__(self, lib):
        self.lib = lib
        c = ctypes
        signatures = {
            "vxrt_reset": (None, []),
            "vxrt_set_entry_present": (None, [c.c_int, c.c_int]),
            "vxrt_lookup_count": (c.c_uint64, [c.c_int]),
            "vxrt_call_count": (c.c_uint64, [c.c_int]),
            "vxrt_fail_next": (None, [c.c_int, c.c_int]),
            "vxrt_make_array": (c.c_void_p, [c.c_int, c.POINTER(c.c_size_t), c.c_size_t]),
            "vxrt_array_data": (c.c_void_p, [c.c_void_p]),
            "get_function_ptr": (c.c_void_p, [c.c_int]),
        }
        for kind in LIVE_KINDS:
            signatures["vxrt_live_" + kind] = (c.c_int64, [])
        for name, (restype, argtypes) in signatures.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes
        destroy = lib.get_function_ptr(ENTRIES["DestroyArray"])
        self._destroy_array = c.CFUNCTYPE(None, c.c_void_p)(destroy) if destroy else None

    def reset(self):
        """All entries present, counts and armed failures cleared."""
        self.lib.vxrt_reset()

    def set_entry_present(self, entry, present):
        self.lib.vxrt_set_entry_present(_number(entry), 1 if present else 0)

    def lookup_count(self, entry):
        return self.lib.vxrt_lookup_count(_number(entry))

    def call_count(self, entry):
        return self.lib.vxrt_call_count(_number(entry))

    def fail_next(self, entry, status):
        self.lib.vxrt_fail_next(_number(entry), status)

    def make_array(self, type_code, dims):
        """A new runtime array (its address as an int, 0 on failure), elements zeroed."""
        values = (ctypes.c_size_t * max(len(dims), 1))(*dims)
        return self.lib.vxrt_make_array(type_code, values, len(dims)) or 0

    def array_data(self, array):
        return self.lib.vxrt_array_data(array) or 0

    def destroy_array(self, array):
        self._destroy_array(array)

    def live(self):
        """The six live-object counts, by kind."""
        return {kind: getattr(self.lib, "vxrt_live_" + kind)() for kind in LIVE_KINDS}


def load():
    for folder in sys.path:
        path = os.path.join(folder or ".", LIBRARY)
        if os.path.exists(path):
            lib = ctypes.CDLL(path)
            return RuntimeControls(lib) if hasattr(lib, "vxrt_reset") else None
    return None
