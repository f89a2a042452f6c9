"""toarray() and tomemoryview(): the elements handed to array.array (one
dimension left only) and to a read-only memoryview of the whole array."""

import array
import sys

import pytest

import vexlarmultidimarrayforpython as vx

ROWS = [[1, 2, 3], [4, 5, 6]]
ONE_DIMENSION = "toarray() can be called only on a one-dimensional sequence."

TYPE_CODES = [("double", "d"), ("single", "f"), ("int8", "b"), ("uint8", "B"),
              ("int16", "h"), ("uint16", "H"), ("int32", "i"), ("uint32", "I"),
              ("int64", "l"), ("uint64", "L"), ("logical", "B")]


@pytest.mark.parametrize("name, code", TYPE_CODES)
def test_row_to_array_uses_the_type_code_of_the_python_type(name, code):
    rows = [[True, False, True], [False, True, True]] if name == "logical" else ROWS
    a = getattr(vx, name)(rows)
    result = a[1].toarray()
    assert type(result) is array.array
    assert result.typecode == code
    assert result.tolist() == [int(x) if name == "logical" else x for x in rows[1]]


@pytest.mark.parametrize("name, value", [
    ("uint32", 2**32 - 1), ("int64", -2**63), ("int64", 2**63 - 1),
    ("uint64", 2**64 - 1), ("int8", -128), ("uint16", 65535),
])
def test_extreme_values_reach_array_array(name, value):
    assert getattr(vx, name)([[value]])[0].toarray().tolist() == [value]


def test_one_dimensional_objects():
    a = vx.double(ROWS)
    assert a[1].toarray() == array.array("d", [4.0, 5.0, 6.0])
    assert a.noncomplex().toarray() == array.array("d", [1.0, 4.0, 2.0, 5.0, 3.0, 6.0])
    assert a[1][0:2].toarray() == array.array("d", [4.0, 5.0])
    row = vx.double([1, 2, 3])
    assert row[0].toarray() == array.array("d", [1.0, 2.0, 3.0])
    assert row.noncomplex().toarray() == array.array("d", [1.0, 2.0, 3.0])
    z = vx.single([[1 + 2j, 3 - 4j]], is_complex=True)
    assert z.real().toarray() == array.array("f", [1.0, 3.0])
    assert z._imag.toarray() == array.array("f", [2.0, -4.0])
    assert vx.int16(None, [2, 0])[1].toarray() == array.array("h")
    # a whole array without rows yields nothing to refuse
    assert vx.double().toarray() == array.array("d")


@pytest.mark.parametrize("name", [name for name, _ in TYPE_CODES])
@pytest.mark.parametrize("select", [
    lambda a: a[1], lambda a: a[0][::-1], lambda a: a[2][1:4:2], lambda a: a[0][3:],
    lambda a: a.noncomplex(), lambda a: a[1:3][1], lambda a: a[::-1][0],
], ids=["row", "reversed", "stepped", "empty", "storage-order", "row-of-slice", "row-of-reversed"])
def test_rows_of_every_type_come_out_as_iteration_gives_them(name, select):
    rows = [[(3 * i + j) % 2 == 0 for j in range(4)] for i in range(3)] if name == "logical" else \
        [[3 * i + j for j in range(4)] for i in range(3)]
    v = select(getattr(vx, name)(rows))
    result = v.toarray()
    assert result.typecode == dict(TYPE_CODES)[name]
    assert result.tolist() == [int(x) if name == "logical" else x for x in v]


def test_logical_bytes_come_out_as_their_truth(capi):
    a = capi.wrap_new(0, [1, 4], bytes([2, 0, 255, 1]))
    assert a[0].toarray() == array.array("B", [1, 0, 1, 1])
    assert a.noncomplex().toarray() == array.array("B", [1, 0, 1, 1])


@pytest.mark.parametrize("make", [
    lambda: vx.double(ROWS),
    lambda: vx.double([1, 2, 3]),
    lambda: vx.int8([[[1, 2], [3, 4]], [[5, 6], [7, 8]]])[0],
    lambda: vx.double([[1 + 1j, 2]], is_complex=True)[0],
    lambda: vx.double(ROWS)[0:1],
])
def test_objects_with_more_than_one_dimension_or_complex_values_are_refused(make):
    a = make()
    with pytest.raises(RuntimeError) as e:
        a.toarray()
    assert str(e.value) == ONE_DIMENSION


def test_memoryview_of_the_whole_array():
    a = vx.double(ROWS)
    for obj in (a, a[1], a[0:1]):
        m = obj.tomemoryview()
        assert type(m) is memoryview
        assert m.shape == (2, 3)
        assert m.strides == (8, 16)
        assert m.format == "d"
        assert m.itemsize == 8
        assert m.readonly
        assert m.f_contiguous
        assert m.tolist() == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
        with pytest.raises(TypeError):
            m[0, 0] = 7.0
        m.release()


@pytest.mark.parametrize("name, fmt, itemsize", [
    ("logical", "?", 1), ("int64", "q", 8), ("uint64", "Q", 8), ("single", "f", 4), ("uint16", "H", 2),
])
def test_memoryview_formats(name, fmt, itemsize):
    m = getattr(vx, name)([[1, 0]]).tomemoryview()
    assert (m.format, m.itemsize, m.shape) == (fmt, itemsize, (1, 2))


def test_memoryview_of_a_complex_array_is_refused():
    with pytest.raises(ValueError) as e:
        vx.double([[1j]], is_complex=True).tomemoryview()
    assert str(e.value) == "format field is null."


def test_memoryview_sees_later_element_writes():
    a = vx.int32(ROWS)
    m = a.tomemoryview()
    a[1][2] = 60
    assert m.tolist()[1][2] == 60


def test_exports_release_what_they_make(runtime):
    a = vx.double(ROWS)
    row = a[1]
    refs = sys.getrefcount(a), sys.getrefcount(row)
    before = runtime.live()
    for _ in range(50):
        row.toarray()
        with pytest.raises(RuntimeError):
            a.toarray()
        with a.tomemoryview() as m:
            m.tolist()
    assert runtime.live() == before
    assert (sys.getrefcount(a), sys.getrefcount(row)) == refs
    a.reshape(3, 2)  # no export is left behind


@pytest.mark.parametrize("op", [
    lambda a: a.reshape(1, 1), lambda a: a.real(), lambda a: a.imag(), lambda a: a.noncomplex(),
    lambda a: a._real, lambda a: a._imag, lambda a: a._data, lambda a: a.toarray(),
    lambda a: a.tomemoryview(), lambda a: a.__reduce__(),
])
def test_output_entries_check_the_handle(capi, op):
    a = capi.uninitialized(vx.double)
    with pytest.raises(RuntimeError) as e:
        op(a)
    assert str(e.value) == "object not initialized."
