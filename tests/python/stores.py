"""The two stores of an array object: the runtime array and the module's
element copy (which every read uses).

- ``element_bytes(a)``: the whole element copy of the array `a` belongs to;
- ``runtime_bytes(a)``: the elements of a whole array's runtime array,
  through the capsule's getter (which hands the runtime array out, so later
  writes to it go through the copy-on-write check); None without the
  capsule's test hooks;
- ``state(a)``: both, for unchanged-after-failure checks;
- ``assert_stores_agree(a)``: a whole array's runtime array holds what its
  element copy holds, with its dimensions, read without handing anything out
  (so it may run between any two steps of a test); nothing without the hooks.
"""

import ctypes

try:
    import capi_helpers as capi
except ImportError:  # built only against the stand-in runtime
    capi = None


def element_bytes(a):
    """The whole element copy of `a` (whatever view `a` is)."""
    address, count = a.buffer_info()
    return ctypes.string_at(address, count * a.itemsize)


def runtime_bytes(a):
    """The elements of the runtime array behind a whole array (no index
    items), read through the capsule; None without the test client."""
    if capi is None:
        return None
    return capi.info(capi.get(a))[2]


def state(a):
    """Both stores of a whole array."""
    return element_bytes(a), runtime_bytes(a)


def assert_stores_agree(a):
    """The runtime array of the whole array `a` holds what its element copy
    holds, with its dimensions."""
    if capi is None:
        return
    (_, dims, runtime), copy = capi.stores(a)
    assert tuple(dims) == a.size, "the runtime array has dimensions %r, the array %r" % (dims, a.size)
    assert runtime == copy, "the runtime array and the element copy hold different elements"
