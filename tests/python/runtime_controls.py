"""ctypes access to the test controls of the stand-in runtime.

``load()`` finds libVexlarDataArray.so next to the extension module (the
build tree's python folder: the very copy the module loaded) and returns its
``RuntimeControls``, or None when the library there has no test controls (a
real runtime). ``LIVE_KINDS`` names the live-object counts; ``ENTRIES``
gives the runtime's entry numbers by name, as runtime/RuntimeEntry.hpp
declares them.
"""

import contextlib
import ctypes
import gc
import os
import re

LIBRARY = "libVexlarDataArray.so"
_ENTRY_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                             "runtime", "RuntimeEntry.hpp")


def _entries(path):
    """{name: number} of the enumerators of RuntimeEntry in the header."""
    with open(path) as f:
        text = f.read()
    body = re.search(r"enum class RuntimeEntry\b[^{]*\{(.*?)\};", text, re.S).group(1)
    return {name: int(number) for name, number in re.findall(r"(\w+)\s*=\s*(\d+)", body)}


ENTRIES = _entries(_ENTRY_HEADER)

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

    def counter(self, kind):
        """The function that reads one live-object count."""
        return getattr(self.lib, "vxrt_live_" + kind)

    def live(self):
        """The six live-object counts, by kind, after a garbage collection."""
        gc.collect()
        return {kind: self.counter(kind)() for kind in LIVE_KINDS}

    @contextlib.contextmanager
    def no_new_objects(self):
        """Fails when runtime objects made in the block outlive it."""
        before = self.live()
        yield
        after = self.live()
        assert after == before, "runtime objects left behind: %r -> %r" % (before, after)


_loaded = []


def load():
    """The controls of the runtime next to the module (one instance), or None."""
    if not _loaded:
        _loaded.append(_load())
    return _loaded[0]


def _load():
    try:
        import vexlarmultidimarrayforpython as module
    except ImportError:
        return None
    path = os.path.join(os.path.dirname(os.path.abspath(module.__file__)), LIBRARY)
    if not os.path.exists(path):
        return None
    lib = ctypes.CDLL(path)
    return RuntimeControls(lib) if hasattr(lib, "vxrt_reset") else None
