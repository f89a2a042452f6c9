"""Element placement: every element type, real and complex, built from random
nested lists of one to four levels, compared with NumPy's reading of the same
nesting. Real arrays are read back through their buffer, which shows the
column-major storage, so agreement with numpy.array(nested) shows every
element landed at its column-major place; complex arrays are read through
integer indexing."""

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import vexlarmultidimarrayforpython as vx

DTYPES = {
    "double": np.float64, "single": np.float32,
    "int8": np.int8, "uint8": np.uint8, "int16": np.int16, "uint16": np.uint16,
    "int32": np.int32, "uint32": np.uint32, "int64": np.int64, "uint64": np.uint64,
    "logical": np.bool_,
}


def values(a):
    """The elements of `a` as a NumPy array of shape a.size: real arrays
    through the buffer protocol, complex ones (which export no buffer
    format) element by element through integer indexing."""
    if not a._is_complex:
        return np.asarray(a)

    def nested(view, dims):
        if len(dims) == 1:
            return [view[k] for k in range(dims[0])]
        return [nested(view[k], dims[1:]) for k in range(dims[0])]

    return np.array(nested(a, a.size), dtype=complex).reshape(a.size)


def expected_size(shape):
    """The array size of a nesting of the given (nonzero) lengths."""
    if len(shape) == 1:
        return (1,) + tuple(shape)
    shape = list(shape)
    while len(shape) > 2 and shape[-1] == 1:
        shape.pop()
    return tuple(shape)


def random_elements(name, shape, rng):
    """Random elements of the element type (full range for the integers)."""
    dtype = DTYPES[name]
    if name == "logical":
        return rng.random(shape) < 0.5
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        return rng.integers(info.min, info.max, size=shape, dtype=dtype, endpoint=True)
    return (rng.standard_normal(shape) * 1e3).astype(dtype)


def random_parts(name, shape, rng):
    """Random complex elements whose parts the element type holds exactly."""
    dtype = DTYPES[name]
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        low, high = max(int(info.min), -2 ** 52), min(int(info.max), 2 ** 52)
        parts = rng.integers(low, high, size=(2,) + shape, endpoint=True).astype(float)
    else:
        parts = (rng.standard_normal((2,) + shape) * 1e3).astype(dtype).astype(float)
    return parts[0] + 1j * parts[1]


shapes = st.lists(st.integers(1, 4), min_size=1, max_size=4).map(tuple)
seeds = st.integers(0, 2 ** 32 - 1)
# Each example is one shape and one seed; the checks on example size do not apply.
QUIET = [HealthCheck.data_too_large, HealthCheck.too_slow]


@pytest.mark.parametrize("name", sorted(DTYPES))
@settings(max_examples=30, deadline=None, suppress_health_check=QUIET)
@given(shape=shapes, seed=seeds)
def test_real_placement_matches_numpy(name, shape, seed):
    oracle = random_elements(name, shape, np.random.default_rng(seed))
    nested = oracle.tolist()
    a = getattr(vx, name)(nested)
    size = expected_size(shape)
    assert a.size == size
    got = values(a)
    assert got.dtype == oracle.dtype
    np.testing.assert_array_equal(got, np.array(nested, dtype=DTYPES[name]).reshape(size))


@pytest.mark.parametrize("name", sorted(set(DTYPES) - {"logical"}))
@settings(max_examples=15, deadline=None, suppress_health_check=QUIET)
@given(shape=shapes, seed=seeds)
def test_complex_placement_matches_numpy(name, shape, seed):
    oracle = random_parts(name, shape, np.random.default_rng(seed))
    a = getattr(vx, name)(oracle.tolist(), is_complex=True)
    size = expected_size(shape)
    assert a.size == size
    np.testing.assert_array_equal(values(a), oracle.reshape(size))


@pytest.mark.parametrize("name", sorted(DTYPES))
@settings(max_examples=20, deadline=None, suppress_health_check=QUIET)
@given(shape=st.lists(st.integers(1, 4), min_size=2, max_size=4).map(tuple), seed=seeds)
def test_vector_with_size_fills_column_major(name, shape, seed):
    flat = random_elements(name, (int(np.prod(shape)),), np.random.default_rng(seed)).tolist()
    oracle = np.array(flat, dtype=DTYPES[name]).reshape(expected_size(shape), order="F")
    np.testing.assert_array_equal(values(getattr(vx, name)(vector=flat, size=list(shape))), oracle)
    # a flat initializer with the same size is read the same way
    np.testing.assert_array_equal(values(getattr(vx, name)(flat, list(shape))), oracle)


@pytest.mark.parametrize("shape", [(33, 70), (64, 64), (100, 1), (1, 100), (2, 65), (31, 3, 33)])
@pytest.mark.parametrize("name", ["double", "int8", "logical"])
def test_placement_of_larger_shapes(name, shape):
    oracle = (np.arange(int(np.prod(shape))) % 7).astype(DTYPES[name]).reshape(shape)
    a = getattr(vx, name)(oracle.tolist())
    assert a.size == shape
    np.testing.assert_array_equal(values(a), oracle)
