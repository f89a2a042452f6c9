"""Element placement: every element type, real and complex, built from random
nested lists of one to four levels and read back through the array's buffer
(memoryview, with the strides of column-major storage) or, for complex
arrays, through integer indexing. Every element must come back at its place
in the nesting, so every element landed at its column-major position."""

import random
import struct

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import vexlarmultidimarrayforpython as vx
from array_model import ModelArray
from array_values import nested_of, values
from element_types import ELEMENT_TYPES, INT_RANGES, NUMERIC_NAMES, TYPE_NAMES
from stores import element_bytes, runtime_bytes

REAL_ELEMENT_TYPES = [t for t in ELEMENT_TYPES if not t.is_complex]


def as_single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def random_element(name, rng):
    """An element value that the element type holds exactly."""
    if name == "logical":
        return rng.random() < 0.5
    if name in INT_RANGES:
        return rng.randint(*INT_RANGES[name])
    x = rng.uniform(-1e3, 1e3)
    return as_single(x) if name == "single" else x


def random_complex(name, rng):
    if name in INT_RANGES:
        low, high = INT_RANGES[name]
        # parts travel as doubles: stay where a double is exact
        low, high = max(low, -2 ** 52), min(high, 2 ** 52)
        return complex(rng.randint(low, high), rng.randint(low, high))
    return complex(random_element(name, rng), random_element(name, rng))


def count_of(shape):
    n = 1
    for d in shape:
        n *= d
    return n


def expected_size(shape):
    """The array size of a nesting of the given (nonzero) lengths."""
    if len(shape) == 1:
        return (1,) + tuple(shape)
    shape = list(shape)
    while len(shape) > 2 and shape[-1] == 1:
        shape.pop()
    return tuple(shape)


shapes = st.lists(st.integers(1, 4), min_size=1, max_size=4).map(tuple)
seeds = st.integers(0, 2 ** 32 - 1)
# Each example is one shape and one seed; the checks on example size do not apply.
QUIET = [HealthCheck.data_too_large, HealthCheck.too_slow]
# Hypothesis keeps state between runs of a test and NumPy's debug build
# miscounts references: the leak-checking run runs these once. Leaks of
# construction are checked by the table tests and test_construction_faults.
once = pytest.mark.no_refleak_check


@once
@pytest.mark.parametrize("name", TYPE_NAMES)
@settings(deadline=None, suppress_health_check=QUIET)
@given(shape=shapes, seed=seeds)
def test_real_placement(name, shape, seed):
    rng = random.Random(seed)
    flat = [random_element(name, rng) for _ in range(count_of(shape))]
    a = getattr(vx, name)(nested_of(flat, shape))
    size = expected_size(shape)
    assert a.size == size
    assert values(a) == nested_of(flat, size)


@once
@pytest.mark.parametrize("name", NUMERIC_NAMES)
@settings(deadline=None, suppress_health_check=QUIET)
@given(shape=shapes, seed=seeds)
def test_complex_placement(name, shape, seed):
    rng = random.Random(seed)
    flat = [random_complex(name, rng) for _ in range(count_of(shape))]
    a = getattr(vx, name)(nested_of(flat, shape), is_complex=True)
    size = expected_size(shape)
    assert a.size == size
    assert values(a) == nested_of(flat, size)


@once
@pytest.mark.parametrize("name", TYPE_NAMES)
@settings(deadline=None, suppress_health_check=QUIET)
@given(shape=st.lists(st.integers(1, 4), min_size=2, max_size=4).map(tuple), seed=seeds)
def test_vector_with_size_fills_column_major(name, shape, seed):
    rng = random.Random(seed)
    flat = [random_element(name, rng) for _ in range(count_of(shape))]
    expected = nested_of(flat, expected_size(shape), column_major=True)
    assert values(getattr(vx, name)(vector=flat, size=list(shape))) == expected
    # a flat initializer with the same size is read the same way
    assert values(getattr(vx, name)(flat, list(shape))) == expected


@pytest.mark.parametrize("shape", [(33, 70), (64, 64), (100, 1), (1, 100), (2, 65), (31, 3, 33)])
@pytest.mark.parametrize("name", ["double", "int8", "logical"])
def test_placement_of_larger_shapes(name, shape):
    flat = [bool(k % 7) if name == "logical" else k % 7 for k in range(count_of(shape))]
    a = getattr(vx, name)(nested_of(flat, shape))
    assert a.size == shape
    assert values(a) == nested_of(flat, shape)


@pytest.mark.parametrize("name,fmt", [(t.name, t.format) for t in REAL_ELEMENT_TYPES])
def test_element_type_of_the_buffer(name, fmt):
    view = memoryview(getattr(vx, name)([[1, 0], [0, 1]]))
    assert view.format == fmt
    assert view.f_contiguous


# NumPy as an independent reader: it builds its own array from the nesting and
# reads this module's array through the buffer protocol.
NUMPY_TYPES = {t.name: t.dtype for t in REAL_ELEMENT_TYPES}


@once
@pytest.mark.parametrize("name", TYPE_NAMES)
@settings(deadline=None, suppress_health_check=QUIET)
@given(shape=shapes, seed=seeds)
def test_placement_matches_numpy(name, shape, seed):
    np = pytest.importorskip("numpy")
    rng = random.Random(seed)
    nested = nested_of([random_element(name, rng) for _ in range(count_of(shape))], shape)
    oracle = np.array(nested, dtype=NUMPY_TYPES[name]).reshape(expected_size(shape))
    got = np.asarray(getattr(vx, name)(nested))
    assert got.dtype == oracle.dtype
    assert got.flags.f_contiguous
    np.testing.assert_array_equal(got, oracle)


# Three and four dimensions are reordered plane by plane (the first and the
# last dimension, in tiles of 32 by 32): extents on both sides of a tile, a
# middle extent of 1, and a first extent of 1, for every element type, real
# and complex, against the pure-Python model of the same nesting.
@pytest.mark.parametrize("shape", [(33, 3, 34), (35, 1, 33), (1, 40, 33), (34, 2, 3, 33), (3, 4, 2, 5)],
                         ids=lambda shape: "x".join(map(str, shape)))
@pytest.mark.parametrize("name, is_complex", [(name, False) for name in TYPE_NAMES] +
                         [(name, True) for name in TYPE_NAMES if name != "logical"],
                         ids=lambda value: value if isinstance(value, str) else ("complex" if value else "real"))
def test_placement_of_three_and_four_dimensions_agrees_with_the_model(name, is_complex, shape):
    def element(k):
        if name == "logical":
            return k % 3 == 0
        value = k % 120 - 60 if name.startswith("int") else k % 250
        if name in ("double", "single"):
            value += 0.5
        return complex(value, value + 1) if is_complex else value

    nested = nested_of([element(k) for k in range(count_of(shape))], shape)
    a = getattr(vx, name)(nested, is_complex=is_complex)
    model = ModelArray(name, nested, is_complex)
    assert a.size == tuple(model.shape)
    assert values(a) == model.root.nested()


# Nestings of 4.8 MB and more: the parser's store is advised for huge pages
# like the blocks, and the reordering runs over planes of hundreds of
# elements. Both stores (the element copy through the buffer hook, the
# runtime array through the capsule) hold NumPy's column-major bytes of the
# same nesting; NumPy's expectations are made in the fixture, so that the
# test runs only the module.
LARGE_NESTINGS = [("double", False, (1000, 600), "float64"), ("int64", False, (60, 50, 200), "int64"),
                  ("double", True, (30, 50, 200), "complex128")]


@pytest.fixture(params=LARGE_NESTINGS, ids=lambda p: "%s%s-%s" % ("complex " if p[1] else "", p[0],
                                                                     "x".join(map(str, p[2]))))
def large_nesting(request):
    np = pytest.importorskip("numpy")
    name, is_complex, shape, dtype = request.param
    model = np.arange(count_of(shape)).astype(dtype).reshape(shape) * 3 - 1000
    if is_complex:
        model = model - 0.5j * model
    return name, is_complex, model.tolist(), model.shape, model.tobytes(order="F")


def test_large_nestings_fill_both_stores_in_column_major_order(capi, large_nesting):
    name, is_complex, nested, shape, expected = large_nesting
    a = getattr(vx, name)(nested, is_complex=is_complex)
    assert a.size == shape
    assert element_bytes(a) == expected
    assert runtime_bytes(a) == expected
