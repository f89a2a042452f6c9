"""Helpers shared by the indexing, assignment and text tests (the two stores
of an array are read by stores.py)."""

import struct

import pytest

import vexlarmultidimarrayforpython as vx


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


def require_reshape(a):
    if not hasattr(a, "reshape"):
        pytest.skip("reshape not available")


class ReshapingIndex:
    """An index whose __index__ reshapes `target` to `new_shape` (a list)
    before it gives `value`: a key that changes the array it indexes while
    it is read."""

    def __init__(self, target, value, new_shape):
        self.target, self.value, self.new_shape = target, value, list(new_shape)

    def __index__(self):
        self.target.reshape(self.new_shape)
        return self.value
