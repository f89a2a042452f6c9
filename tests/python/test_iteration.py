"""Iteration of array objects and the internal iterator "VXPyIter"."""

import numpy as np
import pytest

from element_types import TYPE_NAMES


def walk(vx, obj):
    """Iterates obj to the bottom: each view becomes the list of what it yields."""
    array_types = tuple(getattr(vx, name) for name in TYPE_NAMES)
    return [walk(vx, item) if isinstance(item, array_types) else item for item in obj]


def grid(shape):
    """Distinct integer values for an array of `shape`, with their NumPy form."""
    flat = list(range(1, int(np.prod(shape)) + 1))
    return flat, np.array(flat).reshape(shape, order="F")


# NumPy skews the interpreter's reference total, so its oracle tests run once.
@pytest.mark.no_refleak_check
@pytest.mark.parametrize("shape", [[2, 3], [3, 1], [1, 4], [2, 3, 4], [2, 1, 3, 2]])
def test_walk_matches_numpy_nesting(vx, shape):
    flat, oracle = grid(shape)
    a = vx.int32(vector=flat, size=shape)
    assert walk(vx, a) == oracle.tolist()


def test_views_and_scalars_per_step(vx):
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    rows = list(iter(a))
    assert len(rows) == 2
    assert all(type(r) is vx.double for r in rows)
    assert [list(r) for r in rows] == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
    # A 1-by-N array from a flat list yields its one row.
    flat = list(vx.double([7, 8, 9]))
    assert len(flat) == 1 and list(flat[0]) == [7.0, 8.0, 9.0]


@pytest.mark.parametrize("index, expected", [
    (lambda a: a[1:3], [[4, 5, 6], [7, 8, 9]]),
    (lambda a: a[::-1], [[10, 11, 12], [7, 8, 9], [4, 5, 6], [1, 2, 3]]),
    (lambda a: a[3:0:-2], [[10, 11, 12], [4, 5, 6]]),
    (lambda a: a[2], [7, 8, 9]),
    (lambda a: a[1][1:3], [5, 6]),
    (lambda a: a[0][::-1], [3, 2, 1]),
    (lambda a: a[2:2], []),
    (lambda a: a[1][3:], []),
], ids=["slice", "reversed", "step-2", "row", "row-slice", "row-reversed", "empty", "empty-row-slice"])
def test_walk_of_views(vx, index, expected):
    a = vx.int16([[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12]])
    assert walk(vx, index(a)) == expected


@pytest.mark.parametrize("size, expected", [([0, 3], []), ([0, 0], []), ([2, 0, 3], [[], []])])
def test_empty_extents(vx, size, expected):
    assert walk(vx, vx.double(size=size)) == expected


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_scalar_types_and_values(vx, name):
    if name == "logical":
        values, kind = [True, False], bool
    elif name in ("double", "single"):
        values, kind = [0.5, -1.25], float
    else:
        info = np.iinfo(name)
        values, kind = [int(info.min), int(info.max)], int
    (row,) = list(getattr(vx, name)([values]))
    items = list(row)
    assert items == values
    assert all(type(v) is kind for v in items)


def test_complex_scalars_stay_complex(vx):
    (row,) = list(vx.int8([[1, 2]], is_complex=True))
    items = list(row)
    assert items == [1 + 0j, 2 + 0j]
    assert all(type(v) is complex for v in items)


@pytest.mark.parametrize("part, expected", [
    ("noncomplex", [1.0, 4.0, 2.0, 5.0, 3.0, 6.0]),
    ("real", [1.0, 4.0, 2.0, 5.0, 3.0, 6.0]),
    ("imag", [0.5, 0.0, 0.0, 0.0, 0.0, -1.0]),
])
def test_parts_yield_their_scalars(vx, part, expected):
    source = vx.double([[1, 2, 3], [4, 5, 6]])
    if part != "noncomplex":
        source = vx.double([[1 + 0.5j, 2, 3], [4, 5, 6 - 1j]], is_complex=True)
    assert list(getattr(source, part)()) == expected


@pytest.mark.parametrize("shape, view, new_shape, rest", [
    ([2, 3, 4], lambda a: a, [2, 12], []),
    ([2, 3, 4], lambda a: a[1], [4, 6], []),
    ([2, 3], lambda a: a[1], [6, 1], []),
    ([2, 3], lambda a: a, [3, 2], [[2, 5], [3, 6]]),
], ids=["fewer-dims", "view-fewer-dims", "view-out-of-extent", "same-dims"])
def test_reshape_during_a_walk_stays_inside_the_array(vx, shape, view, new_shape, rest):
    count = 1
    for extent in shape:
        count *= extent
    a = vx.int32(vector=list(range(1, count + 1)), size=shape)
    it = iter(view(a))
    next(it)
    a.reshape(new_shape)
    assert walk(vx, it) == rest


def test_stop_iteration_repeats_and_iterators_are_independent(vx):
    a = vx.uint8([[1, 2]])
    first, second = iter(a[0]), iter(a[0])
    assert next(first) == 1
    assert list(second) == [1, 2]
    assert next(first) == 2
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(first)
        with pytest.raises(StopIteration):
            next(second)


def test_iterator_outlives_its_source_and_sees_later_writes(vx, runtime):
    with runtime.no_new_objects():
        a = vx.int64([[1, 2, 3]])
        it = iter(a[0])
        assert next(it) == 1
        a[0][2] = 2**40 + 1
        del a
        assert list(it) == [2, 2**40 + 1]
        del it


def test_iterator_type(vx):
    it = iter(vx.double([[1]]))
    assert iter(it) is it
    assert type(it).__name__ == "VXPyIter"
    assert type(it) is vx.VXPyIter
    with pytest.raises(TypeError):
        type(it)()


def test_failed_step_raises_and_moves_on(vx, runtime):
    row = vx.double([[1, 2, 3]])[0]
    it = iter(row)
    runtime.fail_next("QueryType", 19)
    with pytest.raises(RuntimeError, match="^Not enough memory available to support the request.$"):
        next(it)
    runtime.reset()
    assert list(it) == [2.0, 3.0]


def test_object_without_handle(vx, capi):
    with pytest.raises(RuntimeError, match=r"^object not initialized\.$"):
        iter(capi.uninitialized(vx.int8))
