"""Helpers shared by the indexing, assignment and text tests."""

import ctypes
import struct

import pytest

import vexlarmultidimarrayforpython as vx

try:
    import capi_helpers as capi
except ImportError:  # built only against the stand-in runtime
    capi = None


class Index:
    """Not an int, but has an index method."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def single(x):
    """x rounded to the nearest single-precision value."""
    return struct.unpack("f", struct.pack("f", x))[0]


def python_value(name, x):
    """The Python value an element of type `name` holding x reads as."""
    if name == "logical":
        return bool(x)
    if name in ("double", "single"):
        return float(x)
    return int(x)


def make(name, rows, is_complex=False):
    """An array of type `name` from nested lists."""
    cls = getattr(vx, name)
    return cls(rows, is_complex=True) if is_complex else cls(rows)


def as_list(a):
    """The nested list an array or view shows, by iteration over len/[]."""
    out = []
    for i in range(len(a)):
        item = a[i]
        out.append(as_list(item) if isinstance(item, type(a)) else item)
    return out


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
    """Both stores of a whole array, for unchanged-after-failure checks."""
    return element_bytes(a), runtime_bytes(a)


def require_reshape(a):
    if not hasattr(a, "reshape"):
        pytest.skip("reshape not available")
