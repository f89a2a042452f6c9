"""clone: an independent copy of what an object shows, with the object's
type and complexity and a wrapper of its own."""

import struct

import numpy
import pytest

from element_types import ELEMENT_TYPES, column_major_bytes, element_type_id, sample_rows
from stores import element_bytes, runtime_bytes


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_clone_of_a_whole_array(capi, t):
    data = column_major_bytes(sample_rows(t), t)
    a = capi.wrap_new(t.code, [2, 3], data)
    c = a.clone()
    assert type(c) is type(a) and c._is_complex is t.is_complex
    assert c.size == (2, 3) and c.itemsize == a.itemsize
    assert element_bytes(c) == data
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
    assert element_bytes(a.clone()) == data
    assert element_bytes(a[0].clone()) == data
    assert element_bytes(a[0][0:1].clone()) == data[:16]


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
    assert runtime_bytes(a) == element_bytes(a)
    assert runtime_bytes(c) == element_bytes(c)


def test_clone_of_a_clone_and_a_source_written_first(capi, runtime):
    with runtime.no_new_objects():
        a = capi.wrap_new(3, [1, 3], struct.pack("<3d", 1, 2, 3))
        c = a.clone()
        cc = c.clone()
        a[0][0] = 10.0  # the source leaves the shared runtime array first
        assert memoryview(c).tolist() == memoryview(cc).tolist() == [[1.0, 2.0, 3.0]]
        assert runtime_bytes(c) == struct.pack("<3d", 1, 2, 3)
        del a
        cc[0][2] = 30.0
        assert memoryview(c).tolist() == [[1.0, 2.0, 3.0]]
        assert runtime_bytes(cc) == struct.pack("<3d", 1, 2, 30)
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
        assert element_bytes(cc) == bytes(range(24))[8:12] + bytes(range(24))[20:24]
        del c, cc


@pytest.mark.parametrize("size, dims", [([0, 0], (0, 0)), ([0, 5], (0, 5)), ([5, 0], (5, 0)), ([3, 1], (3, 1))])
def test_clone_dimensions(vx, size, dims):
    assert vx.double(size=size).clone().size == dims


def test_clone_of_a_view_is_independent(vx):
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    c = a[0:1].clone()
    assert memoryview(c).tolist() == [[1.0, 2.0, 3.0]]
    c[0][0] = 9
    a[0][1] = 8
    assert memoryview(c).tolist() == [[9.0, 2.0, 3.0]] and a[0][0] == 1.0


@pytest.mark.parametrize("select", [
    lambda a: a, lambda a: a[1], lambda a: a[1][0:2], lambda a: a[0:2],
], ids=["whole", "row", "row-slice", "leading-slice"])
def test_clone_after_writes_and_reshapes_holds_the_current_elements(vx, select):
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    obj = select(a)
    obj.clone()
    a[1][0] = 40
    assert str(obj.clone()) == str(obj)
    a.reshape([3, 2])
    assert str(obj.clone()) == str(obj)
    assert obj.clone().size == obj.size


@pytest.mark.parametrize("select, elements", [
    (lambda a: a, [1, 4, 2, 5, 3, 6]), (lambda a: a[0][0:1], [1, 2, 3]),
], ids=["whole", "slice"])
def test_clone_of_very_many_dimensions_copies_the_elements(very_many_dimensions, select, elements):
    # A clone copies elements, not nested lists, so no depth limit applies.
    view = select(very_many_dimensions)
    clone = view.clone()
    assert clone.size == view.size
    assert clone.noncomplex().toarray().tolist() == elements


# --- Clones of views of large arrays ---------------------------------------

# Large arrays (4.8 MB and more: blocks of the size from which blocks are
# advised for huge pages) and views of them: leading slices, whose columns
# are runs of adjacent elements, strided slices and rows, a row's slice. The
# clone's runtime array and its element copy both hold what NumPy's
# selection of the same elements holds, in column-major order. NumPy's
# expectations are made in the fixture, so that the tests themselves run
# only the module (and repeat cleanly in the leak runs).
def large_sources():
    """(type code, NumPy array) of the sources: doubles, 64-bit integers in
    three dimensions, complex doubles, and logical bytes of every value."""
    yield 3, numpy.arange(999 * 601, dtype=numpy.float64).reshape(999, 601) * 0.5 - 7.25
    yield 11, numpy.arange(20 * 50 * 600, dtype=numpy.int64).reshape(20, 50, 600) * 3 - 10 ** 6
    count = 20 * 50 * 600
    yield 13, (numpy.arange(count) * 0.5 - 1j * numpy.arange(count)).reshape(20, 50, 600)
    yield 0, (numpy.arange(2100 * 2000) * 37 % 256).astype(numpy.uint8).reshape(2100, 2000)


LARGE_VIEWS = [
    (3, lambda a: a[1:], "a[1:]"), (3, lambda a: a[3:997], "a[3:997]"), (3, lambda a: a[0:999], "a[0:999]"),
    (3, lambda a: a[::2], "a[::2]"), (3, lambda a: a[::-3], "a[::-3]"), (3, lambda a: a[5], "a[5]"),
    (3, lambda a: a[998][10:500], "a[998][10:500]"), (3, lambda a: a[7][::-1], "a[7][::-1]"),
    (11, lambda a: a[1:], "a[1:]"), (11, lambda a: a[2][3:], "a[2][3:]"), (11, lambda a: a[4][::7], "a[4][::7]"),
    (13, lambda a: a[1:], "a[1:]"), (13, lambda a: a[19][49], "a[19][49]"), (13, lambda a: a[4][::7], "a[4][::7]"),
    (0, lambda a: a[1:], "a[1:]"), (0, lambda a: a[3], "a[3]"), (0, lambda a: a[::5], "a[::5]"),
]
LARGE_VIEW_IDS = ["%s-%s" % ({0: "logical", 3: "double", 11: "int64", 13: "complex"}[code], name)
                  for code, _, name in LARGE_VIEWS]


@pytest.fixture(params=LARGE_VIEWS, ids=LARGE_VIEW_IDS)
def large_view(request):
    """(type code, shape and element bytes of the source, the view, the
    shape and element bytes NumPy gives the selection)."""
    code, view, _ = request.param
    model = dict(large_sources())[code]
    selected = view(model)
    if code == 0:  # a logical element is the truth of its byte
        selected = (selected != 0).astype(numpy.uint8)
    return (code, list(model.shape), model.tobytes(order="F"), view, selected.shape,
            numpy.asfortranarray(selected).tobytes(order="F"))


def test_clone_of_a_view_of_a_large_array_agrees_with_numpy(capi, large_view):
    code, shape, data, view, selected_shape, selected = large_view
    a = capi.wrap_new(code, shape, data)
    c = view(a).clone()
    assert type(c) is type(a) and c.size == selected_shape
    assert capi.info(capi.get(c)) == (code, selected_shape, selected)
    assert element_bytes(c) == selected
    # Later writes to the source leave the clone as it was.
    a[0] = a[1]
    assert element_bytes(a) != data
    assert runtime_bytes(c) == selected
    assert element_bytes(c) == selected


# --- Logical bytes arrive as their truth -----------------------------------

# A logical array handed in through the capsule may hold any byte; runs of
# adjacent elements are copied many bytes a step, each byte becoming its
# truth on the way. Rows 1 and on of the source hold every byte value 0..255
# in turn (row 0 other nonzero bytes); the run of each column of a[1:] is
# `run` elements long, odd and even counts on both sides of the 16- and
# 64-byte steps.
@pytest.fixture(params=[1, 2, 15, 16, 17, 63, 64, 65, 129, 256])
def planted_logical(request):
    """(shape and column-major bytes of the source, the column-major bytes
    of a[1:] as planted and as NumPy's truth of them)."""
    run = request.param
    cols = 256 // run + 2
    stored = numpy.empty((run + 1, cols), dtype=numpy.uint8)
    stored[0] = numpy.arange(cols) % 200 + 7
    stored[1:] = (numpy.arange(run * cols) % 256).reshape((run, cols), order="F")
    selected = stored[1:]
    return ([run + 1, cols], stored.tobytes(order="F"), selected.tobytes(order="F"),
            (selected != 0).astype(numpy.uint8).tobytes(order="F"))


def test_logical_runs_arrive_as_the_truth_of_their_bytes(capi, planted_logical):
    shape, data, planted, truth = planted_logical
    a = capi.wrap_new(0, shape, data)
    c = a[1:].clone()
    # Both stores of the clone, filled in one pass.
    assert capi.info(capi.get(c)) == (0, (shape[0] - 1, shape[1]), truth)
    assert element_bytes(c) == truth
    # The runtime array the capsule hands out for the view, filled alone.
    v = a[1:]
    assert capi.info(capi.get(v))[2] == truth
    assert element_bytes(a) == data
    # The whole selection one run: the single row of a 1-by-n array.
    row = capi.wrap_new(0, [1, len(planted)], planted)
    assert row[0].toarray().tobytes() == truth
    r = row[0].clone()
    assert runtime_bytes(r) == truth
    assert element_bytes(r) == truth
