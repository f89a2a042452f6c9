"""The part of an array that a view shows, materialised as a runtime array of
its own through the capsule's getter (clones: test_clone.py)."""

import struct

import pytest

import vexlarmultidimarrayforpython as vx
from indexing_support import as_list
from stores import capi

pytestmark = pytest.mark.skipif(capi is None, reason="needs the capsule test client")

A23 = [[1, 2, 3], [4, 5, 6]]


def runtime_array(obj):
    """(type code, dims, elements in column-major order) of obj's array."""
    code, dims, data = capi.info(capi.get(obj))
    return code, tuple(dims), data


def doubles(data):
    return list(struct.unpack("%dd" % (len(data) // 8), data))


@pytest.mark.parametrize("select, dims, elements", [
    (lambda a: a[1], (1, 3), [4, 5, 6]),
    (lambda a: a[0][1:3], (1, 2), [2, 3]),
    (lambda a: a[0:1], (1, 3), [1, 2, 3]),
    (lambda a: a[::-1], (2, 3), [4, 1, 5, 2, 6, 3]),
    (lambda a: a[0][::-1], (1, 3), [3, 2, 1]),
    (lambda a: a[0][2:2], (1, 0), []),
    (lambda a: a[5:9], (0, 3), []),
])
def test_views_materialise_as_row_vectors(select, dims, elements):
    a = vx.double(A23)
    code, got_dims, data = runtime_array(select(a))
    assert (code, got_dims, doubles(data)) == (3, dims, [float(x) for x in elements])


def test_three_dimensional_selection():
    ref = [[[12.0 * i + 4 * j + k for k in range(4)] for j in range(3)] for i in range(2)]
    b = vx.double(size=[2, 3, 4], vector=[ref[i][j][k] for k in range(4) for j in range(3) for i in range(2)])
    code, dims, data = runtime_array(b[1][0:3:2])
    assert dims == (2, 4)
    # element (p, k) is b(1, 2p, k), stored column-major
    assert doubles(data) == [ref[1][2 * p][k] for k in range(4) for p in range(2)]
    _, dims, data = runtime_array(vx.double(size=[2, 1, 4])[0])
    assert dims == (1, 4)


def test_result_is_kept_until_the_array_changes_and_independent():
    a = vx.double(A23)
    view = a[1]
    first = capi.get(view)
    assert capi.get(view) == first  # kept while nothing changes
    held = capi.info(first)[2]
    other = a[0]
    capi.get(other)
    a[1][0] = 40
    assert doubles(capi.info(capi.get(view))[2]) == [40.0, 5.0, 6.0]  # built anew
    assert doubles(capi.info(capi.get(other))[2]) == [1.0, 2.0, 3.0]
    assert doubles(held) == [4.0, 5.0, 6.0]
    fresh = a[1]  # a new view builds its own (the array lives as long as the view)
    assert capi.get(fresh) != capi.get(view)
    assert doubles(capi.info(capi.get(fresh))[2]) == [40.0, 5.0, 6.0]


@pytest.mark.parametrize("build, code, pack", [
    (lambda: vx.logical([[True, False], [False, True]])[1], 0, "?"),
    (lambda: vx.int64([[-2 ** 63, 2 ** 62], [1, 2]])[0], 11, "q"),
    (lambda: vx.uint64([[2 ** 64 - 1, 0]])[0], 12, "Q"),
    (lambda: vx.double([[1 + 2j, 3], [4, -5j]], is_complex=True)[1], 13, "dd"),
    (lambda: vx.int16([[1, -2j]], is_complex=True)[0], 17, "hh"),
])
def test_element_types_round_trip(build, code, pack):
    view = build()
    got_code, dims, data = runtime_array(view)
    assert got_code == code and dims == (1, len(view))
    values = list(struct.unpack("%d%s" % (len(view), pack), data)) if len(pack) == 1 else \
        [complex(*p) for p in struct.iter_unpack(pack, data)]
    assert values == as_list(view)
