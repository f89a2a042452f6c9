"""reshape(): new dimensions for the whole shared array, in place, with the
elements kept in column-major order (NumPy's order='F' is the oracle)."""

import itertools
import math
import sys

import numpy as np
import pytest
from hypothesis import given, strategies as st

import vexlarmultidimarrayforpython as vx

ROWS = [[1, 2, 3], [4, 5, 6]]
BAD_DIMS = "reshape() must be passed a nonempty sequence of nonnegative integers."

# NumPy (a release build) skews the debug interpreter's reference total.
uses_numpy = pytest.mark.no_refleak_check


def shape_of(rows):
    shape = []
    while isinstance(rows, list):
        shape.append(len(rows))
        rows = rows[0] if rows else None
    return shape


def column_major(rows):
    """The leaves of a rectangular nested list, first index fastest."""
    shape = shape_of(rows)
    out = []
    for index in itertools.product(*(range(n) for n in reversed(shape))):
        value = rows
        for i in reversed(index):
            value = value[i]
        out.append(value)
    return out


def from_column_major(flat, dims):
    """Nested lists of the given dimensions over a column-major sequence."""
    def level(d, offset, stride):
        if d == len(dims):
            return flat[offset]
        return [level(d + 1, offset + i * stride, stride * dims[d]) for i in range(dims[d])]
    return level(0, 0, 1)


def model(rows, dims):
    """reshape of the pure-Python model: the column-major sequence read
    with the new dimensions."""
    return from_column_major(column_major(rows), list(dims))


def elements(a):
    """The array's elements as nested lists shaped a.size; no buffer export
    stays behind."""
    if a._is_complex:
        flat = [complex(r, i) for r, i in zip(a.real(), a.imag())]
        return from_column_major(flat, list(a.size))
    with a.tomemoryview() as m:
        return m.tolist()


def nested(shape, start=1):
    """A nested list of consecutive numbers with the given shape, the last
    index fastest."""
    counter = itertools.count(start)

    def level(d):
        return next(counter) if d == len(shape) else [level(d + 1) for _ in range(shape[d])]
    return level(0)


@pytest.mark.parametrize("name, shape, new, expected_size", [
    ("double", (2, 3), (3, 2), (3, 2)),
    ("double", (2, 3), (1, 6), (1, 6)),
    ("double", (2, 3), (6, 1), (6, 1)),
    ("double", (2, 3), (1, 6, 1, 1), (1, 6)),
    ("double", (2, 3), (1, 1, 6), (1, 1, 6)),
    ("int16", (2, 3, 4), (4, 6), (4, 6)),
    ("int16", (4, 6), (2, 3, 4), (2, 3, 4)),
    ("uint8", (3, 4), (2, 2, 3), (2, 2, 3)),
    ("single", (1, 12), (2, 1, 6), (2, 1, 6)),
    ("uint64", (2, 2), (4, 1), (4, 1)),
    ("logical", (2, 3), (3, 2), (3, 2)),
])
def test_reshape_keeps_the_column_major_sequence(name, shape, new, expected_size):
    rows = nested(shape)
    if name == "logical":
        rows = from_column_major([v % 2 == 0 for v in column_major(rows)], list(shape))
    a = getattr(vx, name)(rows)
    assert a.reshape(*new) is a
    assert a.size == expected_size
    assert elements(a) == model(rows, expected_size)
    assert a.get_bytewise_strides() == tuple(
        a.itemsize * math.prod(expected_size[:i]) for i in range(len(expected_size)))
    assert a.buffer_info()[1] == math.prod(shape)


@uses_numpy
@pytest.mark.parametrize("shape, new", [((2, 3), (3, 2)), ((2, 3, 4), (4, 6)), ((4, 6), (2, 3, 4)),
                                        ((3, 4), (2, 2, 3)), ((1, 12), (12, 1))])
def test_reshape_agrees_with_numpy_fortran_order(shape, new):
    rows = nested(shape)
    a = vx.int32(rows)
    a.reshape(*new)
    assert elements(a) == np.reshape(np.array(rows), new, order="F").tolist()


def test_reshape_example_and_argument_forms():
    class Extent(int):
        pass

    for dims in [(3, 2), ((3, 2),), ([3, 2],), (Extent(3), 2), (range(3, 1, -1),)]:
        a = vx.double(ROWS)
        assert a.reshape(*dims) is a
        assert a.size == (3, 2)
        assert [list(row) for row in a] == [[1.0, 5.0], [4.0, 3.0], [2.0, 6.0]]


def test_reshape_counts_bools_as_ints():
    a = vx.double(ROWS)
    a.reshape(True, 6)
    assert a.size == (1, 6)


def test_complex_array_keeps_complexity_and_values():
    rows = [[1 + 1j, 2 - 2j, 3j], [4, 5 + 5j, -6j]]
    a = vx.double(rows, is_complex=True)
    a.reshape(3, 2)
    assert a._is_complex is True
    assert elements(a) == model(rows, (3, 2))


def test_views_see_the_new_shape():
    a = vx.double(ROWS)
    v = a[0:2]
    a.reshape(3, 2)
    assert v.get_bytewise_strides() == (8, 24)
    assert a.get_bytewise_strides() == (8, 24)
    assert [list(row) for row in v] == [[1.0, 5.0], [4.0, 3.0]]


def test_slice_view_reshapes_its_whole_array():
    a = vx.double(ROWS)
    v = a[0:1]
    assert v.reshape(3, 2) is v
    assert a.size == (3, 2)


class FailingSequence:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise KeyError(i)
        return 2


class LyingLength:
    def __len__(self):
        return 10**6

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        return 3 if i == 0 else 2


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((6,), {}, ValueError, BAD_DIMS),
    (([6],), {}, ValueError, BAD_DIMS),
    ((), {}, ValueError, BAD_DIMS),
    ((None,), {}, ValueError, BAD_DIMS),
    (([],), {}, ValueError, BAD_DIMS),
    ((-1, 6), {}, ValueError, BAD_DIMS),
    ((6, -1), {}, ValueError, BAD_DIMS),
    ((2.0, 3), {}, ValueError, BAD_DIMS),
    (("ab",), {}, ValueError, BAD_DIMS),
    ((2**63, 1), {}, ValueError, BAD_DIMS),
    ((2**64 + 6, 1), {}, ValueError, BAD_DIMS),
    ((FailingSequence(),), {}, RuntimeError, "Item 1 could not be retrieved from the value passed to reshape()."),
    ((LyingLength(),), {}, RuntimeError, "Item 2 could not be retrieved from the value passed to reshape()."),
    ((4, 2), {}, vx.ShapeError,
     "number of elements specified by arguments to reshape() (8) does not match current number (6)."),
    ((0, 6), {}, vx.ShapeError,
     "number of elements specified by arguments to reshape() (0) does not match current number (6)."),
    ((2**62, 2**62), {}, vx.ShapeError,
     "number of elements specified by arguments to reshape() (21267647932558653966460912964485513216) "
     "does not match current number (6)."),
    ((2**32, 2**32, 6), {}, vx.ShapeError,
     "number of elements specified by arguments to reshape() (110680464442257309696) "
     "does not match current number (6)."),
    ((3, 2), {"order": 1}, ValueError, "reshape() does not accept keyword arguments."),
    ((4, 2), {"order": 1}, vx.ShapeError,
     "number of elements specified by arguments to reshape() (8) does not match current number (6)."),
])
def test_refusals_leave_the_array_untouched(args, kwargs, error, message):
    a = vx.double(ROWS)
    v = a[0:2]
    with pytest.raises(error) as e:
        a.reshape(*args, **kwargs)
    assert type(e.value) is error
    assert str(e.value) == message
    assert a.size == (2, 3)
    assert v.get_bytewise_strides() == (8, 16)
    assert elements(a) == ROWS


def test_partial_array_is_refused():
    a = vx.double(ROWS)
    for view in (a[0], a[1][0:2], a.noncomplex()):
        with pytest.raises(RuntimeError) as e:
            view.reshape(3, 1)
        assert str(e.value) == "reshape() not supported for a partial array."
    assert a.size == (2, 3)


def test_empty_arrays():
    a = vx.double()
    with pytest.raises(vx.ShapeError) as e:
        a.reshape(1, 1)
    assert str(e.value) == "number of elements specified by arguments to reshape() (1) does not match current number (0)."
    a.reshape(0, 5, 0)
    assert a.size == (0, 5, 0)
    assert a.get_bytewise_strides() == (8, 0, 0)
    a.reshape(3, 0)
    assert a.size == (3, 0)
    assert a.get_bytewise_strides() == (8, 24)
    assert a.buffer_info()[1] == 0


def test_empty_array_refuses_extents_whose_strides_overflow():
    a = vx.double()
    with pytest.raises(ValueError) as e:
        a.reshape(2**62, 4, 0)
    assert str(e.value) == BAD_DIMS
    assert a.size == (0, 0)
    a.reshape(0, 2**62, 2**62)
    assert a.size == (0, 2**62, 2**62)


def test_reshape_is_refused_while_the_buffer_is_exported():
    a = vx.double(ROWS)
    m = a.tomemoryview()
    with pytest.raises(BufferError) as e:
        a.reshape(3, 2)
    assert str(e.value) == "reshape() not supported while the array's buffer is exported."
    assert m.tolist() == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
    m.release()
    a.reshape(3, 2)
    assert a.size == (3, 2)


def test_old_views_of_a_reshaped_array_do_not_read_outside_it():
    a = vx.double(nested((2, 3, 4)))
    v = a[1]
    w = a[1][2]
    a.reshape(24, 1)
    assert v.__reduce__()[1][1] == [13.0]
    with pytest.raises(RuntimeError):
        w.__reduce__()
    a.reshape(1, 24)
    with pytest.raises(RuntimeError):
        v.__reduce__()


# Entry numbers of the runtime (see runtime/RuntimeEntry.hpp).
TAKE_BUFFER, ADOPT_BUFFER, ADOPT_BUFFER_WITH_LAYOUT, NEW_FACTORY = 60, 11, 110, 14


@pytest.mark.parametrize("entries", [[TAKE_BUFFER], [ADOPT_BUFFER, ADOPT_BUFFER_WITH_LAYOUT], [NEW_FACTORY]])
@pytest.mark.parametrize("is_complex", [False, True])
def test_runtime_failure_keeps_shape_and_elements(runtime, entries, is_complex):
    rows = [[1 + 2j, 3, 5], [2, 4 - 1j, 6]] if is_complex else ROWS
    a = vx.double(rows, is_complex=is_complex)
    before = elements(a)
    try:
        for entry in entries:
            runtime.fail_next(entry, 1)
        with pytest.raises(RuntimeError):
            a.reshape(3, 2)
    finally:
        runtime.reset()
    assert a.size == (2, 3)
    assert elements(a) == before
    assert a.reshape(3, 2) is a
    assert elements(a) == model(before, (3, 2))
    assert a.clone().size == (3, 2)


def test_reshape_releases_what_it_makes(runtime):
    a = vx.int32(nested((4, 6)))
    shapes = [(6, 4), (2, 3, 4), (24, 1), (4, 6)]
    refs = sys.getrefcount(a)
    a.reshape(1, 24)
    before = runtime.live()
    for _ in range(25):
        for shape in shapes:
            a.reshape(*shape)
        a.reshape([1, 24])
        with pytest.raises(vx.ShapeError):
            a.reshape(5, 5)
    assert runtime.live() == before
    assert sys.getrefcount(a) == refs
    assert elements(a)[0] == column_major(nested((4, 6)))



def factorizations(count):
    """Strategy: dimension tuples of at least two entries whose product is count."""
    def split(n, parts):
        if parts == 1:
            return st.just((n,))
        if n == 0:
            return st.tuples(*[st.integers(0, 4)] * (parts - 1)).map(lambda t: t + (0,))
        divisors = [d for d in range(1, n + 1) if n % d == 0]
        return st.sampled_from(divisors).flatmap(lambda d: split(n // d, parts - 1).map(lambda t: (d,) + t))
    return st.integers(2, 5).flatmap(lambda parts: split(count, parts))


SHAPES = st.lists(st.integers(0, 4), min_size=2, max_size=4).filter(lambda s: len(s) <= 2 or s[-1] != 1)


@given(SHAPES.flatmap(lambda s: st.tuples(st.just(s), st.lists(factorizations(math.prod(s)), min_size=1,
                                                                   max_size=3))))
def test_reshape_sequences_agree_with_the_model(case):
    shape, steps = case
    rows = nested(shape) if 0 not in shape else None
    a = vx.int16(rows) if rows is not None else vx.int16(None, shape)
    flat = column_major(rows) if rows is not None else []
    for dims in steps:
        expected = list(dims)
        while len(expected) > 2 and expected[-1] == 1:
            expected.pop()
        assert a.reshape(dims) is a
        assert a.size == tuple(expected)
        if flat:
            assert elements(a) == from_column_major(flat, expected)
        assert a.buffer_info()[1] == len(flat)
