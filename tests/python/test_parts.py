"""real(), imag(), noncomplex() and the attributes _real, _imag and _data:
new, independent 1-by-N arrays of the whole runtime array's values in
column-major storage order, whatever view they are taken of."""

import struct
import sys

import numpy
import pytest

import vexlarmultidimarrayforpython as vx
from element_types import NUMERIC_NAMES, TYPE_NAMES
from stores import element_bytes

ROWS = [[1, 2, 3], [4, 5, 6]]
COMPLEX_ROWS = [[1 + 2j, 3 + 4j], [5 + 6j, 7 + 8j]]


def storage_order(rows):
    """The elements of a two-level nested list in column-major order."""
    return [rows[i][j] for j in range(len(rows[0])) for i in range(len(rows))]


def single(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def values(part):
    """The values of a part object, read through its element iteration."""
    return list(part)


def check_part(part, typ, expected):
    assert type(part) is type(typ)
    assert part._is_complex is False
    assert part.size == (len(expected),)
    assert len(part) == len(expected)
    assert values(part) == expected


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_noncomplex_holds_the_elements_in_storage_order(name):
    rows = [[True, False, True], [False, False, True]] if name == "logical" else ROWS
    a = getattr(vx, name)(rows)
    expected = storage_order(rows)
    check_part(a.noncomplex(), a, expected)
    check_part(a._data, a, expected)


@pytest.mark.parametrize("name", NUMERIC_NAMES)
def test_real_and_imag_of_complex_arrays(name):
    rows = COMPLEX_ROWS
    if name.startswith("uint"):
        rows = [[complex(abs(z.real), abs(z.imag)) for z in row] for row in rows]
    a = getattr(vx, name)(rows, is_complex=True)
    z = storage_order(rows)
    as_element = float if name in ("double", "single") else int
    for part in (a.real(), a._real):
        check_part(part, a, [as_element(v.real) for v in z])
    for part in (a.imag(), a._imag):
        check_part(part, a, [as_element(v.imag) for v in z])


def test_complex_double_example_column_by_column():
    a = vx.double(COMPLEX_ROWS, is_complex=True)
    assert values(a.real()) == [1.0, 5.0, 3.0, 7.0]
    assert values(a.imag()) == [2.0, 6.0, 4.0, 8.0]


def test_parts_of_views_cover_the_whole_array():
    a = vx.int32(ROWS)
    for view in (a[1], a[0:1], a[1][0:2]):
        assert values(view.noncomplex()) == [1, 4, 2, 5, 3, 6]
    z = vx.double(COMPLEX_ROWS, is_complex=True)
    assert values(z[0].real()) == [1.0, 5.0, 3.0, 7.0]
    assert values(z[1:2].imag()) == [2.0, 6.0, 4.0, 8.0]


def test_parts_keep_full_width_values():
    a = vx.uint64([[2**64 - 1, 2**63]])
    assert values(a.noncomplex()) == [2**64 - 1, 2**63]
    b = vx.int64([[-2**63, 2**63 - 1]])
    assert values(b._data) == [-2**63, 2**63 - 1]
    s = vx.single([[0.1]])
    assert values(s.noncomplex()) == [single(0.1)]


def test_complex_64_bit_parts_keep_their_full_width(capi):
    import struct
    parts = [(2**64 - 1, 2**63 + 1), (1, 2**64 - 2)]
    data = b"".join(struct.pack("<QQ", re, im) for re, im in parts)
    z = capi.wrap_new(22, (1, 2), data)
    assert type(z) is vx.uint64 and z._is_complex
    assert values(z.real()) == [2**64 - 1, 1]
    assert values(z.imag()) == [2**63 + 1, 2**64 - 2]
    data = struct.pack("<qqqq", -2**63, 2**63 - 1, 2**63 - 1, -2**63 + 1)
    w = capi.wrap_new(21, (2, 1), data)
    assert values(w._real) == [-2**63, 2**63 - 1]
    assert values(w._imag) == [2**63 - 1, -2**63 + 1]


def test_part_of_an_empty_array_is_empty():
    p = vx.double().noncomplex()
    assert p.size == (0,)
    assert len(p) == 0
    assert values(p) == []


def test_part_of_a_part_and_reshape_of_a_part():
    p = vx.double(ROWS).noncomplex()
    assert values(p.noncomplex()) == values(p)
    with pytest.raises(RuntimeError) as e:
        p.reshape(3, 2)
    assert str(e.value) == "reshape() not supported for a partial array."


REAL_IMAG_MESSAGE = "real() and imag() can be called only on a complex array."
NONCOMPLEX_MESSAGE = "noncomplex() must not be called on a complex array."


@pytest.mark.parametrize("make, op, message", [
    (lambda: vx.double(ROWS), lambda a: a.real(), REAL_IMAG_MESSAGE),
    (lambda: vx.double(ROWS), lambda a: a.imag(), REAL_IMAG_MESSAGE),
    (lambda: vx.int8(ROWS), lambda a: a._real, REAL_IMAG_MESSAGE),
    (lambda: vx.int8(ROWS), lambda a: a._imag, REAL_IMAG_MESSAGE),
    (lambda: vx.logical([[True]]), lambda a: a.real(), REAL_IMAG_MESSAGE),
    (lambda: vx.logical([[True]]), lambda a: a._imag, REAL_IMAG_MESSAGE),
    (lambda: vx.double(ROWS).noncomplex(), lambda a: a.real(), REAL_IMAG_MESSAGE),
    (lambda: vx.double(COMPLEX_ROWS, is_complex=True), lambda a: a.noncomplex(), NONCOMPLEX_MESSAGE),
    (lambda: vx.uint16([[1]], is_complex=True), lambda a: a._data, NONCOMPLEX_MESSAGE),
])
def test_wrong_complexity_is_refused(make, op, message):
    a = make()
    with pytest.raises(ValueError) as e:
        op(a)
    assert str(e.value) == message


def test_parts_are_independent_of_their_source():
    a = vx.double(ROWS)
    p = a.noncomplex()
    p[0] = 100.0
    assert a[0][0] == 1.0
    a[1][2] = -6.0
    assert values(p) == [100.0, 4.0, 2.0, 5.0, 3.0, 6.0]
    assert values(a.noncomplex())[5] == -6.0


def test_part_reflects_writes_made_before_it_through_views():
    z = vx.double(COMPLEX_ROWS, is_complex=True)
    z[1][0] = 9 - 9j
    assert values(z.real()) == [1.0, 9.0, 3.0, 7.0]
    assert values(z.imag()) == [2.0, -9.0, 4.0, 8.0]


def test_part_methods_take_no_arguments_and_attributes_are_read_only():
    a = vx.double(ROWS)
    with pytest.raises(TypeError):
        a.noncomplex(1)
    with pytest.raises(AttributeError):
        a._data = 1


@pytest.mark.parametrize("op", [lambda a: a.real(), lambda a: a._imag,
                                lambda a: a.noncomplex(), lambda a: a._data])
def test_parts_release_what_they_make(runtime, op):
    z = vx.double(COMPLEX_ROWS, is_complex=True)
    r = vx.int16(ROWS)
    refs = sys.getrefcount(z), sys.getrefcount(r)
    before = runtime.live()
    for _ in range(50):
        for source in (z, r):
            try:
                op(source)
            except ValueError:
                pass
    del source
    assert runtime.live() == before
    assert (sys.getrefcount(z), sys.getrefcount(r)) == refs


# --- Parts of large arrays -------------------------------------------------

# 999 by 601 elements: parts of 4.8 MB (double) are blocks of the size from
# which blocks are advised for huge pages, and no copy width divides them.
# NumPy's expectations are made in the fixtures, so that the tests
# themselves run only the module (and repeat cleanly in the leak runs).
LARGE = (999, 601)


def expected_part(values):
    """What a part holding NumPy's 1-D `values` shows: its bytes and a few
    of its elements by position."""
    count = values.size
    return values.tobytes(), {j: values[j].item() for j in (0, 1, count // 2, count - 1)}


@pytest.fixture(params=[(13, 3, "float64"), (14, 4, "float32"), (17, 7, "int16"), (22, 12, "uint64")],
                ids=["complex-double", "complex-single", "complex-int16", "complex-uint64"])
def large_complex(request):
    """(type code, part type code, element bytes of a complex array of LARGE
    in storage order, expected real part, expected imaginary part)."""
    code, part_code, dtype = request.param
    count = LARGE[0] * LARGE[1]
    k = numpy.arange(count)
    re = (k * 7 % 1000 - 500).astype(dtype)
    im = (k % 613 * 3 - 900).astype(dtype)
    if numpy.issubdtype(numpy.dtype(dtype), numpy.floating):
        re = re + numpy.asarray(0.25, dtype)
        im = im - numpy.asarray(0.5, dtype)
    pairs = numpy.empty((count, 2), dtype)
    pairs[:, 0], pairs[:, 1] = re, im
    return code, part_code, pairs.tobytes(), expected_part(re), expected_part(im)


def check_large_part(capi, part, typ, code, expected):
    data, samples = expected
    count = len(data) // part.itemsize
    assert type(part) is type(typ) and part._is_complex is False
    assert part.size == (count,)
    # The element copy and the runtime array (the capsule hands out the
    # part's one row as 1-by-N) hold NumPy's values.
    assert element_bytes(part) == data
    assert capi.info(capi.get(part)) == (code, (1, count), data)
    for j, value in samples.items():
        assert part[j] == value


def test_parts_of_a_large_complex_array_agree_with_numpy(capi, large_complex):
    code, part_code, data, re, im = large_complex
    z = capi.wrap_new(code, list(LARGE), data)
    check_large_part(capi, z.real(), z, part_code, re)
    check_large_part(capi, z._imag, z, part_code, im)
    # The source keeps its elements.
    assert element_bytes(z) == data


@pytest.fixture
def large_noncomplex():
    """Element bytes of a double and a logical array of LARGE and the parts
    NumPy expects of them: the doubles, and the truth of each logical byte
    (an array handed in may hold any byte)."""
    count = LARGE[0] * LARGE[1]
    doubles = numpy.arange(count, dtype=numpy.float64) * -1.5 + 0.125
    stored = (numpy.arange(count) * 37 % 256).astype(numpy.uint8)
    return ((3, doubles.tobytes(), expected_part(doubles)),
            (0, stored.tobytes(), expected_part((stored != 0).astype(numpy.uint8))))


def test_noncomplex_of_large_arrays_agrees_with_numpy(capi, large_noncomplex):
    for code, data, expected in large_noncomplex:
        a = capi.wrap_new(code, list(LARGE), data)
        check_large_part(capi, a.noncomplex(), a, code, expected)
        check_large_part(capi, a._data, a, code, expected)
