"""The buffer protocol and the buffer queries: what is exported, checked
against NumPy and memoryview, and every refusal with its message."""

import ctypes
import sys

import numpy
import pytest

from element_types import ELEMENT_TYPES, column_major_bytes, element_type_id, sample_rows

PyBUF_SIMPLE = 0
PyBUF_WRITABLE = 0x1
PyBUF_FORMAT = 0x4
PyBUF_ND = 0x8
PyBUF_STRIDES = 0x18
PyBUF_C_CONTIGUOUS = 0x38
PyBUF_F_CONTIGUOUS = 0x58
PyBUF_ANY_CONTIGUOUS = 0x98
PyBUF_RECORDS_RO = PyBUF_STRIDES | PyBUF_FORMAT
PyBUF_FULL_RO = 0x100 | PyBUF_STRIDES | PyBUF_FORMAT

REAL_TYPES = [t for t in ELEMENT_TYPES if not t.is_complex]

# NumPy's release build skews the debug interpreter's reference total, so
# the leak runs cannot judge tests that hand arrays to NumPy.
hands_to_numpy = pytest.mark.no_refleak_check


def wrap_rows(capi, t, rows):
    dims = [len(rows), len(rows[0])]
    return capi.wrap_new(t.code, dims, column_major_bytes(rows, t))


@hands_to_numpy
@pytest.mark.parametrize("t", REAL_TYPES, ids=element_type_id)
def test_numpy_reads_the_element_copy_without_a_copy(capi, t):
    rows = sample_rows(t)
    a = wrap_rows(capi, t, rows)
    n = numpy.asarray(a)
    assert n.dtype == numpy.dtype(t.dtype) and n.shape == (2, 3)
    assert n.flags.f_contiguous and not n.flags.writeable
    assert n.strides == a.get_bytewise_strides()
    assert n.__array_interface__["data"][0] == a.buffer_info()[0]
    numpy.testing.assert_array_equal(n, numpy.array(rows, dtype=t.dtype))
    assert memoryview(a).tolist() == rows


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_exported_view_fields(capi, t):
    a = capi.wrap_new(t.code, [2, 3, 4])
    size = numpy.dtype(t.dtype).itemsize * (2 if t.is_complex else 1)
    view = capi.get_buffer(a, PyBUF_STRIDES | (PyBUF_FORMAT if t.format else 0))
    assert view == {"buf": a.buffer_info()[0], "len": 24 * size, "itemsize": size, "ndim": 3,
                    "readonly": 1, "format": t.format, "shape": (2, 3, 4),
                    "strides": (size, 2 * size, 6 * size), "suboffsets": None, "exporter": True}
    assert a.itemsize == size
    assert a.get_bytewise_strides() == view["strides"]
    assert a.buffer_info() == (view["buf"], 24)


@pytest.mark.parametrize("dims, strides", [
    ([2, 3], (8, 16)),
    ([0, 0], (8, 0)),
    ([0, 5], (8, 0)),
    ([1, 1], (8, 8)),
    ([2, 3, 1, 4], (8, 16, 48, 48)),
])
def test_strides_are_column_major(capi, dims, strides):
    a = capi.wrap_new(3, dims)
    assert a.get_bytewise_strides() == strides
    assert memoryview(a).strides == strides


def test_bytes_are_in_column_major_order(capi):
    t = REAL_TYPES[1]
    a = wrap_rows(capi, t, [[1, 2, 3], [4, 5, 6]])
    view = capi.get_buffer(a, PyBUF_STRIDES)
    raw = numpy.frombuffer(ctypes.string_at(view["buf"], view["len"]), dtype="float64")
    assert raw.tolist() == [1, 4, 2, 5, 3, 6]


def test_empty_array_exports_a_block_of_its_own(capi):
    a = capi.wrap_new(3, [0, 0])
    address, count = a.buffer_info()
    assert address != 0 and count == 0
    m = memoryview(a)
    assert (m.nbytes, m.shape, m.strides, m.tolist()) == (0, (0, 0), (8, 0), [])


@pytest.mark.parametrize("code, dims, flags, message", [
    (3, [1, 1], PyBUF_WRITABLE, "underlying buffer is not writable."),
    (3, [2, 3], PyBUF_FULL_RO | PyBUF_WRITABLE, "underlying buffer is not writable."),
    (13, [2, 3], PyBUF_WRITABLE | PyBUF_FORMAT, "underlying buffer is not writable."),
    (13, [2, 3], PyBUF_RECORDS_RO, "format field is null."),
    (22, [1, 1], PyBUF_FORMAT | PyBUF_C_CONTIGUOUS, "format field is null."),
    (3, [1, 4], PyBUF_C_CONTIGUOUS, "underlying buffer not C-contiguous."),
    (3, [1, 1], PyBUF_C_CONTIGUOUS | PyBUF_FORMAT, "underlying buffer not C-contiguous."),
    # Without strides the consumer assumes a row-major layout.
    (3, [2, 3], PyBUF_SIMPLE, "underlying buffer not C-contiguous."),
    (3, [2, 3], PyBUF_ND | PyBUF_FORMAT, "underlying buffer not C-contiguous."),
    (5, [3, 1, 2], PyBUF_ND, "underlying buffer not C-contiguous."),
], ids=["writable-1x1", "writable-full", "writable-before-format", "complex-format",
        "format-before-contiguity", "c-contiguous-row", "c-contiguous-1x1", "simple-2x3",
        "nd-2x3", "nd-3x1x2"])
def test_refused_requests(capi, code, dims, flags, message):
    a = capi.wrap_new(code, dims)
    refs = sys.getrefcount(a)
    for _ in range(3):
        with pytest.raises(ValueError) as info:
            capi.get_buffer(a, flags)
        assert str(info.value) == message
    # A refusal takes no reference and leaves the export count alone: the
    # next request is served and released as usual, and reshape (refused
    # while exports are outstanding) goes through.
    assert sys.getrefcount(a) == refs
    assert capi.get_buffer(a, PyBUF_STRIDES)["exporter"]
    assert sys.getrefcount(a) == refs
    a.reshape(list(reversed(dims)))


def test_views_share_the_export_count(capi):
    a = capi.wrap_new(3, [2, 3])
    exports = [memoryview(a[1]), memoryview(a[0:1])]
    for m in exports:
        with pytest.raises(BufferError):
            a.reshape([3, 2])
        m.release()
    a.reshape([3, 2])
    assert a.size == (3, 2)


@pytest.mark.parametrize("code, dims, flags", [
    (3, [2, 3], PyBUF_F_CONTIGUOUS),
    (3, [2, 3], PyBUF_ANY_CONTIGUOUS | PyBUF_FORMAT),
    (3, [2, 3], PyBUF_FULL_RO),
    (13, [2, 3], PyBUF_STRIDES),
    # One dimension longer than 1: the layout is row-major too.
    (3, [1, 3], PyBUF_SIMPLE),
    (3, [3, 1], PyBUF_ND | PyBUF_FORMAT),
    (3, [0, 4], PyBUF_SIMPLE),
], ids=["f-contiguous", "any-contiguous", "full", "complex-no-format", "simple-row",
        "nd-column", "simple-empty"])
def test_served_requests_receive_shape_and_strides(capi, code, dims, flags):
    a = capi.wrap_new(code, dims)
    view = capi.get_buffer(a, flags)
    assert view["shape"] == tuple(dims)
    assert view["strides"] == a.get_bytewise_strides()
    assert view["format"] == ("d" if flags & PyBUF_FORMAT else None)


@pytest.mark.parametrize("view", [lambda a: a[1], lambda a: a[0:1], lambda a: a[0][1:]],
                         ids=["row", "slice", "row-slice"])
def test_views_export_the_whole_array(capi, view):
    a = capi.wrap_new(9, [2, 3])
    v = view(a)
    assert capi.get_buffer(v, PyBUF_RECORDS_RO) == capi.get_buffer(a, PyBUF_RECORDS_RO)
    assert v.buffer_info() == a.buffer_info() and a.buffer_info()[1] == 6
    assert v.get_bytewise_strides() == (4, 8)
    assert memoryview(v).shape == (2, 3)


@hands_to_numpy
def test_complex_arrays_cannot_be_read_by_format_consumers(capi):
    a = capi.wrap_new(13, [2, 2])
    with pytest.raises(ValueError, match=r"^format field is null\.$"):
        memoryview(a)
    # NumPy falls back to reading the elements one by one: a copy, no view.
    assert numpy.asarray(a).__array_interface__["data"][0] != a.buffer_info()[0]


def test_request_without_view_record(capi):
    a = capi.wrap_new(3, [1, 1])
    with pytest.raises(RuntimeError, match=r"^null pointer to view object null\.$"):
        capi.get_buffer_without_view(a)


@hands_to_numpy
def test_exports_keep_the_element_copy_alive(capi, runtime):
    with runtime.no_new_objects():
        a = capi.wrap_new(11, [2, 2], numpy.array([[1, 2], [3, 4]], dtype="int64").tobytes(order="F"))
        n = numpy.asarray(a)
        m = memoryview(a)
        del a
        assert n.tolist() == [[1, 2], [3, 4]] and m.tolist() == [[1, 2], [3, 4]]
        del n, m
