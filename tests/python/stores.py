"""The two stores of an array object: the runtime array and the module's
element copy (which every read uses).

- ``assert_stores_agree(a)``: a whole array's runtime array holds what its
  element copy holds, with its dimensions, read without handing anything out
  (so it may run between any two steps of a test); nothing without the
  capsule's test hooks.
"""

try:
    import capi_helpers as capi
except ImportError:  # built only against the stand-in runtime
    capi = None


def assert_stores_agree(a):
    """The runtime array of the whole array `a` holds what its element copy
    holds, with its dimensions."""
    if capi is None:
        return
    (_, dims, runtime), copy = capi.stores(a)
    assert tuple(dims) == a.size, "the runtime array has dimensions %r, the array %r" % (dims, a.size)
    assert runtime == copy, "the runtime array and the element copy hold different elements"
