"""Item and slice assignment: the routing of keys, the four writers, their
conversion and shape errors, and that a refused assignment changes neither
the element copy nor the runtime array. Successful assignments are checked
against the same assignment on a NumPy array."""

import itertools
import math

import numpy as np
import pytest
from hypothesis import assume, given, settings, strategies as st

import vexlarmultidimarrayforpython as vx
from array_model import ModelArray, ModelView
from array_values import nested_of
from element_types import TYPE_NAMES
from hostile_values import Hook, self_containing, self_containing_twice
from indexing_support import Index, ReshapingIndex, as_list, make, require_reshape, single
from stores import element_bytes, runtime_bytes, state

SHAPE_ERROR = "unable to perform assignment because the left and right sides have a different shape."
COUNT_ERROR = "length of slice does not match number of elements."


def zeros(name, rows, cols, is_complex=False):
    return make(name, [[0] * cols for _ in range(rows)], is_complex)


def refused(a, do, error, message):
    """Runs the assignment `do`, expects it to fail with `error`/`message`
    and `a` (a whole array) to be unchanged in both stores."""
    before = state(a)
    with pytest.raises(error) as info:
        do()
    if message is not None:
        assert str(info.value) == message
    assert state(a) == before


# ---------------------------------------------------------------- routing

def test_keys_address_what_reads_address():
    a = zeros("double", 2, 3)
    r, v = a[0], a[0][1:3]
    r[2] = 5
    r[-1] += 1
    v[0] = 7
    v[-1] += 1
    a[True] = [1, 2, 3]
    w = a[0][::-1]
    w[0] = 9
    assert as_list(a) == [[0.0, 7.0, 9.0], [1.0, 2.0, 3.0]]
    v[:] = [8, 9]
    v[0:1] = [4]
    assert as_list(a[0]) == [0.0, 4.0, 9.0]
    assert (r[1], v[0], a[0][1]) == (4.0, 4.0, 4.0)


@pytest.mark.parametrize("target, key, value, error, message", [
    (lambda a: a[0], 3, 5, IndexError, "index has an invalid value: 3"),
    (lambda a: a[0], -4, 5, IndexError, "index has an invalid value: -4"),
    (lambda a: a[0][1:3], 2, 7, IndexError, "index has an invalid value: 2"),
    (lambda a: a, 2 ** 70, 1, OverflowError, None),
    (lambda a: a, 1.0, 1, RuntimeError, "index is not an integer or slice."),
    (lambda a: a, (0, 1), 1, RuntimeError, "index is not an integer or slice."),
    (lambda a: a, None, 1, RuntimeError, "index is not an integer or slice."),
    (lambda a: a, slice(None, None, 0), [1], ValueError, "slice step cannot be zero."),
    (lambda a: a, slice(None, None, Index(0)), [1], ValueError, "slice step cannot be zero."),
    (lambda a: a[0], slice(0, 2, False), [1, 2], ValueError, "slice step cannot be zero."),
    (lambda a: a, slice("x", None), [1], TypeError, None),
    (lambda a: a[0][::-1], slice(0, 1), [1], ValueError,
     "successive slices must both have a positive step size."),
    (lambda a: a[::-1], slice(0, 1), [[1, 2, 3]], ValueError,
     "successive slices must both have a positive step size."),
    (lambda a: a[0:2], slice(None, None, -1), [[1, 2, 3]], ValueError,
     "successive slices must both have a positive step size."),
])
def test_key_errors_change_nothing(target, key, value, error, message):
    a = zeros("double", 2, 3)
    view = target(a)

    def assign():
        view[key] = value
    refused(a, assign, error, message)


@pytest.mark.parametrize("target, key", [
    (lambda a: a, 0), (lambda a: a[0], 1), (lambda a: a, slice(0, 1)), (lambda a: a[0], slice(1, 2)),
])
def test_deletion_is_refused(target, key):
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    view = target(a)

    def delete():
        del view[key]
    refused(a, delete, TypeError, "array elements cannot be deleted.")


def test_empty_array_refuses_every_integer_key():
    z = vx.double()
    for key in (0, -1, 5):
        with pytest.raises(IndexError) as info:
            z[key] = 1
        assert str(info.value) == "index has an invalid value: %d" % key


# ------------------------------------------------------ element write

# (type, is_complex, value, read back)
GOOD_ELEMENTS = [
    ("double", False, 4.5, 4.5), ("double", False, True, 1.0), ("double", False, 3, 3.0),
    ("single", False, 0.1, single(0.1)), ("single", False, 1e39, float("inf")),
    ("int8", False, 127, 127), ("int8", False, -128, -128), ("uint8", False, 255, 255),
    ("int16", False, -32768, -32768), ("uint16", False, 65535, 65535),
    ("int32", False, -2 ** 31, -2 ** 31), ("uint32", False, 2 ** 32 - 1, 2 ** 32 - 1),
    ("int64", False, -2 ** 63, -2 ** 63), ("int64", False, True, 1),
    ("logical", False, 5, True), ("logical", False, 0, False),
    ("double", True, 1 + 2j, 1 + 2j), ("double", True, 2, 2 + 0j), ("single", True, 0.5j, 0.5j),
    ("int8", True, -3 + 4j, -3 + 4j), ("uint16", True, 7, 7 + 0j), ("int64", True, 2.0, 2 + 0j),
    ("single", False, 3.4028235e38, single(3.4028235e38)), ("int64", True, -2.0 ** 63, -2 ** 63 + 0j),
]


@pytest.mark.parametrize("name, is_complex, value, expected", GOOD_ELEMENTS)
def test_element_write(name, is_complex, value, expected):
    a = zeros(name, 2, 3, is_complex)
    row = a[1]
    a[1][2] = value
    assert a[1][2] == expected and row[2] == expected
    assert type(a[1][2]) is type(expected)
    # only element number 1 + 2 * 2 of the column-major storage changed
    item = a.itemsize
    data, runtime = state(a)
    assert data[:5 * item] == bytes(5 * item) and data[6 * item:] == b""
    if runtime is not None:
        assert runtime == data


def not_accepted(name, kind):
    return "vexlar.%s does not accept %s" % (name, kind)


COMPLEX_REFUSED = " complex values if 'is_complex' is not set to 'True'."
# (type, is_complex, value, error, message)
BAD_ELEMENTS = [
    ("double", False, 1j, TypeError, not_accepted("double", COMPLEX_REFUSED.strip()) ),
    ("single", False, 1j, TypeError, not_accepted("single", COMPLEX_REFUSED.strip())),
    ("int8", False, 128, OverflowError, "value (128) cannot be stored in a variable of type int8."),
    ("uint8", False, -1, OverflowError, "value (-1) cannot be stored in a variable of type uint8."),
    ("uint32", False, 2 ** 32, OverflowError, "value (4294967296) cannot be stored in a variable of type uint32."),
    ("int8", False, 1.0, TypeError, "vexlar.int8 does not accept floating-point values."),
    ("int64", False, 2 ** 64, OverflowError, "Python int too large to convert to C long"),
    ("logical", False, 0.5, TypeError, "vexlar.logical does not accept floating-point values."),
    ("logical", False, 1j, TypeError, not_accepted("logical", COMPLEX_REFUSED.strip())),
    ("double", False, "1", TypeError, "value is not numeric."),
    ("double", False, [1], TypeError, "sequence passed when scalar was expected."),
    ("double", False, None, TypeError, "value must not be 'None'."),
    ("double", False, object(), TypeError, "type does not match."),
    ("int8", True, 200 + 0j, OverflowError, None),
    ("int64", True, 2.0 ** 63, OverflowError, "value (9.22337e+18) cannot be stored in a variable of type int64."),
    ("uint8", True, -float("nan"), OverflowError, "value (nan) cannot be stored in a variable of type uint8."),
]


@pytest.mark.parametrize("name, is_complex, value, error, message", BAD_ELEMENTS)
def test_element_write_refused(name, is_complex, value, error, message):
    a = make(name, [[1, 0], [1, 1]], is_complex)

    def assign():
        a[0][1] = value
    refused(a, assign, error, message)


def test_array_object_is_not_a_scalar():
    a = vx.double([[1, 2], [3, 4]])
    refused(a, lambda: a[0].__setitem__(0, a), TypeError, "sequence passed when scalar was expected.")


# ------------------------------------------- slice of the last dimension

@pytest.mark.parametrize("key, value, row", [
    (slice(1, 3), [7, 8], [0, 7, 8, 0]),
    (slice(None, None, -1), [1, 2, 3, 4], [4, 3, 2, 1]),
    (slice(0, 4, 2), (5, 6), [5, 0, 6, 0]),
    (slice(2, 2), [], [0, 0, 0, 0]),
    (slice(0, 2), range(2), [0, 1, 0, 0]),
])
def test_last_dimension_slice(key, value, row):
    a = zeros("double", 2, 4)
    before = a[0]
    a[0][key] = value
    assert as_list(before) == [float(x) for x in row] and as_list(a[1]) == [0.0] * 4


@pytest.mark.parametrize("key, value, error, message", [
    (slice(0, 2), [1, 2, 3], ValueError, SHAPE_ERROR),
    (slice(0, 2), [1], ValueError, SHAPE_ERROR),
    (slice(0, 1), 5, ValueError, SHAPE_ERROR),
    (slice(0, 2), [[1, 2]], ValueError, SHAPE_ERROR),
    (slice(0, 2), [], ValueError, SHAPE_ERROR),
    (slice(0, 2), [1, None], TypeError, "value must not be 'None'."),
    (slice(0, 2), [1, "x"], ValueError, "elements of array are of different lengths or types."),
    (slice(0, 2), "xy", ValueError, "value passed to initializer must be numeric."),
    (slice(0, 2), [1, 1j], TypeError, not_accepted("double", COMPLEX_REFUSED.strip())),
])
def test_last_dimension_slice_refused(key, value, error, message):
    a = vx.double([[1, 2, 3, 4], [5, 6, 7, 8]])
    refused(a, lambda: a[0].__setitem__(key, value), error, message)


def test_last_dimension_slice_reads_right_side_first():
    a = vx.double([[1, 2, 3, 4], [5, 6, 7, 8]])
    a[0][0:4] = a[1]
    a[1][1:4] = a[1][0:3]
    assert as_list(a) == [[5.0, 6.0, 7.0, 8.0], [5.0, 5.0, 6.0, 7.0]]
    refused(a, lambda: a[0].__setitem__(slice(0, 4), a), ValueError, SHAPE_ERROR)


@pytest.mark.parametrize("name, is_complex, value, expected, error", [
    ("logical", False, [2, 0], [True, False], None),
    ("logical", False, [1.0, 0.0], None, TypeError),
    ("logical", False, [1j, 0], None, TypeError),
    ("int8", False, [1.5, 1], None, TypeError),
    ("int8", False, [300, 1], None, OverflowError),
    ("uint64", False, [2 ** 64 - 1, 0], [2 ** 64 - 1, 0], None),
    ("double", True, [1, 2j], [1 + 0j, 2j], None),
    ("single", False, [0.25, 3], [0.25, 3.0], None),
])
def test_last_dimension_slice_by_type(name, is_complex, value, expected, error):
    a = make(name, [[0, 0, 0]], is_complex)
    if error is None:
        a[0][0:2] = value
        assert as_list(a[0])[:2] == expected
    else:
        refused(a, lambda: a[0].__setitem__(slice(0, 2), value), error, None)


# ---------------------------------------------------------- sub-array

def test_subarray_assignment():
    a = zeros("double", 2, 3)
    r = a[1]
    a[1] = [1, 2, 3]
    assert as_list(r) == [1.0, 2.0, 3.0] and as_list(a[0]) == [0.0] * 3
    a[0] = a[1]
    assert as_list(a[0]) == [1.0, 2.0, 3.0]
    t = vx.double(size=[2, 2, 3])
    t[1] = [[1, 2, 3], [4, 5, 6]]
    assert (t[1][0][2], t[1][1][0], t[0][1][2]) == (3.0, 4.0, 0.0)
    u = vx.double(size=[3, 2, 2])
    w = u[1:3]
    w[0] = [[1, 2], [3, 4]]
    w[-1] = [[5, 6], [7, 8]]
    assert as_list(u) == [[[0.0, 0.0], [0.0, 0.0]], [[1.0, 2.0], [3.0, 4.0]], [[5.0, 6.0], [7.0, 8.0]]]
    c = vx.double(size=[2, 1])
    c[1] = [7]
    assert c[1][0] == 7.0
    e = vx.double(size=[2, 0])
    e[0] = []
    x = vx.logical(size=[2, 2])
    x[0] = [3, 0]
    assert as_list(x[0]) == [True, False]


@pytest.mark.parametrize("build, key, value, error, message", [
    (lambda: vx.double(size=[2, 3]), 0, [[1, 2, 3]], ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 3]), 0, [1, 2], ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 3]), 0, 7, ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 3]), 0, vx.double([[1, 2, 3]]), ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 3]), 0, [1, 2, None], TypeError, "value must not be 'None'."),
    (lambda: vx.double(size=[2, 1]), 1, 7, ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 0]), 0, [1], ValueError, SHAPE_ERROR),
    (lambda: vx.double(size=[2, 2, 3]), 1, [[1, 2, 3], [4, 5]], ValueError,
     "elements of array are of different lengths or types."),
    (lambda: vx.double(size=[2, 2, 3]), 1, [1, 2, 3], ValueError, SHAPE_ERROR),
    (lambda: vx.logical(size=[2, 2]), 0, [1.0, 0.0], TypeError,
     "vexlar.logical does not accept floating-point values."),
    (lambda: vx.uint16(size=[2, 2]), 0, [1, 70000], OverflowError,
     "value (70000) cannot be stored in a variable of type uint16."),
])
def test_subarray_assignment_refused(build, key, value, error, message):
    a = build()
    refused(a, lambda: a.__setitem__(key, value), error, message)


# ------------------------------------- slice before the last dimension

def rows32():
    return vx.double([[1, 2], [3, 4], [5, 6]])


@pytest.mark.parametrize("key, value, expected", [
    (slice(1, 3), [[10, 20], [30, 40]], [[1, 2], [10, 20], [30, 40]]),
    (slice(1, 3), [10, 20, 30, 40], [[1, 2], [10, 20], [30, 40]]),
    (slice(1, 3), [[10, 20, 30, 40]], [[1, 2], [10, 20], [30, 40]]),
    (slice(None, None, 2), [[10, 20], [30, 40]], [[10, 20], [3, 4], [30, 40]]),
    (slice(None, None, -1), [[10, 20], [30, 40], [50, 60]], [[50, 60], [30, 40], [10, 20]]),
    (slice(2, 2), [], [[1, 2], [3, 4], [5, 6]]),
    (slice(0, 2), rows32()[1:3], [[3, 4], [5, 6], [5, 6]]),
    (slice(0, 1), [[7, 8]], [[7, 8], [3, 4], [5, 6]]),
])
def test_leading_slice(key, value, expected):
    a = rows32()
    a[key] = value
    assert as_list(a) == [[float(x) for x in r] for r in expected]


def test_leading_slice_reads_its_own_array_first():
    a = rows32()
    a[0:2] = a[1:3]
    assert as_list(a) == [[3.0, 4.0], [5.0, 6.0], [5.0, 6.0]]


def test_leading_slice_through_views():
    a = rows32()
    v = a[1:3]
    v[0:1] = [[7, 8]]
    v[1:] = [9, 9]
    assert as_list(a) == [[1.0, 2.0], [7.0, 8.0], [9.0, 9.0]]
    v[-1:] = [0, 1]
    assert as_list(a[2]) == [0.0, 1.0]
    c = vx.double(size=[2, 3, 2])
    r = c[1]
    r[0:2] = [1, 2, 3, 4]
    assert as_list(c[1]) == [[1.0, 2.0], [3.0, 4.0], [0.0, 0.0]]


@pytest.mark.parametrize("build, key, value, error, message", [
    # count mismatches are found before the first write
    (rows32, slice(0, 2), [1, 2, 3], ValueError, COUNT_ERROR),
    (rows32, slice(0, 1), [1, 2, 3], ValueError, COUNT_ERROR),
    (rows32, slice(0, 2), 5, ValueError, COUNT_ERROR),
    (rows32, slice(0, 3), [[1, 2], [3, 4]], ValueError, COUNT_ERROR),
    (rows32, slice(2, 2), [1], ValueError, "slice is empty, but number of elements assigned is greater than zero."),
    (rows32, slice(0, 2), [], ValueError, "slice is nonempty but values are empty."),
    (rows32, slice(0, 2), [[]], ValueError, "slice is nonempty but values are empty."),
    (rows32, slice(0, 2), "ab", ValueError, "value passed to initializer must be numeric."),
    (rows32, slice(0, 2), [[1, 2], [3]], ValueError, "elements of array are of different lengths or types."),
    (rows32, slice(0, 2), [1, 2, 3, None], TypeError, "value must not be 'None'."),
    (lambda: vx.double(size=[3, 0]), slice(0, 2), [], ValueError, "slice is nonempty but values are empty."),
    (lambda: vx.double(size=[3, 0]), slice(0, 2), [1], ValueError, COUNT_ERROR),
    (lambda: vx.logical(size=[3, 2]), slice(0, 1), [[1, 0.5]], TypeError,
     "vexlar.logical does not accept floating-point values."),
])
def test_leading_slice_refused(build, key, value, error, message):
    a = build()
    refused(a, lambda: a.__setitem__(key, value), error, message)


# ------------------------------------- the right side changes the target

class Reshaping:
    """A sequence whose item access reshapes `target` part-way."""

    def __init__(self, target, values, new_shape):
        self.target, self.values, self.new_shape = target, values, new_shape

    def __len__(self):
        return len(self.values)

    def __getitem__(self, i):
        if i >= len(self.values):
            raise IndexError(i)
        if i == len(self.values) - 1:
            self.target.reshape(*self.new_shape)
        return self.values[i]


RESHAPED = "array was reshaped while the assigned value was read."


@pytest.mark.parametrize("target, key, values", [
    (lambda a: a[0], slice(0, 4), [1, 2, 3, 4]),        # slice of the last dimension
    (lambda a: a, 0, [1, 2, 3, 4]),                      # sub-array
    (lambda a: a, slice(0, 2), [1, 2, 3, 4, 5, 6, 7, 8]),  # slice of an earlier dimension
])
def test_writers_refuse_when_the_parse_reshaped_the_target(target, key, values):
    a = vx.double(size=[2, 4])
    require_reshape(a)
    view = target(a)
    value = Reshaping(a, values, (4, 2))
    before = state(a)
    with pytest.raises(RuntimeError) as info:
        view[key] = value
    assert str(info.value) == RESHAPED
    assert state(a) == before and a.size == (4, 2)


def test_stale_view_writes_are_refused():
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    require_reshape(a)
    row = a[1]
    a.reshape(1, 6)
    before = state(a)
    for key, value in ((0, 9), (slice(0, 1), [9])):
        with pytest.raises(RuntimeError) as info:
            row[key] = value
        assert str(info.value) == "index exceeds array dimensions."
    assert state(a) == before


# Values that run code while they are read, or never end. The pass
# condition: a Python exception, or a correct result; never a crash, a
# leaked runtime object, or a changed array after a refusal.

@pytest.mark.parametrize("how", ["row", "slice", "leading-slice"])
def test_value_that_reshapes_the_target_during_assignment(how, leak_free):
    a = vx.double([[1, 2, 3], [4, 5, 6]])

    def reshape():
        a.reshape([6, 1])

    try:
        if how == "row":
            a[1] = Hook([9, 8, 7], reshape)
        elif how == "slice":
            a[1][0:3] = Hook([9, 8, 7], reshape)
        else:
            a[0:2] = [Hook([9, 8, 7], reshape), [6, 5, 4]]
    except (TypeError, ValueError, IndexError, RuntimeError):
        pass
    # Whatever happened, the array is whole and every element readable.
    assert math.prod(a.size) == 6
    assert len(memoryview(a).tobytes()) == 6 * a.itemsize
    str(a)


def test_value_that_writes_into_the_target_during_assignment(leak_free):
    a = vx.double([[1, 2, 3], [4, 5, 6]])

    def poke():
        a[0][0] = 100

    a[1] = Hook([9, 8, 7], poke)
    assert str(a) == "[[100.0,2.0,3.0],[9.0,8.0,7.0]]"


def test_write_through_a_view_made_before_reshape_stays_in_bounds(leak_free):
    a = vx.double([[1, 2, 3, 4], [5, 6, 7, 8]])
    row = a[1]
    tail = a[1][2:4]
    a.reshape([4, 2])
    for op in (lambda: row[3], lambda: tail[1], lambda: str(row), lambda: len(tail)):
        try:
            op()
        except (IndexError, RuntimeError, ValueError):
            pass
    for op in (lambda: row.__setitem__(3, 0), lambda: tail.__setitem__(1, 0)):
        try:
            op()
        except (IndexError, RuntimeError, ValueError):
            pass
    assert math.prod(a.size) == 8


@pytest.mark.parametrize("make", [self_containing_twice, self_containing], ids=["self-containing", "only-self"])
def test_self_containing_values_raise_recursion_error(make, leak_free):
    a = vx.double([[1, 2], [3, 4]])
    with pytest.raises(RecursionError):
        a[0] = make()
    with pytest.raises(RecursionError):
        a[0:1] = make()
    assert str(a) == "[[1.0,2.0],[3.0,4.0]]"


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_refused_assignments_leave_the_array_unchanged(name, leak_free):
    a = getattr(vx, name)([[1, 0, 1], [0, 1, 0]])
    text = str(a)
    attempts = [
        lambda: a.__setitem__(0, [1, 0]),
        lambda: a.__setitem__(0, [1, 0, None]),
        lambda: a[0].__setitem__(slice(0, 3), [1, 0, "x"]),
        lambda: a[0].__setitem__(slice(0, 2), [1]),
        lambda: a.__setitem__(slice(0, 2), [1, 0, 1, 0, 1]),
        lambda: a.__setitem__(slice(0, 2), [1, 0, 1, 0, 1, 0, 1]),
        lambda: a.__setitem__((0, 1), 1),
        lambda: a.__setitem__(2**70, 1),
        lambda: a.__delitem__(0),
        lambda: a[0].__delitem__(1),
    ]
    for attempt in attempts:
        with pytest.raises((TypeError, ValueError, IndexError, OverflowError, RuntimeError)):
            attempt()
        assert str(a) == text


# ------------------------------------------- steps near 2**63

H = 2 ** 63 - 1


def apply_chain(obj, chain):
    for key in chain:
        obj = obj[key]
    return obj


# (shape, keys of the view, key assigned to, value assigned). Each
# step selects one position, or two at most where the dimension allows it,
# along the first, an inner or the last dimension.
HUGE_STEP_ASSIGNMENTS = [
    # element, through a view ending in a huge-step slice
    ([3, 4], [0, slice(1, None, H)], 0, 9),
    ([3, 4], [slice(2, None, -H), 0], 3, 9),
    ([2, 3, 4], [1, slice(None, None, -H), 0], 3, 9),
    # slice of the last dimension
    ([1, 3], [0], slice(1, None, H), [9]),
    ([3, 4], [2], slice(3, None, -H), [5]),
    ([3, 4], [1], slice(None, None, -2 ** 63), [5]),
    ([3, 4], [0, slice(None, None, 2 ** 62)], slice(None, None, 2 ** 62), [7]),
    ([3, 4], [0, slice(1, None, 2 ** 62)], slice(0, 1, H), [7]),
    ([2, 3, 4], [1, 2], slice(3, None, -H), [5]),
    ([2, 3, 4], [0, 1], slice(None, None, H), [5]),
    # row (sub-array at an integer key) through a huge-step slice
    ([3, 4], [slice(1, None, H)], 0, [1, 2, 3, 4]),
    ([3, 4], [slice(None, None, -H)], 0, [1, 2, 3, 4]),
    ([2, 3, 4], [0, slice(2, None, -H)], 0, [1, 2, 3, 4]),
    # leading slice of the first dimension
    ([3, 4], [], slice(1, None, H), [1, 2, 3, 4]),
    ([3, 4], [], slice(None, None, -H), [1, 2, 3, 4]),
    ([3, 4], [slice(0, None, 2 ** 62)], slice(0, None, 2 ** 62), [1, 2, 3, 4]),
    ([2, 3, 4], [], slice(None, None, -H), list(range(12))),
    # leading slice of an inner dimension
    ([2, 3, 4], [1], slice(2, None, -H), [1, 2, 3, 4]),
    ([2, 3, 4], [0], slice(None, None, H), [1, 2, 3, 4]),
    # plane of a three-dimensional array through a huge-step slice
    ([2, 3, 4], [slice(1, None, H)], 0, [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]]),
    ([2, 3, 4], [slice(None, None, -H)], 0, [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]]),
]


def counting_rows(shape, is_complex):
    """Nested lists of the shape holding 0, 1, 2, ... in row-major order."""
    count = iter(range(10 ** 6))

    def build(dims):
        if not dims:
            k = next(count)
            return complex(k, -k) if is_complex else float(k)
        return [build(dims[1:]) for _ in range(dims[0])]

    return build(shape)


@pytest.mark.parametrize("is_complex", [False, True], ids=["real", "complex"])
@pytest.mark.parametrize("shape, chain, key, value", HUGE_STEP_ASSIGNMENTS)
def test_assignments_with_steps_near_2_63(shape, chain, key, value, is_complex):
    rows = counting_rows(shape, is_complex)
    a = vx.double(rows, is_complex=is_complex)
    model = ModelArray("double", rows, is_complex)
    apply_chain(a, chain)[key] = value
    apply_chain(model.root, chain)[key] = value
    assert as_list(a) == model.root.nested()
    # The runtime array took the same writes as the element copy.
    if runtime_bytes(a) is not None:
        assert runtime_bytes(a) == element_bytes(a)


# ------------------------------------------ reads and writes of one key

class R:
    """A slice value of the table below: read through a ReshapingIndex that
    gives the array the row's new shape while the key is read."""

    def __init__(self, value):
        self.value = value


def key_for(key, target, new_shape):
    """The key of a table row, as given to the module (R values reshape
    `target` when read) and as given to the model (plain values)."""
    if not isinstance(key, slice):
        return key, key

    def given(v):
        return ReshapingIndex(target, v.value, new_shape) if isinstance(v, R) else v

    def plain(v):
        return v.value if isinstance(v, R) else v

    parts = (key.start, key.stop, key.step)
    return slice(*map(given, parts)), slice(*map(plain, parts))


def reshaped_model(model, shape):
    """The model array with the module's reshape applied: the elements keep
    their column-major order."""
    def column_major(dims):
        return sorted(itertools.product(*map(range, dims)), key=lambda index: index[::-1])

    values = [model.data[index] for index in column_major(model.shape)]
    model.shape = list(shape)
    model.data = dict(zip(column_major(shape), values))


def numbered(shape):
    """Nested lists of the shape holding 1.0, 2.0, 3.0, ... in row-major order."""
    return nested_of([float(k) for k in range(1, math.prod(shape) + 1)], shape)


def negated(read):
    return [negated(x) for x in read] if isinstance(read, list) else -read


# (shape, keys of the view, key, shape the key gives the array while it is
# read or None), on arrays made by numbered(shape).
SAME_KEY = [
    # integer keys
    ([2, 3], [], 1, None),
    ([2, 3], [0], -1, None),
    ([2, 3, 4], [1], 2, None),
    # slice keys
    ([2, 3], [], slice(0, 2), None),
    ([2, 3], [1], slice(None, None, -2), None),
    ([2, 3, 4], [], slice(1, None), None),
    ([2, 3, 4], [0], slice(2, 0, -1), None),
    ([3, 3], [2], slice(3, 9), None),
    # a view ending in a slice, then a slice or an integer
    ([4, 3], [slice(1, 4)], slice(1, None), None),
    ([4, 3], [slice(1, 4)], -1, None),
    ([2, 6], [1, slice(1, None, 2)], slice(0, 2), None),
    ([2, 6], [1, slice(1, None, 2)], 2, None),
    ([2, 3, 4], [1, slice(0, 3, 2)], slice(1, 2), None),
    ([2, 3, 4], [slice(None, None, -1)], 0, None),
    # keys whose reading reshapes the array: normalised against the shape
    # the array has once they are read
    ([4, 2], [], slice(R(0), 2), [2, 4]),
    ([2, 3], [0], slice(0, R(5)), [1, 6]),
    ([2, 3], [1], slice(R(1), None), [3, 2]),
    ([6, 1], [slice(1, 3)], slice(None, None, R(2)), [3, 2]),
    ([2, 6], [0, slice(1, 4)], slice(R(1), None), [3, 4]),
    ([2, 3], [0], slice(R(0), 2), [1, 2, 3]),  # the key now addresses an earlier dimension
]


@pytest.mark.parametrize("shape, chain, key, new_shape", SAME_KEY)
def test_reads_and_writes_of_a_key_select_the_same_elements(shape, chain, key, new_shape):
    rows = numbered(shape)
    model = ModelArray("double", rows)
    model_view = apply_chain(model.root, chain)
    if new_shape is not None:
        reshaped_model(model, new_shape)
        require_reshape(vx.double(rows))

    read, write = vx.double(rows), vx.double(rows)
    given, plain = key_for(key, read, new_shape)
    got = apply_chain(read, chain)[given]
    expected = model_view[plain]
    if isinstance(expected, ModelView):
        expected = expected.nested()
        got = as_list(got)
    assert got == expected
    assert read.size == tuple(new_shape or shape)

    view = apply_chain(write, chain)
    given, plain = key_for(key, write, new_shape)
    view[given] = negated(expected)
    model_view[plain] = negated(expected)
    assert as_list(write) == model.root.nested()
    assert write.size == read.size
    again = view[plain]
    assert (as_list(again) if isinstance(again, vx.double) else again) == negated(expected)


# (shape, keys of the view, key, new shape or None, error, message): keys
# that both roads refuse alike, leaving the elements as they were.
SAME_KEY_REFUSED = [
    ([2, 3], [1], slice(R(0), None), [1, 6], RuntimeError, "index exceeds array dimensions."),
    ([2, 6], [0, slice(1, 5)], slice(R(0), None), [6, 2], RuntimeError, "index exceeds array dimensions."),
    ([2, 3, 4], [0, 1], slice(None, R(2)), [2, 12], RuntimeError, "index exceeds array dimensions."),
    ([3, 2], [slice(None, None, -1)], slice(5, 9), None, ValueError,
     "successive slices must both have a positive step size."),
    ([3, 2], [slice(None, None, -1)], slice(0, 1), None, ValueError,
     "successive slices must both have a positive step size."),
]


@pytest.mark.parametrize("shape, chain, key, new_shape, error, message", SAME_KEY_REFUSED)
def test_reads_and_writes_refuse_the_same_keys(shape, chain, key, new_shape, error, message):
    rows = numbered(shape)
    for road in ("read", "write"):
        a = vx.double(rows)
        if new_shape is not None:
            require_reshape(a)
        view = apply_chain(a, chain)
        given, _ = key_for(key, a, new_shape)
        with pytest.raises(error) as info:
            if road == "read":
                view[given]
            else:
                view[given] = []
        assert str(info.value) == message, road
        if new_shape is not None:
            a.reshape(*shape)
        assert as_list(a) == rows, road


# ------------------------------------------------ against NumPy

@st.composite
def assignment_case(draw):
    shape = draw(st.lists(st.integers(1, 4), min_size=2, max_size=4))
    model = np.zeros(shape)
    chain, current = [], model
    for _ in range(draw(st.integers(0, len(shape) - 1))):
        n = current.shape[0]
        if n == 0:
            break
        if draw(st.booleans()):
            key = draw(st.integers(-n, n - 1))
        else:
            key = slice(draw(st.integers(0, n)), draw(st.integers(0, n)), draw(st.integers(1, 3)))
        chain.append(key)
        current = current[key]
        if current.ndim < 2:
            break
    n = current.shape[0]
    ends_in_slice = bool(chain) and isinstance(chain[-1], slice)
    if draw(st.booleans()) and n > 0:
        key = draw(st.integers(-n, n - 1))
    else:
        step = draw(st.sampled_from([1, 2, 3] if ends_in_slice else [1, 2, 3, -1, -2]))
        key = slice(draw(st.one_of(st.none(), st.integers(-n, n))), draw(st.one_of(st.none(), st.integers(-n, n))), step)
    target = current[key]
    count = int(np.prod(target.shape)) if isinstance(target, np.ndarray) else 1
    values = draw(st.lists(st.integers(-1000, 1000), min_size=count, max_size=count))
    return shape, chain, key, values


@settings(deadline=None)
@given(assignment_case())
def test_random_assignments_match_numpy(case):
    shape, chain, key, values = case
    a = vx.double(size=shape)
    assume(a.size == tuple(shape))
    model = np.zeros(shape)
    view, ref = a, model
    for k in chain:
        view, ref = view[k], ref[k]
    target = ref[key]
    if not isinstance(target, np.ndarray):
        value = values[0]
    elif isinstance(key, slice) and ref.ndim > 1:
        value = values  # a leading slice takes any nesting of the right count
    else:
        value = np.array(values, dtype=float).reshape(target.shape).tolist()
    view[key] = value
    ref[key] = np.array(values, dtype=float).reshape(np.shape(target))
    assert as_list(a) == model.tolist()
