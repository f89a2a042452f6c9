"""Element placement: every element type, real and complex, built from random
nested lists of one to four levels, compared with NumPy's reading of the same
nesting. The array's buffer shows column-major storage, so agreement with
numpy.array(nested) shows every element landed at its column-major place."""

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import vexlarmultidimarrayforpython as vx

DTYPES = {
    "double": np.float64, "single": np.float32,
    "int8": np.int8, "uint8": np.uint8, "int16": np.int16, "uint16": np.uint16,
    "int32": np.int32, "uint32": np.uint32, "int64": np.int64, "uint64": np.uint64,
    "logical": np.bool_,
}


def values(a):
    if a._is_complex:
        re = np.asarray(a.real()).reshape(-1)
        im = np.asarray(a.imag()).reshape(-1)
        return (re + 1j * im).reshape(a.size, order="F")
    return np.asarray(a)


def expected_size(shape):
    """The array size of a nesting of the given (nonzero) lengths."""
    if len(shape) == 1:
        return (1,) + shape
    shape = list(shape)
    while len(shape) > 2 and shape[-1] == 1:
        shape.pop()
    return tuple(shape)


def element_strategy(name):
    dtype = DTYPES[name]
    if name == "logical":
        return st.booleans()
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        return st.integers(int(info.min), int(info.max))
    return st.floats(width=32, allow_nan=False)


def complex_part_strategy(name):
    dtype = DTYPES[name]
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        # parts travel as doubles: stay where a double is exact
        return st.integers(max(int(info.min), -2 ** 52), min(int(info.max), 2 ** 52)).map(float)
    return st.floats(width=32, allow_nan=False)


shapes = st.lists(st.integers(1, 4), min_size=1, max_size=4).map(tuple)


@pytest.mark.parametrize("name", sorted(DTYPES))
@settings(max_examples=25, deadline=None)
@given(data=st.data(), shape=shapes)
def test_real_placement_matches_numpy(name, data, shape):
    count = int(np.prod(shape))
    flat = data.draw(st.lists(element_strategy(name), min_size=count, max_size=count))
    nested = np.array(flat, dtype=object).reshape(shape).tolist()
    a = getattr(vx, name)(nested)
    size = expected_size(shape)
    assert a.size == size
    oracle = np.array(nested, dtype=DTYPES[name]).reshape(size)
    got = values(a)
    assert got.dtype == oracle.dtype
    np.testing.assert_array_equal(got, oracle)


@pytest.mark.parametrize("name", sorted(set(DTYPES) - {"logical"}))
@settings(max_examples=15, deadline=None)
@given(data=st.data(), shape=shapes)
def test_complex_placement_matches_numpy(name, data, shape):
    count = int(np.prod(shape))
    parts = data.draw(st.lists(st.tuples(complex_part_strategy(name), complex_part_strategy(name)),
                               min_size=count, max_size=count))
    flat = [complex(re, im) for re, im in parts]
    nested = np.array(flat, dtype=object).reshape(shape).tolist()
    a = getattr(vx, name)(nested, is_complex=True)
    size = expected_size(shape)
    assert a.size == size
    oracle = np.array(nested, dtype=np.complex128).reshape(size)
    if name == "single":
        oracle = oracle.astype(np.complex64).astype(np.complex128)
    np.testing.assert_array_equal(values(a), oracle)


@pytest.mark.parametrize("name", sorted(DTYPES))
@settings(max_examples=15, deadline=None)
@given(data=st.data(), shape=st.lists(st.integers(1, 4), min_size=2, max_size=4).map(tuple))
def test_vector_with_size_fills_column_major(name, data, shape):
    count = int(np.prod(shape))
    flat = data.draw(st.lists(element_strategy(name), min_size=count, max_size=count))
    a = getattr(vx, name)(vector=flat, size=list(shape))
    size = expected_size(shape)
    oracle = np.array(flat, dtype=DTYPES[name]).reshape(size, order="F")
    np.testing.assert_array_equal(values(a), oracle)
    # a flat initializer with the same size is read the same way
    if count > 1:
        np.testing.assert_array_equal(values(getattr(vx, name)(flat, list(shape))), oracle)


@pytest.mark.parametrize("shape", [(33, 70), (64, 64), (100, 1), (1, 100), (2, 65), (31, 3, 33)])
@pytest.mark.parametrize("name", ["double", "int8", "logical"])
def test_placement_of_larger_shapes(name, shape):
    oracle = (np.arange(int(np.prod(shape))) % 7).astype(DTYPES[name]).reshape(shape)
    a = getattr(vx, name)(oracle.tolist())
    assert a.size == shape
    np.testing.assert_array_equal(values(a), oracle)
