"""__reduce__, pickle and copy: (type, (keywords, nested lists)) rebuilt by
the constructor's leading-dictionary form, for every type, complexity and
shape, empty ones included."""

import copy
import itertools
import math
import pickle
import sys

import pytest
from hypothesis import given, strategies as st

import vexlarmultidimarrayforpython as vx
from element_types import INT_RANGES, NUMERIC_NAMES, TYPE_NAMES
ROWS = [[1, 2, 3], [4, 5, 6]]


def elements(a):
    """Every element of the whole array, in storage order."""
    if a._is_complex:
        return [complex(r, i) for r, i in zip(a.real(), a.imag())]
    return list(a.noncomplex())


def assert_same_array(b, a):
    assert type(b) is type(a)
    assert b._is_complex is a._is_complex
    assert b.size == a.size
    assert elements(b) == elements(a)


def test_vexlar_package_names_the_types_by_their_qualified_names():
    """pickle finds a type through its qualified name, vexlar.<name>: the
    package vexlar beside the module holds the module's own objects."""
    import vexlar
    names = TYPE_NAMES + ["ShapeError", "SizeError"]
    assert sorted(vexlar.__all__) == sorted(names)
    for name in names:
        assert getattr(vexlar, name) is getattr(vx, name), name
    for name in TYPE_NAMES:
        t = getattr(vx, name)
        assert getattr(sys.modules[t.__module__], t.__qualname__) is t


def test_pickled_bytes_name_the_vexlar_package():
    data = pickle.dumps(vx.int16([[1, 2]]), protocol=0)
    assert b"vexlar" in data and b"vexlarmultidimarrayforpython" not in data
    assert_same_array(pickle.loads(data), vx.int16([[1, 2]]))


def test_reduce_form():
    a = vx.double(ROWS)
    assert a.__reduce__() == (vx.double, ({}, [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]))
    z = vx.double([[1 + 2j, 3]], is_complex=True)
    assert z.__reduce__() == (vx.double, ({"is_complex": True}, [[(1 + 2j), (3 + 0j)]]))
    assert vx.logical([[True, False]]).__reduce__()[1][1] == [[True, False]]
    assert vx.int8([[-1, 2]]).__reduce__()[1][1] == [[-1, 2]]
    assert vx.uint64([[2**64 - 1]]).__reduce__()[1][1] == [[2**64 - 1]]


def nested(shape, value):
    """A nested list of the given (nonempty) shape; entry (i0, i1, ...) is
    value(n) for its row-major number n."""
    counter = itertools.count(1)

    def level(d):
        if d == len(shape):
            return value(next(counter))
        return [level(d + 1) for _ in range(shape[d])]
    return level(0)


def shaped(shape, name, is_complex):
    if 0 in shape:
        return getattr(vx, name)(None, list(shape), is_complex=is_complex)
    if name == "logical":
        rows = nested(shape, lambda n: n % 3 == 0)
    elif is_complex:
        rows = nested(shape, lambda n: complex(n, n % 4))
    else:
        rows = nested(shape, lambda n: n)
    return getattr(vx, name)(rows, is_complex=is_complex)


SHAPES = [(2, 3), (1, 4), (4, 1), (2, 3, 4), (3, 1, 2), (1, 1)]
EMPTY_SHAPES = [(0, 0), (0, 3), (3, 0), (1, 0), (2, 0, 4), (0, 2, 5)]
KINDS = [(name, False) for name in TYPE_NAMES] + [(name, True) for name in NUMERIC_NAMES]


@pytest.mark.parametrize("name, is_complex", KINDS)
@pytest.mark.parametrize("shape", SHAPES + EMPTY_SHAPES)
def test_round_trip_every_type_and_shape(name, is_complex, shape):
    a = shaped(shape, name, is_complex)
    assert a.size == shape
    for b in (pickle.loads(pickle.dumps(a)), copy.copy(a), copy.deepcopy(a)):
        assert_same_array(b, a)


def test_extreme_values_round_trip():
    for a in (vx.uint64([[2**64 - 1, 2**63, 0]]), vx.int64([[-2**63, 2**63 - 1]]),
              vx.single([[0.1, -3.4028234663852886e38]]), vx.double([[float("inf"), -0.0]]),
              vx.int32([[-2**31, 2**31 - 1]], is_complex=True),
              vx.uint8([[255 + 255j]], is_complex=True)):
        assert_same_array(pickle.loads(pickle.dumps(a)), a)


def test_empty_arrays_keep_their_shape_through_the_size_keyword():
    assert vx.double().__reduce__() == (vx.double, ({}, []))
    assert vx.double(None, [3, 0]).__reduce__() == (vx.double, ({"size": (3, 0)}, []))
    assert vx.double(None, [0, 3]).__reduce__() == (vx.double, ({"size": (0, 3)}, []))
    assert vx.int8(None, [2, 0, 4], is_complex=True).__reduce__() == (
        vx.int8, ({"is_complex": True, "size": (2, 0, 4)}, []))
    assert vx.double(None, [2**40, 0]).__reduce__() == (vx.double, ({"size": (2**40, 0)}, []))
    assert vx.double(None, [2, 3])[1][3:].__reduce__() == (vx.double, ({"size": (1, 0)}, []))


def test_stored_forms_stay_loadable():
    assert_same_array(vx.double({}, [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]), vx.double(ROWS))
    assert_same_array(vx.double({"is_complex": True}, [[(1 + 2j), (3 + 0j)]]),
                      vx.double([[1 + 2j, 3]], is_complex=True))
    assert vx.double({}, []).size == (0, 0)
    assert vx.double({"size": (0, 3)}, []).size == (0, 3)
    # forms stored before element-less arrays took the size keyword
    assert vx.double({}, [[], [], []]).size == (3, 0)
    assert vx.int8({"is_complex": True, "size": (2, 0, 4)}, [[], []]).size == (2, 0, 4)
    # and views stored whole, before their trailing slice was applied
    assert_same_array(vx.double({}, [4.0, 5.0, 6.0]), vx.double([[4, 5, 6]]))


def test_views_pickle_what_they_show():
    a = vx.double(ROWS)
    assert a[1].__reduce__() == (vx.double, ({}, [4.0, 5.0, 6.0]))
    assert a[1][0:2].__reduce__() == (vx.double, ({}, [4.0, 5.0]))
    assert a[1][::-2].__reduce__() == (vx.double, ({}, [6.0, 4.0]))
    assert a[0:1].__reduce__() == (vx.double, ({}, [[1.0, 2.0, 3.0]]))
    assert a[::-1].__reduce__() == (vx.double, ({}, [[4.0, 5.0, 6.0], [1.0, 2.0, 3.0]]))
    assert a[0:2].__reduce__() == a.__reduce__()
    b = copy.copy(vx.double([[1, 2, 3]])[0][1:3])
    assert b.size == (1, 2) and elements(b) == [2.0, 3.0]
    b = copy.copy(a[1])
    assert b.size == (1, 3)
    assert elements(b) == [4.0, 5.0, 6.0]
    c = vx.int16(nested((2, 3, 4), lambda n: n - 1))
    form = c[1].__reduce__()[1][1]
    assert form == [[12, 13, 14, 15], [16, 17, 18, 19], [20, 21, 22, 23]]
    assert copy.copy(c[1]).size == (3, 4)
    assert copy.copy(c.noncomplex()).size == (1, 24)
    assert copy.copy(vx.double(None, [2, 0])[1]).size == (1, 0)


def test_copies_are_independent():
    a = vx.double(ROWS)
    for b in (copy.copy(a), copy.deepcopy(a)):
        b[0][0] = 100.0
        assert a[0][0] == 1.0
    b = copy.copy(a)
    a[1][1] = -5.0
    assert b[1][1] == 5.0


def test_reduce_releases_what_it_makes(runtime):
    arrays = [vx.double(ROWS), vx.int8([[1 + 1j]], is_complex=True), vx.uint16(None, [0, 4])]
    arrays.append(arrays[0][1])
    refs = [sys.getrefcount(a) for a in arrays]
    before = runtime.live()
    for _ in range(50):
        for source in arrays:
            copy.copy(source)
            source.__reduce__()
    del source
    assert runtime.live() == before
    assert [sys.getrefcount(a) for a in arrays] == refs


@pytest.mark.parametrize("op", [lambda a: a.__reduce__(), lambda a: a[1].__reduce__()],
                         ids=["reduce", "reduce-view"])
def test_reduced_form_of_very_many_dimensions_ends_in_recursion_error(very_many_dimensions, op):
    # The reduced form holds nested lists, one level per dimension.
    with pytest.raises(RecursionError, match="while building nested lists"):
        op(very_many_dimensions)
    assert very_many_dimensions.size[:2] == (2, 1)


def element_strategy(name, is_complex):
    if name == "logical":
        return st.booleans()
    if name in ("double", "single"):
        part = st.floats(allow_nan=False, width=64 if name == "double" else 32)
    elif is_complex:
        # complex elements travel as Python complex numbers: integer parts
        # that a double holds exactly
        low, high = INT_RANGES[name]
        part = st.integers(max(low, -2**53), min(high, 2**53))
    else:
        part = st.integers(*INT_RANGES[name])
    if is_complex:
        return st.tuples(part, part).map(lambda p: complex(*p))
    return part


DRAWN_SHAPES = st.lists(st.integers(0, 3), min_size=2, max_size=3).filter(lambda s: len(s) == 2 or s[-1] != 1)


@given(st.sampled_from(KINDS).flatmap(lambda kind: st.tuples(
    st.just(kind), DRAWN_SHAPES.flatmap(lambda s: st.tuples(st.just(s), st.lists(
        element_strategy(*kind), min_size=math.prod(s), max_size=math.prod(s)))))))
def test_round_trip_of_drawn_arrays(case):
    (name, is_complex), (shape, flat) = case
    if flat:
        values = iter(flat)
        a = getattr(vx, name)(nested(shape, lambda n: next(values)), is_complex=is_complex)
    else:
        a = getattr(vx, name)(None, shape, is_complex=is_complex)
    assert a.size == tuple(shape)
    assert_same_array(copy.deepcopy(a), a)
