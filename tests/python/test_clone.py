"""clone: an independent copy of what an object shows, with the object's
type and complexity and a wrapper of its own."""

import ctypes
import struct

import pytest

from conftest import ELEMENT_TYPES, column_major_bytes, element_type_id, sample_rows

PyBUF_STRIDES = 0x18


def element_bytes(capi, a):
    view = capi.get_buffer(a, PyBUF_STRIDES)
    return ctypes.string_at(view["buf"], view["len"])


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_clone_of_a_whole_array(capi, t):
    data = column_major_bytes(sample_rows(t), t)
    a = capi.wrap_new(t.code, [2, 3], data)
    c = a.clone()
    assert type(c) is type(a) and c._is_complex is t.is_complex
    assert c.size == (2, 3) and c.itemsize == a.itemsize
    assert element_bytes(capi, c) == data
    # The clone shares the runtime array (copy-on-write keeps the two apart
    # from the first write to either); its element copy is its own.
    assert capi.get(c) == capi.get(a)
    assert c.buffer_info()[0] != a.buffer_info()[0]


# Parts that a double cannot hold come back exactly: a clone copies the
# elements themselves, whole arrays and views alike.
@pytest.mark.parametrize("code, fmt, parts", [
    (21, "<qq", (2**53, -2**53)),
    (22, "<QQ", (2**53, 7)),
    (21, "<qq", (2**53 + 1, 5)),
    (21, "<qq", (2**63 - 1, -2**63)),
    (22, "<QQ", (0, 2**64 - 1)),
], ids=["int64-2**53", "uint64-2**53", "int64-2**53+1", "int64-extremes", "uint64-max"])
def test_clone_of_complex_64_bit_parts(capi, code, fmt, parts):
    data = struct.pack(fmt, *parts) + struct.pack(fmt, 1, 2)
    a = capi.wrap_new(code, [1, 2], data)
    assert element_bytes(capi, a.clone()) == data
    assert element_bytes(capi, a[0].clone()) == data
    assert element_bytes(capi, a[0][0:1].clone()) == data[:16]


def test_clone_and_source_do_not_see_each_others_writes(capi):
    a = capi.wrap_new(9, [2, 2])
    c = a.clone()
    c[0] = [1, 2]
    assert memoryview(a).tolist() == [[0, 0], [0, 0]]
    a[1] = [3, 4]
    assert memoryview(c).tolist() == [[1, 2], [0, 0]]
    assert memoryview(a).tolist() == [[0, 0], [3, 4]]
    # Each runtime array holds what its own object shows.
    assert capi.get(a) != capi.get(c)
    assert capi.info(capi.get(a))[2] == element_bytes(capi, a)
    assert capi.info(capi.get(c))[2] == element_bytes(capi, c)


def test_clone_of_a_clone_and_a_source_written_first(capi, runtime):
    with runtime.no_new_objects():
        a = capi.wrap_new(3, [1, 3], struct.pack("<3d", 1, 2, 3))
        c = a.clone()
        cc = c.clone()
        a[0][0] = 10.0  # the source leaves the shared runtime array first
        assert memoryview(c).tolist() == memoryview(cc).tolist() == [[1.0, 2.0, 3.0]]
        assert capi.info(capi.get(c))[2] == struct.pack("<3d", 1, 2, 3)
        del a
        cc[0][2] = 30.0
        assert memoryview(c).tolist() == [[1.0, 2.0, 3.0]]
        assert capi.info(capi.get(cc))[2] == struct.pack("<3d", 1, 2, 30)
        del c, cc


@pytest.mark.parametrize("view, rows", [
    (lambda a: a[1], [4, 5, 6]),
    (lambda a: a[0][1:], [2, 3]),
    (lambda a: a[1:], [[4, 5, 6]]),
], ids=["row", "row-slice", "slice"])
def test_clone_of_a_view_holds_the_view(capi, view, rows):
    t = ELEMENT_TYPES[1]
    a = capi.wrap_new(t.code, [2, 3], column_major_bytes([[1, 2, 3], [4, 5, 6]], t))
    c = view(a).clone()
    assert c.size == view(a).size
    assert memoryview(c).tolist() == rows
    a[1] = [0, 0, 0]
    assert memoryview(c).tolist() == rows


def test_clone_outlives_its_source_and_leaves_nothing_behind(capi, runtime):
    with runtime.no_new_objects():
        a = capi.wrap_new(17, [3, 2], bytes(range(24)))
        v = a[2]
        c = v.clone()
        cc = c.clone()
        del a, v
        assert c.size == cc.size == (2,)
        # Elements (2, 0) and (2, 1) of the 3-by-2 column-major block.
        assert element_bytes(capi, cc) == bytes(range(24))[8:12] + bytes(range(24))[20:24]
        del c, cc
