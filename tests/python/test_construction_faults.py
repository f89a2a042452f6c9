"""Hostile inputs to the constructor: self-containing and over-deep nesting,
sequences that lie about or fail to give their items, sequences emptied
while they are walked, sizes whose element count overflows or that no
memory holds, and the rule that a failed construction reports its own error
and leaves nothing behind (no reference, no runtime object)."""

import math
import sys

import pytest

import runtime_controls
import vexlarmultidimarrayforpython as vx
from element_types import TYPE_NAMES
from hostile_values import Hook, self_containing, self_containing_twice

RUNTIME = runtime_controls.load()
needs_runtime = pytest.mark.skipif(RUNTIME is None, reason="needs the stand-in runtime's test controls")


# ------------------------------------------------------------ the fixtures

class NoLength:
    """A sequence to PySequence_Check that cannot tell its length (items 0,
    1 and 2 to whoever asks for them)."""
    def __getitem__(self, i):
        if i < 3:
            return i
        raise IndexError(i)


class Lying:
    """Claims `claimed` items and has `items`."""
    def __init__(self, items=(1, 2), claimed=3):
        self.items, self.claimed = list(items), claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, i):
        if i < len(self.items):
            return self.items[i]
        raise IndexError("lying sequence")


class Raising:
    """Claims two items, gives those before `failing` and raises on it."""
    def __init__(self, failing=1):
        self.failing = failing

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i < self.failing:
            return 1
        raise KeyError("item access failed")


class RaisingLength:
    def __len__(self):
        raise ZeroDivisionError("no length")

    def __getitem__(self, i):
        return 1


class Shapeshifter:
    """Gives a row and a number in turn, each time an item is asked for."""

    def __init__(self):
        self.calls = 0

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if not 0 <= i < 2:
            raise IndexError(i)
        self.calls += 1
        return [1, 2] if self.calls % 2 else 3


class Clearing:
    """A row that empties the list holding it as soon as it is walked."""
    def __init__(self, victim):
        self.victim = victim

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        self.victim.clear()
        return float(i)


class IndexClearing:
    """A number that empties the list holding it when asked for its index."""
    def __init__(self, victim):
        self.victim = victim

    def __index__(self):
        self.victim.clear()
        return 1


def deep(levels):
    value = [1.0, 2.0]
    for _ in range(levels):
        value = [value]
    return value


# --------------------------------------------------------------- nesting

@pytest.mark.parametrize("make", [self_containing, self_containing_twice], ids=["only-self", "self-containing"])
def test_self_containing_list_raises_recursion_error(make, leak_free):
    a = make()
    before = sys.getrefcount(a)
    with pytest.raises(RecursionError):
        vx.double(a)
    assert sys.getrefcount(a) == before


# Deeper than any interpreter lets C code recurse. Up to 3.11 the limit is
# the one sys.getrecursionlimit() reports; from 3.12 on C code has a fixed
# limit of its own, apart from Python code's (1,500 levels in 3.12, 10,000
# in 3.13).
BEYOND_EVERY_RECURSION_LIMIT = 100000


def test_nesting_beyond_the_recursion_limit_raises_recursion_error():
    nested = deep(max(sys.getrecursionlimit(), BEYOND_EVERY_RECURSION_LIMIT) + 10)
    with pytest.raises(RecursionError) as info:
        vx.double(nested)
    assert str(info.value) == "maximum recursion depth exceeded while parsing a nested sequence"


def test_deep_nesting_within_the_limit_is_accepted():
    a = vx.double(deep(40))
    assert a.size == (1,) * 40 + (2,)


# ------------------------------------------------- failing item access

ACCESS_FAULTS = [
    # (keyword, value factory, exception, message or None for the interpreter's)
    ("initializer", NoLength, TypeError, None),
    ("initializer", lambda: [NoLength(), NoLength()], TypeError, None),
    ("initializer", Lying, IndexError, "lying sequence"),
    ("initializer", lambda: [[1, 2], Lying()], ValueError, "elements of array are of different lengths or types."),
    ("initializer", lambda: [Lying(), Lying()], IndexError, "lying sequence"),
    ("initializer", Raising, KeyError, None),
    ("initializer", RaisingLength, ZeroDivisionError, "no length"),
    ("vector", NoLength, TypeError, None),
    ("vector", Lying, RuntimeError, "item 2 could not be retrieved."),
    ("vector", Raising, RuntimeError, "item 1 could not be retrieved."),
    ("vector", RaisingLength, ZeroDivisionError, "no length"),
    ("size", NoLength, TypeError, None),
    ("size", Lying, RuntimeError,
     "Item 2 could not be retrieved from the value associated with the 'size' keyword."),
    ("size", Raising, RuntimeError,
     "Item 1 could not be retrieved from the value associated with the 'size' keyword."),
    ("size", RaisingLength, ZeroDivisionError, "no length"),
]


@pytest.mark.parametrize("keyword,make,exception,message", ACCESS_FAULTS)
def test_failing_item_access(keyword, make, exception, message):
    with pytest.raises(exception) as info:
        vx.double(**{keyword: make()})
    assert type(info.value) is exception
    if message is not None:
        assert str(info.value).strip("'") == message


# Any of these may be refused with the error the sequence raised, or be read
# as what it gave: either way nothing crashes, nothing is left behind, and an
# accepted array is consistent.
@pytest.mark.parametrize("make", [
    lambda: [Lying([1, 2], 5)],
    lambda: [Lying([1, 2], 1), Lying([1, 2], 1)],
    lambda: [[1, 2], Lying([1, 2], 3)],
    lambda: NoLength(),
    lambda: [NoLength(), NoLength()],
    lambda: Raising(0),
    lambda: [Raising(0)],
    lambda: Shapeshifter(),
    lambda: [Shapeshifter(), Shapeshifter()],
    lambda: RaisingLength(),
    lambda: [RaisingLength()],
    self_containing_twice,
    self_containing,
    lambda: [self_containing_twice(), self_containing_twice()],
], ids=["lying-len", "lying-len-short", "lying-len-row", "no-len", "no-len-rows",
        "raising", "raising-row", "shapeshifter", "shapeshifter-rows", "bad-len",
        "bad-len-row", "self-containing", "only-self", "self-containing-rows"])
@pytest.mark.parametrize("name", ["double", "int16", "logical"])
def test_misbehaving_initializers_fail_cleanly_or_build_a_sound_array(name, make, leak_free):
    init = make()
    before = sys.getrefcount(init)
    try:
        a = getattr(vx, name)(init)
    except (TypeError, ValueError, IndexError, KeyError, ZeroDivisionError, RecursionError, RuntimeError):
        pass
    else:
        assert len(memoryview(a).tobytes()) == math.prod(a.size) * a.itemsize
        str(a)
        del a
    assert sys.getrefcount(init) == before


@pytest.mark.parametrize("name", ["double", "int64", "logical"])
def test_item_that_clears_the_list_being_parsed(name, leak_free):
    cls = getattr(vx, name)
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


def test_list_emptied_during_the_walk():
    victim = []
    victim.extend([Clearing(victim), Clearing(victim)])
    with pytest.raises(IndexError):
        vx.double(victim)


@pytest.mark.parametrize("keyword", ["initializer", "vector"])
def test_list_emptied_by_an_index_method(keyword):
    victim = []
    victim.extend([IndexClearing(victim), 2, 3])
    with pytest.raises((TypeError, ValueError, IndexError, RuntimeError)):
        vx.int64(**{keyword: victim})


def test_vector_emptied_while_it_is_read():
    victim = [1.0, 2.0, 3.0]

    class Emptier:
        def __len__(self):
            return 3

        def __getitem__(self, i):
            if i == 1:
                victim.clear()
            if i < len(victim):
                return victim[i]
            raise IndexError(i)

    with pytest.raises(RuntimeError) as info:
        vx.double(vector=Emptier())
    assert str(info.value) == "item 1 could not be retrieved."


# --------------------------------------------------- element counts

def memory_message(count, name):
    return "unable to allocate memory for array with number of elements = %d; type = %s" % (count, name)


COUNT_FAULTS = [
    # (type, kwargs, exception, message)
    ("double", {"size": [2 ** 32, 2 ** 32]}, MemoryError, memory_message(2 ** 64, "double")),
    ("int8", {"size": [2 ** 40, 2 ** 40, 2 ** 40]}, MemoryError, memory_message(2 ** 120, "int8")),
    ("double", {"size": [2 ** 31, 2 ** 31]}, MemoryError, memory_message(2 ** 62, "double")),
    ("double", {"size": [2 ** 31, 2 ** 31], "is_complex": True}, MemoryError, memory_message(2 ** 62, "double")),
    ("single", {"size": [2 ** 63 - 1]}, MemoryError, memory_message(2 ** 63 - 1, "single")),
    ("logical", {"size": [2 ** 32, 2 ** 32, 3]}, MemoryError, memory_message(3 * 2 ** 64, "logical")),
    # With elements given, their number refuses the size before anything is
    # reserved, and the elements themselves are read first.
    ("uint16", {"size": [2 ** 32, 2 ** 32], "vector": [1]}, vx.ShapeError,
     "dimensions of initializer (1) do not match dimensions specified by 'size' (4294967296, 4294967296)."),
    ("double", {"size": [2 ** 32, 2 ** 32], "initializer": [1, "a"]}, ValueError,
     "elements of array are of different lengths or types."),
    ("double", {"size": [2 ** 63]}, ValueError, None),
    ("double", {"size": [2 ** 70]}, ValueError, None),
    ("double", {"size": [3, 2 ** 64]}, ValueError, None),
]


@pytest.mark.parametrize("name,kwargs,exception,message", COUNT_FAULTS)
def test_element_counts_that_do_not_fit(name, kwargs, exception, message):
    with pytest.raises(exception) as info:
        getattr(vx, name)(**kwargs)
    assert type(info.value) is exception
    if message is not None:
        assert str(info.value) == message
    else:
        text = str(info.value)
        assert text.startswith("size cannot contain") and text.endswith("for dimensions.")


def test_zero_dimension_beside_a_huge_one_is_an_empty_array():
    assert vx.double(size=[0, 2 ** 62]).size == (0, 2 ** 62)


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
@pytest.mark.parametrize("name", ["double", "uint8", "logical"])
def test_huge_and_negative_sizes_are_refused(name, size, exc, exc_with_elements, leak_free):
    cls = getattr(vx, name)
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


# ------------------------------------------- failures leave nothing behind

FAILING_CALLS = [
    ((self_containing(),), {}),
    (([1, "a"],), {}),
    (([[1, 2], [3]],), {}),
    (([[1, 2], [[3, 4], [5, 6]]],), {}),
    (([1, 2, 3], [2, 2]), {}),
    (([[1, 2, 3], [4, 5, 6]], [3, 2]), {}),
    ((), {"vector": [1.0, 2.0, None]}),
    ((), {"vector": [1, 2, 3], "size": [2, 2]}),
    ((), {"size": [2, -1]}),
    ((), {"size": [2 ** 32, 2 ** 32]}),
    ((Lying(),), {}),
    ((), {"vector": Raising()}),
    (([1, 2],), {"vector": [3]}),
    (([1],), {"is_complex": 1}),
    (({"size": [2, 3], "bogus": 1},), {}),
]


@needs_runtime
@pytest.mark.parametrize("args,kwargs", FAILING_CALLS)
@pytest.mark.parametrize("is_complex", [False, True])
def test_failed_construction_leaks_nothing(args, kwargs, is_complex):
    if is_complex and "is_complex" not in kwargs:
        kwargs = dict(kwargs, is_complex=True)
    objects = list(args) + list(kwargs.values())

    def attempt():
        with pytest.raises(Exception):
            if kwargs:
                vx.double(*args, **kwargs)
            else:
                vx.double(*args)

    attempt()  # entry points and interned names are set up once
    refs = [sys.getrefcount(o) for o in objects]
    counts = RUNTIME.live()
    for _ in range(3):
        attempt()
    assert [sys.getrefcount(o) for o in objects] == refs
    assert RUNTIME.live() == counts


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_refused_constructions_leave_inputs_untouched(name, leak_free):
    bad_leaf = object()
    rows = [[1, 0], [1, bad_leaf]]
    first = rows[0]
    before = [sys.getrefcount(o) for o in (rows, bad_leaf, first)]
    for _ in range(20):
        with pytest.raises(TypeError):
            getattr(vx, name)(rows)
    assert [sys.getrefcount(o) for o in (rows, bad_leaf, first)] == before


@needs_runtime
def test_successful_construction_is_released_with_the_object():
    counts = RUNTIME.live()
    for make in (lambda: vx.double([[1, 2], [3, 4]]), lambda: vx.logical(vector=[1, 0]),
                 lambda: vx.int8(size=[3, 2], is_complex=True), lambda: vx.single()):
        a = make()
        del a
    assert RUNTIME.live() == counts


@needs_runtime
@pytest.mark.parametrize("args,kwargs,exception,message", [
    (([1, None],), {}, TypeError, "value must not be 'None'."),
    (([[1, 2], [3, None]],), {"is_complex": True}, TypeError, "value must not be 'None'."),
    ((), {"vector": [1, 2, 3], "size": [2, 2]}, vx.ShapeError,
     "dimensions of initializer (3) do not match dimensions specified by 'size' (2, 2)."),
])
def test_failure_reports_its_own_error_and_calls_no_runtime_after_it(args, kwargs, exception, message):
    RUNTIME.reset()
    try:
        # A placeholder array or block made after the failure would now hit
        # these armed runtime failures and replace the real error.
        for entry in ("NewArray", "NewScalar", "NewBuffer"):
            RUNTIME.fail_next(entry, 5)
        with pytest.raises(exception) as info:
            vx.double(*args, **kwargs)
        assert str(info.value) == message
        assert [RUNTIME.call_count(e) for e in ("NewArray", "NewScalar", "NewBuffer")] == [0, 0, 0]
    finally:
        RUNTIME.reset()


@needs_runtime
def test_runtime_failure_becomes_a_python_error_and_leaks_nothing():
    RUNTIME.reset()
    counts = RUNTIME.live()
    try:
        RUNTIME.fail_next("NewBuffer", 5)
        with pytest.raises(RuntimeError):
            vx.double([[1, 2], [3, 4]])
    finally:
        RUNTIME.reset()
    assert RUNTIME.live() == counts
    assert vx.double([[1, 2], [3, 4]]).size == (2, 2)


CONSTRUCTION_ROADS = [
    ((3.5,), {}, 1),                      # one element: handed over unchanged
    (([],), {}, 1),                       # empty: unchanged
    (([1, 2, 3, 4, 5, 6], [2, 3]), {}, 1),  # flat list filling a size: already column-major
    ((), {"vector": [1, 2, 3, 4], "size": [2, 2]}, 1),
    ((), {"size": [2, 3]}, 1),
    (([[1, 2], [3, 4]],), {}, 1),         # nesting order: reordered straight into the array's block
    (([1, 2, 3],), {}, 1),
]


@needs_runtime
@pytest.mark.parametrize("args,kwargs,blocks", CONSTRUCTION_ROADS)
def test_blocks_made_per_construction(args, kwargs, blocks):
    RUNTIME.reset()
    try:
        vx.double(*args, **kwargs)
        assert RUNTIME.call_count("NewBuffer") == blocks
        assert RUNTIME.call_count("NewFactory") == 1
    finally:
        RUNTIME.reset()


@needs_runtime
@pytest.mark.parametrize("args,kwargs", [(a, k) for a, k, _ in CONSTRUCTION_ROADS])
@pytest.mark.parametrize("is_complex", [False, True], ids=["real", "complex"])
def test_the_new_array_is_read_back_from_nothing_but_its_own_elements(args, kwargs, is_complex):
    # The element copy is filled from the elements construction gave the
    # runtime, with the geometry and element type it gave them: the runtime
    # is asked nothing about the array it made.
    RUNTIME.reset()
    try:
        a = vx.double(*args, is_complex=is_complex, **kwargs)
        queries = ("QueryDims", "QueryElementCount", "QueryType", "CheckConvertible", "TakeBuffer",
                   "IteratorBegin", "IteratorBeginV2", "IteratorElementPtr", "IteratorComplexElementPtr")
        assert {e: RUNTIME.call_count(e) for e in queries} == dict.fromkeys(queries, 0)
        assert a._is_complex is is_complex
    finally:
        RUNTIME.reset()


@needs_runtime
@pytest.mark.parametrize("args,kwargs", [
    (([[1, 2], [3, 4]],), {}),                # reordered into the array's block
    (([1, 2, 3, 4],), {"size": [2, 2]}),       # already column-major
    ((), {"vector": [1, 2, 3, 4], "size": [2, 2]}),
])
@pytest.mark.parametrize("status", [19, 26], ids=["out-of-memory", "too-many-elements"])
def test_a_runtime_that_cannot_take_the_block_reports_the_allocation(args, kwargs, status):
    RUNTIME.reset()
    counts = RUNTIME.live()
    try:
        RUNTIME.fail_next("AdoptBufferWithLayout", status)
        with pytest.raises(MemoryError) as info:
            vx.double(*args, **kwargs)
        assert str(info.value) == "unable to allocate memory for array with number of elements = 4; type = double"
    finally:
        RUNTIME.reset()
    assert RUNTIME.live() == counts


class DictEmptying:
    """A row of two numbers that empties a dictionary when asked for its length."""
    def __init__(self, victim):
        self.victim = victim

    def __len__(self):
        self.victim.clear()
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        return float(i)


@pytest.mark.parametrize("keyword,value,size", [
    ("initializer", lambda d: [DictEmptying(d), [3.0, 4.0]], (2, 2)),
    ("initializer", lambda d: DictEmptying(d), (1, 2)),
    ("vector", lambda d: DictEmptying(d), (1, 2)),
])
def test_pickled_keywords_emptied_during_the_walk(keyword, value, size):
    # In the pickled form the keyword dictionary is the caller's own object;
    # the argument taken from it must outlive the dictionary's entry.
    keywords = {}
    keywords[keyword] = value(keywords)
    assert vx.double(keywords).size == size
    assert keywords == {}
