"""Item and slice reads: views, elements, lengths, errors; random chains of
integer and slice keys checked against NumPy."""

import ctypes
import operator

import numpy as np
import pytest
from hypothesis import assume, given, settings, strategies as st

import vexlarmultidimarrayforpython as vx
from element_types import INT_RANGES, NUMERIC_NAMES, TYPE_NAMES
from indexing_support import Index, ReshapingIndex, as_list, make, require_reshape, single

ROWS = [[1, 2, 3], [4, 5, 6]]


@pytest.fixture
def a():
    return vx.double(ROWS)


def test_views_share_the_array_and_report_lengths():
    a = vx.double(ROWS)
    row = a[1]
    assert type(row) is vx.double
    assert (len(a), len(row), len(a[0][1:3]), len(a[1:2]), len(a[5:9])) == (2, 3, 2, 1, 0)
    assert (row[-1], a[-2][0], a[True][0], a[False][2]) == (6.0, 1.0, 4.0, 3.0)
    assert a[1:2][0][0] == 4.0
    assert a[1:3][0][2] == a[1][2]  # an integer through a slice is the row itself
    assert a[::-1][0][0] == 4.0
    # no element is copied: a write through one view shows in every other
    a[1][2] = 60
    assert (row[2], a[1:2][0][2], a[::-1][0][2]) == (60.0, 60.0, 60.0)


@pytest.mark.parametrize("key, error, message", [
    (2, IndexError, "index has an invalid value: 2"),
    (-3, IndexError, "index has an invalid value: -3"),
    (1.0, RuntimeError, "index is not an integer or slice."),
    (None, RuntimeError, "index is not an integer or slice."),
    ("x", RuntimeError, "index is not an integer or slice."),
    ((0, 1), RuntimeError, "index is not an integer or slice."),
    (Index(0), RuntimeError, "index is not an integer or slice."),
    (slice(None, None, 0), ValueError, "slice step cannot be zero."),
    # the same message however the zero came
    (slice(None, None, Index(0)), ValueError, "slice step cannot be zero."),
    (slice(1, 2, False), ValueError, "slice step cannot be zero."),
    (slice("a", None), TypeError, None),
    (2 ** 70, OverflowError, None),
])
def test_read_errors(a, key, error, message):
    with pytest.raises(error) as info:
        a[key]
    if message is not None:
        assert str(info.value) == message


class Answers:
    """An index method that gives its answers in turn and counts the calls."""

    def __init__(self, *answers):
        self.answers, self.calls = answers, 0

    def __index__(self):
        self.calls += 1
        return self.answers[min(self.calls, len(self.answers)) - 1]


@pytest.mark.parametrize("use", ["read", "assignment"])
def test_slice_values_are_read_once_each(a, use):
    def apply(key):
        if use == "read":
            return as_list(a[key])
        a[key] = [[7, 8, 9]]
        return as_list(a)

    start, stop, step = Answers(1, 0), Answers(2, 0), Answers(1, 0)
    expected = [[4.0, 5.0, 6.0]] if use == "read" else [[1.0, 2.0, 3.0], [7.0, 8.0, 9.0]]
    assert apply(slice(start, stop, step)) == expected
    assert (start.calls, stop.calls, step.calls) == (1, 1, 1)
    # a step whose first answer is 0 is refused, whatever it would say next
    step = Answers(0, 1)
    with pytest.raises(ValueError) as info:
        apply(slice(None, None, step))
    assert str(info.value) == "slice step cannot be zero."
    assert step.calls == 1


@pytest.mark.parametrize("chain, error, message", [
    ([0, slice(1, 3), 2], IndexError, "index has an invalid value: 2"),
    ([slice(5, 9), 0], IndexError, "index has an invalid value: 0"),
    ([slice(None, None, -1), slice(0, 1)], ValueError,
     "successive slices must both have a positive step size."),
    ([0, slice(0, 2), slice(None, None, -1)], ValueError,
     "successive slices must both have a positive step size."),
])
def test_chained_read_errors(a, chain, error, message):
    obj = a
    with pytest.raises(error) as info:
        for key in chain:
            obj = obj[key]
    assert str(info.value) == message


def test_slices_of_slices_select_positions_of_the_dimension():
    b = vx.double([list(range(10))])
    assert as_list(b[0][2:8][1:3]) == [3.0, 4.0]
    assert as_list(b[0][0:10:2][1:4]) == [2.0, 4.0, 6.0]
    assert as_list(b[0][1:10:3][0:3:2]) == [1.0, 7.0]
    assert as_list(b[0][::-1]) == [float(x) for x in range(9, -1, -1)]
    assert as_list(b[0][1:3][-1:]) == [2.0]
    assert len(b[0][3:3][0:5]) == 0


@pytest.mark.parametrize("build, expected", [
    # one position with a step far beyond the dimension
    (lambda b: b[0][1::2 ** 63 - 1], [1.0]),
    (lambda b: b[0][::3 * 2 ** 40][::11184811], [0.0]),
    (lambda b: b[0][::2 ** 62][::2 ** 62], [0.0]),
    (lambda b: b[0][::2 ** 40][::2 ** 30], [0.0]),  # the step overflows, the stop does not
    (lambda b: b[0][5::2 ** 62][0:1:2 ** 63 - 1], [5.0]),
    (lambda b: b[0][::-(2 ** 63 - 1)], [9.0]),
])
def test_huge_steps_stay_inside_the_dimension(build, expected):
    b = vx.double([list(range(10))])
    view = build(b)
    assert as_list(view) == expected
    assert str(view) == str(expected).replace(" ", "")
    assert [x for x in view] == expected


def test_sequence_item_slot_refuses_negative_indices(a):
    get = ctypes.pythonapi.PySequence_GetItem
    get.restype = ctypes.py_object
    get.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
    assert get(a[0], 2) == 3.0
    assert get(a[0], -1) == 3.0  # the interpreter adds the length first
    with pytest.raises(IndexError) as info:
        get(a[0], -4)  # -4 + 3 = -1 reaches the slot
    assert str(info.value) == "index has an invalid value: -1"
    with pytest.raises(IndexError):
        get(a, -3)


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_elements_read_by_type(name):
    if name == "logical":
        values, expected = [1, 0], [True, False]
    elif name in INT_RANGES:
        values = expected = list(INT_RANGES[name])
    else:
        values, expected = [0.1, -2.5], [single(0.1) if name == "single" else 0.1, -2.5]
    a = make(name, [values])
    got = [a[0][0], a[0][1]]
    assert got == expected
    assert all(type(x) is type(e) for x, e in zip(got, expected))


@pytest.mark.parametrize("name", NUMERIC_NAMES)
def test_complex_elements_read_as_complex(name):
    a = make(name, [[1, 2]], is_complex=True)
    assert a[0][1] == 2 + 0j and type(a[0][1]) is complex
    z = make(name, [[3 + 4j]], is_complex=True)
    assert z[0][0] == 3 + 4j


def test_full_integer_values():
    assert vx.uint32([[2 ** 32 - 1]])[0][0] == 2 ** 32 - 1
    assert vx.int64([[-2 ** 63]])[0][0] == -2 ** 63
    assert vx.uint64([[2 ** 64 - 1]])[0][0] == 2 ** 64 - 1


def test_empty_arrays():
    z = vx.double()
    assert len(z) == 0
    with pytest.raises(IndexError, match="^index has an invalid value: 0$"):
        z[0]
    assert len(z[0:0]) == 0


def test_stale_views_after_reshape_fail_instead_of_reading_outside():
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    require_reshape(a)
    row = a[1]
    tail = a[0][1:3]
    a.reshape(6, 1)  # row 1 still exists, but the last dimension is 1 long
    assert len(row) == 1
    assert row[0] == 4.0  # element (1, 0) of the 6-by-1 array: storage 1 4 2 5 3 6
    stale = "^index exceeds array dimensions.$"
    a.reshape(1, 6)  # row 1 is gone
    for read in (lambda: len(row), lambda: row[0], lambda: str(row), lambda: row[0:1], lambda: list(row)):
        with pytest.raises(RuntimeError, match=stale):
            read()
    a.reshape(3, 2)  # position 2 of the last dimension is gone
    for read in (lambda: len(tail), lambda: tail[1], lambda: repr(tail), lambda: tail[0:1]):
        with pytest.raises(RuntimeError, match=stale):
            read()
    a.reshape(2, 3)
    assert row[2] == 6.0 and as_list(tail) == [2.0, 3.0]

    cube = vx.double(size=[2, 3, 4], vector=list(range(24)))
    line = cube[1][2]
    cube.reshape(2, 12)  # the view now fixes every dimension
    for use in (lambda: line[0], lambda: line[0:1], lambda: line.__setitem__(0, 1),
                lambda: line.__setitem__(slice(0, 1), [1])):
        with pytest.raises(RuntimeError, match="^too many indices.$"):
            use()


def write_through_views(a):
    a[::-1][0][1:3] = [7, 8]


@pytest.mark.parametrize("operation, result, after", [
    (lambda a: a[1][2], 6.0, ROWS),
    (lambda a: as_list(a[0][1:3]), [2.0, 3.0], ROWS),
    (lambda a: as_list(a[::-1][0]), [4.0, 5.0, 6.0], ROWS),
    (write_through_views, None, [[1, 2, 3], [4, 7, 8]]),
])
def test_views_survive_every_failing_allocation(operation, result, after):
    # A view costs an object, a handle and its items; whichever of them
    # cannot be allocated, the operation fails with a Python error and
    # leaves the array as it was.
    testcapi = pytest.importorskip("_testcapi")
    for start in range(40):
        a = vx.double(ROWS)
        testcapi.set_nomemory(start, start + 1)
        try:
            outcome = operation(a)
        except MemoryError:
            outcome = MemoryError
        except RuntimeError as e:
            assert str(e) == "unable to initialize C object."
            outcome = RuntimeError
        finally:
            testcapi.remove_mem_hooks()
        if outcome in (MemoryError, RuntimeError):
            assert as_list(a) == ROWS
        else:
            assert (outcome, as_list(a)) == (result, after)


def test_slice_keys_are_applied_to_the_shape_the_array_has_once_they_are_read():
    t = vx.double([[1, 2, 3], [4, 5, 6]])  # storage 1 4 2 5 3 6
    require_reshape(t)
    view = t[ReshapingIndex(t, 0, [6, 1]):]
    assert len(view) == 6 and as_list(view) == [[1.0], [4.0], [2.0], [5.0], [3.0], [6.0]]
    assert view.clone().size == (6, 1)
    # the stop of a slice of a row, and the step of a slice of a slice
    t.reshape([2, 3])
    r = t[0]
    assert as_list(r[0:ReshapingIndex(t, 5, [1, 6])]) == [1.0, 4.0, 2.0, 5.0, 3.0]
    t.reshape([6, 1])
    assert as_list(t[1:3][::ReshapingIndex(t, 2, [3, 2])]) == [[4.0, 3.0]]
    # a view that the key's reshape leaves behind is refused, not read
    r = t[2]
    with pytest.raises(RuntimeError, match="^index exceeds array dimensions.$"):
        r[ReshapingIndex(t, 0, [2, 3]):]
    assert t.size == (2, 3)


# Random chains of integer and slice keys against NumPy. A slice applied to
# a view that ends in a slice is refused when either step is negative.
shapes = st.lists(st.integers(0, 4), min_size=2, max_size=4)
steps = st.one_of(st.none(), st.integers(-5, 5).filter(bool), st.sampled_from([2 ** 40, 2 ** 62, -2 ** 62]))


@st.composite
def shape_and_chain(draw):
    shape = draw(shapes)
    chain, current = [], np.zeros(shape)
    for _ in range(draw(st.integers(1, 6))):
        if current.ndim == 0:
            break
        n = current.shape[0]
        if draw(st.booleans()) and n > 0:
            key = draw(st.integers(-n, n - 1))
        else:
            bound = st.one_of(st.none(), st.integers(-n - 3, n + 3))
            key = slice(draw(bound), draw(bound), draw(steps))
        chain.append(key)
        current = current[key]
    return shape, chain


@settings(deadline=None)
@given(shape_and_chain())
def test_random_chains_match_numpy(case):
    shape, chain = case
    model = np.arange(int(np.prod(shape)), dtype=np.float64).reshape(shape)
    # the flat vector is read in column-major order
    a = vx.double(size=list(shape), vector=model.flatten(order="F").tolist())
    assume(a.size == tuple(shape))  # the constructor drops trailing ones beyond two
    obj, ref = a, model
    trailing_step = None  # step of the slice the view ends in
    for key in chain:
        if isinstance(key, slice):
            # a slice that selects nothing is kept as the empty slice, step 1
            selects = len(range(*key.indices(len(ref))))
            step = (1 if key.step is None else key.step) if selects else 1
            if trailing_step is not None and (trailing_step < 0 or step < 0):
                with pytest.raises(ValueError, match="^successive slices must both have a positive step size.$"):
                    obj[key]
                return
            trailing_step = step if trailing_step is None or not selects else trailing_step * step
        else:
            trailing_step = None
        obj, ref = obj[key], ref[key]
    if isinstance(ref, np.ndarray):
        assert len(obj) == len(ref)
        assert as_list(obj) == ref.tolist()
        assert str(obj) == str(ref.tolist()).replace(" ", "")
    else:
        assert obj == float(ref)
