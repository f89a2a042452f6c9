"""Inputs that misbehave on purpose.

The pass condition everywhere: a Python exception of the documented type, or
a correct result; never a crash, a leaked reference or runtime object, or a
changed array after a refusal.
"""

import math
import sys

import pytest

import vexlarmultidimarrayforpython as vx
from element_types import INTEGER_NAMES, TYPE_NAMES

TYPES = [getattr(vx, name) for name in TYPE_NAMES]
INTEGER_TYPES = [getattr(vx, name) for name in INTEGER_NAMES]


def refcounts(*objs):
    return [sys.getrefcount(o) for o in objs]


# -- sequences that lie --------------------------------------------------------

class LyingLength:
    """Claims more items than __getitem__ gives."""

    def __init__(self, items, claimed):
        self.items, self.claimed = items, claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, i):
        return self.items[i]


class NoLength:
    def __getitem__(self, i):
        if i < 3:
            return i
        raise IndexError(i)


class Raising:
    def __len__(self):
        return 2

    def __getitem__(self, i):
        raise KeyError("boom")


class Shapeshifter:
    """Returns a different kind of item every time it is asked."""

    def __init__(self):
        self.calls = 0

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if not 0 <= i < 2:
            raise IndexError(i)
        self.calls += 1
        return [1, 2] if self.calls % 2 else 3


class BadLength:
    def __len__(self):
        raise ValueError("no length today")

    def __getitem__(self, i):
        return 1


def self_containing():
    x = []
    x.append(x)
    x.append(x)
    return x


def deep_self_containing():
    x = []
    x.append(x)
    return x


@pytest.mark.parametrize("make", [
    lambda: [LyingLength([1, 2], 5)],
    lambda: [LyingLength([1, 2], 1), LyingLength([1, 2], 1)],
    lambda: [[1, 2], LyingLength([1, 2], 3)],
    lambda: NoLength(),
    lambda: [NoLength(), NoLength()],
    lambda: Raising(),
    lambda: [Raising()],
    lambda: Shapeshifter(),
    lambda: [Shapeshifter(), Shapeshifter()],
    lambda: BadLength(),
    lambda: [BadLength()],
    self_containing,
    deep_self_containing,
    lambda: [self_containing(), self_containing()],
], ids=["lying-len", "lying-len-short", "lying-len-row", "no-len", "no-len-rows",
        "raising", "raising-row", "shapeshifter", "shapeshifter-rows", "bad-len",
        "bad-len-row", "self-containing", "only-self", "self-containing-rows"])
@pytest.mark.parametrize("cls", [vx.double, vx.int16, vx.logical], ids=lambda c: c.__name__)
def test_misbehaving_initializers_fail_cleanly_or_build_a_sound_array(cls, make, leak_free):
    init = make()
    before = sys.getrefcount(init)
    try:
        a = cls(init)
    except (TypeError, ValueError, IndexError, KeyError, RecursionError, RuntimeError):
        pass
    else:
        # Accepted: the result must be a consistent array.
        assert len(memoryview(a).tobytes()) == math.prod(a.size) * a.itemsize
        str(a)
        del a
    assert sys.getrefcount(init) == before


@pytest.mark.parametrize("make", [self_containing, deep_self_containing])
def test_self_containing_values_raise_recursion_error(make, leak_free):
    with pytest.raises(RecursionError):
        vx.double(make())
    a = vx.double([[1, 2], [3, 4]])
    with pytest.raises(RecursionError):
        a[0] = make()
    with pytest.raises(RecursionError):
        a[0:1] = make()
    assert str(a) == "[[1.0,2.0],[3.0,4.0]]"


# -- sequences that run code during the walk --------------------------------

class Hook:
    """A sequence that runs `action` the first time one of its items is read."""

    def __init__(self, items, action):
        self.items, self.action, self.fired = list(items), action, False

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if not self.fired:
            self.fired = True
            self.action()
        return self.items[i]


@pytest.mark.parametrize("cls", [vx.double, vx.int64, vx.logical], ids=lambda c: c.__name__)
def test_item_that_clears_the_list_being_parsed(cls, leak_free):
    rows = [[1, 0], [0, 1], [1, 1]]
    rows[1] = Hook([0, 1], rows.clear)
    try:
        a = cls(rows)
    except (TypeError, ValueError, IndexError, RuntimeError):
        pass
    else:
        assert list(a.size) == [3, 2]
    rows = [[1, 0], [0, 1], [1, 1]]
    rows[1] = Hook([0, 1], lambda: rows.__setitem__(2, "x" * 100))
    try:
        cls(rows)
    except (TypeError, ValueError, IndexError, RuntimeError):
        pass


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


# -- sizes ------------------------------------------------------------------

# With elements given, their number is compared with the size before
# anything is reserved, so a size beyond every memory is a mismatch.
@pytest.mark.parametrize("size,exc,exc_with_elements", [
    ([2**32, 2**32], MemoryError, vx.ShapeError),
    ([2**63 - 1, 2], MemoryError, vx.ShapeError),
    ([2**62, 2**62, 2**62], MemoryError, vx.ShapeError),
    ([2**70], ValueError, ValueError),
    ([2**63], ValueError, ValueError),
    ([-1], ValueError, ValueError),
    ([3, -2], ValueError, ValueError),
    ([-2**70], ValueError, ValueError),
])
@pytest.mark.parametrize("cls", [vx.double, vx.uint8, vx.logical], ids=lambda c: c.__name__)
def test_huge_and_negative_sizes_are_refused(cls, size, exc, exc_with_elements, leak_free):
    with pytest.raises(exc):
        cls(size=size)
    for kwargs in ({"size": size, "vector": [1]}, {"size": size, "initializer": [[1]]}):
        with pytest.raises(exc_with_elements):
            cls(**kwargs)


def test_a_vector_that_shows_the_mismatch_reserves_nothing(leak_free):
    # 2**36 doubles would be 512 GiB: the vector's length refuses the size
    # before any element is reserved.
    with pytest.raises(vx.ShapeError):
        vx.double(size=[2**36], vector=[1])


@pytest.mark.parametrize("size", [[2**63], [1, 2**63], [2**64 + 5, 2]])
def test_sizes_beyond_the_signed_range_are_named_so(size):
    with pytest.raises(ValueError, match="beyond the signed 64-bit range"):
        vx.double(size=size)


def test_memory_error_names_the_exact_element_count(leak_free):
    with pytest.raises(MemoryError, match=r"number of elements = 18446744073709551616; type = double"):
        vx.double(size=[2**32, 2**32])


# -- numbers at and beyond the ranges ----------------------------------------

@pytest.mark.parametrize("cls", INTEGER_TYPES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("value", [2**64, 2**70, -2**64, -2**63 - 1], ids=str)
def test_ints_beyond_every_range_are_overflow_errors(cls, value, leak_free):
    with pytest.raises(OverflowError):
        cls([value])
    a = cls([[0, 0]])
    with pytest.raises(OverflowError):
        a[0][1] = value
    with pytest.raises(OverflowError):
        a[0][0:2] = [0, value]
    assert str(a) == "[[0,0]]"


@pytest.mark.parametrize("cls", INTEGER_TYPES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf], ids=str)
def test_nan_and_infinities_into_integer_types(cls, value, leak_free):
    # Plain integer arrays take no floats at all; complex ones refuse the
    # values that fit no integer.
    with pytest.raises(TypeError):
        cls([value])
    with pytest.raises(OverflowError):
        cls([value], is_complex=True)
    with pytest.raises(OverflowError):
        cls([complex(1, value)], is_complex=True)


@pytest.mark.parametrize("value,text", [(math.nan, "nan"), (math.inf, "inf"), (-math.inf, "-inf")])
def test_nan_and_infinities_into_floating_and_logical_types(value, text, leak_free):
    assert str(vx.double([value])) == "[[%s]]" % text
    assert str(vx.single([value])) == "[[%s]]" % text
    assert str(vx.logical([value])) == "[[True]]"
    a = vx.double([[0.0]])
    a[0][0] = value
    assert str(a) == "[[%s]]" % text


def test_uint64_keeps_its_whole_range(leak_free):
    top = 2**64 - 1
    a = vx.uint64([[top, 2**63]])
    assert a[0][0] == top and a[0][1] == 2**63
    assert vx.uint64(eval(str(a))).__repr__() == repr(a)


def test_single_takes_ints_beyond_int64(leak_free):
    a = vx.single([2**63, -2**64, 2**200])
    assert a[0][0] == float(2**63) and a[0][1] == -float(2**64) and a[0][2] == math.inf


# -- refusals leave inputs and arrays as they were ---------------------------

@pytest.mark.parametrize("cls", TYPES, ids=lambda c: c.__name__)
def test_refused_constructions_leave_inputs_untouched(cls, leak_free):
    bad_leaf = object()
    rows = [[1, 0], [1, bad_leaf]]
    first = rows[0]
    before = refcounts(rows, bad_leaf, first)
    for _ in range(20):
        try:
            cls(rows)
        except TypeError:
            pass
        else:
            pytest.fail("an object leaf was accepted")
    assert refcounts(rows, bad_leaf, first) == before


@pytest.mark.parametrize("cls", TYPES, ids=lambda c: c.__name__)
def test_refused_assignments_leave_the_array_unchanged(cls, leak_free):
    a = cls([[1, 0, 1], [0, 1, 0]])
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
