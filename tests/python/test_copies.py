"""Copies of what an object shows: clone(), the capsule's getter, pickling
(with copy.copy and copy.deepcopy) and equality keep every value and every
shape, views and arrays without elements included, and refuse views that a
reshape left behind."""

import copy
import math
import pickle
import struct

import pytest
from hypothesis import given, strategies as st

from element_types import ELEMENT_TYPES, INT_RANGES, element_type, pack
from stores import element_bytes, runtime_bytes

STALE = r"^index exceeds array dimensions\.$"


def exact_in_double(v):
    return v == int(float(v)) if abs(v) < 2**1023 else False


# --- Complex 64-bit parts that a double cannot hold ------------------------

# (type code, parts of a 1-by-3 row: (real, imaginary) pairs)
EXTREMES = [
    (21, [(2**53 + 1, 5), (1, 2), (-3, 4)]),
    (21, [(2**63 - 1, -2**63), (0, 7), (2**62, 1)]),
    (21, [(5, 2**53 + 1), (2**63 - 1, 2**63 - 1), (-2**63, -2**63)]),
    (22, [(2**64 - 1, 0), (2**53 + 1, 3), (1, 1)]),
    (22, [(7, 2**64 - 1), (2**63, 2**63 + 1), (0, 0)]),
]


@pytest.mark.parametrize("code, row", EXTREMES, ids=["int64-2**53+1", "int64-extremes", "int64-imaginary",
                                                     "uint64-max", "uint64-imaginary"])
def test_complex_64_bit_parts_come_back_exactly(vx, capi, code, row):
    t = element_type(code)
    data = pack(t, row)
    a = capi.wrap_new(code, [1, 3], data)
    # clone of the array and of views of it
    assert element_bytes(a.clone()) == data
    assert element_bytes(a[0].clone()) == data
    assert element_bytes(a[0][2:0:-1].clone()) == pack(t, row[2:0:-1])
    # the capsule's getter on views
    assert capi.info(capi.get(a[0])) == (code, (1, 3), data)
    assert capi.info(capi.get(a[0][1:])) == (code, (1, 2), pack(t, row[1:]))
    # equality on the values themselves, in both directions
    assert a == a.clone() and a[0] == a.clone()[0]
    for k in range(3):
        for part in range(2):
            other = [list(e) for e in row]
            other[k][part] += -1 if other[k][part] > 0 else 1
            b = capi.wrap_new(code, [1, 3], pack(t, [tuple(e) for e in other]))
            assert a != b and b != a
            assert not (a == b) and not (b[0] == a[0])
    # pickling refuses what it would round
    inexact = [p for e in row for p in e if not exact_in_double(p)]
    with pytest.raises(ValueError) as e:
        pickle.dumps(a)
    assert str(e.value) == ("the complex part (%d) cannot be pickled exactly: pickling stores elements "
                            "as Python numbers, whose complex parts are doubles." % inexact[0])
    for refuse in (copy.copy, copy.deepcopy, lambda x: x.__reduce__()):
        with pytest.raises(ValueError):
            refuse(a[0])


@pytest.mark.parametrize("name, low, high", [("int64", -2**63, 2**63 - 1), ("uint64", 0, 2**64 - 1)])
def test_real_and_complex_64_bit_arrays_compare_exactly(vx, name, low, high):
    cls = getattr(vx, name)
    big = 2**62 + 1
    assert cls([[big, 5]]) == cls([[big, 5]], is_complex=True)
    assert cls([[big, 5]], is_complex=True) == cls([[big, 5]])
    assert cls([[big, 5]]) != cls([[big - 1, 5]], is_complex=True)
    assert cls([[big - 1, 5]], is_complex=True) != cls([[big, 5]])
    assert cls([[high, low]], is_complex=True) != cls([[high - 1, low]], is_complex=True)
    assert cls([[high, low]], is_complex=True) == cls([[high, low]], is_complex=True)
    assert cls([[high, low]]) == cls([[high, low]], is_complex=True)
    assert cls([[low]]) != cls([[low + 1j]], is_complex=True)


@pytest.mark.parametrize("parts", [[2**62, -2**63, 2**53, -2**53, 3], [2**63, 2**64 - 2**11, 0]],
                         ids=["int64", "uint64"])
def test_large_parts_that_a_double_holds_pickle_exactly(vx, capi, parts):
    t = element_type(21 if min(parts) < 0 else 22)
    row = [(p, parts[-1 - i]) for i, p in enumerate(parts)]
    a = capi.wrap_new(t.code, [1, len(row)], pack(t, row))
    for b in (pickle.loads(pickle.dumps(a)), copy.copy(a), copy.deepcopy(a)):
        assert element_bytes(b) == pack(t, row)
        assert b == a


# --- Arrays made again and again -------------------------------------------

# Constructions, view clones and parts of 160 KB to 240 KB blocks, made one
# after another with other elements each time: the element copy of an array
# just freed is handed to the next of its size, and the heap hands the
# runtime block's memory out again, so both stores must be filled anew each
# time. (maker of the array from its input, the input and the column-major
# elements of the result from the round's NumPy array.) NumPy's inputs and
# expectations are made in the fixture, so that the test runs only the
# module.
MADE_AGAIN = [
    ("vector", lambda vx, i: vx.double(vector=i, size=[300, 100]), lambda m: m.ravel(order="F").tolist(),
     lambda m: m),
    ("nested 2-d", lambda vx, i: vx.double(i), lambda m: m.tolist(), lambda m: m),
    ("nested 3-d", lambda vx, i: vx.double(i), lambda m: m.reshape(20, 30, 50).tolist(),
     lambda m: m.reshape(20, 30, 50)),
    ("view clone", lambda vx, i: vx.double(i)[1:].clone(), lambda m: m.tolist(), lambda m: m[1:]),
    ("real part", lambda vx, i: vx.double(i, is_complex=True).real(), lambda m: (m - 1j * m).tolist(),
     lambda m: m.ravel(order="F")),
]


@pytest.fixture(params=MADE_AGAIN, ids=[m[0] for m in MADE_AGAIN])
def made_again(request):
    np = pytest.importorskip("numpy")
    _, make, given, shown = request.param
    rounds = []
    for k in range(3):
        m = np.arange(300 * 100, dtype=np.float64).reshape(300, 100) * (k + 1) - 0.5 * k
        rounds.append((given(m), np.asfortranarray(shown(m)).tobytes(order="F")))
    return make, rounds


@pytest.mark.parametrize("keep", [False, True], ids=["freed-first", "freed-after"])
def test_arrays_made_again_and_again_fill_both_stores(vx, capi, made_again, keep):
    make, rounds = made_again
    x = None
    for given, expected in rounds:
        if not keep:
            del x
        x = make(vx, given)
        assert element_bytes(x) == expected
        assert runtime_bytes(x) == expected


# --- Shapes of selections without elements ---------------------------------

@pytest.mark.parametrize("make, size", [
    (lambda vx: vx.double(size=[5, 0]), (5, 0)),
    (lambda vx: vx.double(size=[0, 5]), (0, 5)),
    (lambda vx: vx.int8(size=[3, 0, 2], is_complex=True), (3, 0, 2)),
    (lambda vx: vx.double(size=[2, 3, 4])[1][0:0], (0, 4)),
    (lambda vx: vx.double(size=[2, 0, 4])[1], (0, 4)),
    (lambda vx: vx.double(size=[3, 0])[1:3], (2, 0)),
    (lambda vx: vx.double(size=[2, 3])[0][3:], (0,)),
    (lambda vx: vx.double(size=[2**40, 0]), (2**40, 0)),
], ids=["5x0", "0x5", "3x0x2", "empty-slice", "row-of-2x0x4", "slice-of-3x0", "empty-row-slice", "huge"])
def test_clones_and_pickles_keep_the_shape_of_a_selection_without_elements(vx, capi, make, size):
    v = make(vx)
    assert v.size == size
    c = v.clone()
    assert c.size == size and c._is_complex is v._is_complex and type(c) is type(v)
    # the capsule hands out a 1-by-n row for one dimension
    assert capi.info(capi.get(v))[1] == (size if len(size) > 1 else (1,) + size)
    rebuilt = size if len(size) > 1 else (1,) + size
    keywords, lists = v.__reduce__()[1]
    assert lists == [] and keywords.get("size") == rebuilt
    for b in (pickle.loads(pickle.dumps(v)), copy.deepcopy(v)):
        assert b.size == rebuilt and b._is_complex is v._is_complex


def test_arrays_without_elements_compare_without_walking_their_extents(vx):
    huge = vx.double(size=[2**40, 0])
    assert huge == huge and huge == vx.double(size=[2**40, 0])
    # the walks end at the first extent of 0: what lies below is never reached
    assert huge == vx.double(size=[2**40, 0, 7])
    assert huge != vx.double(size=[2**40 - 1, 0]) and huge != vx.double(size=[0, 0])
    assert huge != vx.single(size=[2**40, 0])
    assert vx.double(size=[0, 3]) == vx.double(size=[0, 9]) == vx.double(size=[2, 3])[0:0]
    assert vx.double(size=[2, 0]) != vx.double(size=[2, 1])


def test_text_of_too_many_empty_rows_says_what_could_not_be_built(vx):
    huge = vx.double(size=[2**40, 0])
    for text in (str, repr):
        with pytest.raises(MemoryError) as e:
            text(huge)
        assert str(e.value) == "not enough memory for a list of (1099511627776) entries."


# --- Views: a copy holds what the view shows -------------------------------

ROWS = [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]]


@pytest.mark.parametrize("select, shown", [
    (lambda a: a[0][1:3], [2.0, 3.0]),
    (lambda a: a[2][::-2], [12.0, 10.0]),
    (lambda a: a[1:3], [[5.0, 6.0, 7.0, 8.0], [9.0, 10.0, 11.0, 12.0]]),
    (lambda a: a[::-2], [[9.0, 10.0, 11.0, 12.0], [1.0, 2.0, 3.0, 4.0]]),
    (lambda a: a[0:1], [[1.0, 2.0, 3.0, 4.0]]),
    (lambda a: a[1][3:], [8.0]),
    (lambda a: a[0:3][1:3][1], [9.0, 10.0, 11.0, 12.0]),
], ids=["row-slice", "row-reversed", "rows", "rows-reversed", "first-row", "last-element", "chained"])
def test_copies_of_a_view_hold_what_it_shows(vx, select, shown):
    v = select(vx.double(ROWS))
    expected = shown if isinstance(shown[0], list) else [shown]
    assert v.__reduce__() == (vx.double, ({}, shown))
    for b in (copy.copy(v), copy.deepcopy(v), pickle.loads(pickle.dumps(v)), v.clone()):
        assert str(b).replace("[", "").replace("]", "") == str(v).replace("[", "").replace("]", "")
    for b in (copy.copy(v), copy.deepcopy(v), pickle.loads(pickle.dumps(v))):
        assert b.size == (len(expected), len(expected[0]))
        assert str(b) == str(expected).replace(" ", "")
    assert v.clone().size == v.size


@pytest.mark.parametrize("select, shown", [
    (lambda a: a[0][1::2**63 - 1], [1.0]),
    (lambda a: a[0][::-(2**63 - 1)], [9.0]),
    (lambda a: a[0][5::2**62][0:1:2**63 - 1], [5.0]),
    (lambda a: a[2**62:], []),
])
def test_copies_of_one_position_with_a_huge_step(vx, capi, select, shown):
    v = select(vx.double([[float(k) for k in range(10)]]))
    assert list(v.clone()) == shown if shown else v.clone().size == (0, 10)
    assert capi.info(capi.get(v))[2] == struct.pack("<%dd" % len(shown), *shown)
    assert v == v.clone()


# --- The capsule's getter follows the array ---------------------------------

def test_capsule_view_reflects_writes_and_reshapes(vx, capi):
    a = vx.double(size=[3, 4], vector=[float(k) for k in range(12)])
    rows = a[0:2]
    first = capi.get(rows)
    assert capi.get(rows) == first  # nothing changed: the same array
    assert capi.info(first) == (3, (2, 4), struct.pack("<8d", 0, 1, 3, 4, 6, 7, 9, 10))
    a[1][0] = 40.0
    assert capi.info(capi.get(rows))[2] == struct.pack("<8d", 0, 40, 3, 4, 6, 7, 9, 10)
    a[0][3] = 90.0  # through another view of the same array
    assert capi.info(capi.get(rows))[2] == struct.pack("<8d", 0, 40, 3, 4, 6, 7, 90, 10)
    row = a[2]
    assert capi.info(capi.get(row)) == (3, (1, 4), struct.pack("<4d", 2, 5, 8, 11))
    a.reshape(2, 6)  # the slice of two rows still fits
    assert capi.info(capi.get(rows)) == (3, (2, 6), struct.pack("<12d", 0, 40, 2, 3, 4, 5, 6, 7, 8, 90, 10, 11))
    with pytest.raises(RuntimeError, match=STALE):
        capi.get(row)  # row 2 is gone
    a.reshape(1, 12)
    with pytest.raises(RuntimeError, match=STALE):
        capi.get(rows)


def test_capsule_view_after_a_write_leaves_nothing_behind(vx, capi, runtime):
    with runtime.no_new_objects():
        a = vx.int32([[1, 2], [3, 4]])
        v = a[1]
        for k in range(20):
            capi.get(v)
            v[0] = k
        assert capi.info(capi.get(v))[2] == struct.pack("<2i", 19, 4)
        del a, v


# --- Views left behind by a reshape ----------------------------------------

STALE_OPERATIONS = [
    ("toarray", lambda vx, v: v.toarray()),
    ("eq", lambda vx, v: v == vx.double()),
    ("eq-reflected", lambda vx, v: vx.double() == v),
    ("ne-number", lambda vx, v: v != 5),
    ("clone", lambda vx, v: v.clone()),
    ("reduce", lambda vx, v: v.__reduce__()),
    ("copy", lambda vx, v: copy.copy(v)),
    ("deepcopy", lambda vx, v: copy.deepcopy(v)),
    ("pickle", lambda vx, v: pickle.dumps(v)),
    ("iter", lambda vx, v: iter(v)),
    ("for", lambda vx, v: [x for x in v]),
    ("str", lambda vx, v: str(v)),
    ("repr", lambda vx, v: repr(v)),
    ("len", lambda vx, v: len(v)),
    ("size", lambda vx, v: v.size),
    ("item", lambda vx, v: v[0]),
    ("noncomplex", lambda vx, v: v.noncomplex()),
    ("data", lambda vx, v: v._data),
    ("memoryview", lambda vx, v: memoryview(v)),
    ("tomemoryview", lambda vx, v: v.tomemoryview()),
    ("buffer_info", lambda vx, v: v.buffer_info()),
    ("get_bytewise_strides", lambda vx, v: v.get_bytewise_strides()),
    ("itemsize", lambda vx, v: v.itemsize),
]


@pytest.mark.parametrize("op", [op for _, op in STALE_OPERATIONS], ids=[name for name, _ in STALE_OPERATIONS])
def test_views_left_behind_by_a_reshape_refuse_every_operation(vx, op):
    a = vx.double(vector=range(24), size=[4, 6])
    views = [a[3], a[3][1:4], a[2:4]]
    a.reshape([2, 12])
    for v in views:
        with pytest.raises(RuntimeError, match=STALE):
            op(vx, v)


def test_parts_of_a_stale_view_of_a_complex_array_refuse(vx):
    a = vx.int16(vector=range(24), size=[4, 6], is_complex=True)
    v = a[3]
    a.reshape([2, 12])
    for op in (lambda: v.real(), lambda: v.imag(), lambda: v._real, lambda: v._imag):
        with pytest.raises(RuntimeError, match=STALE):
            op()
    assert list(a.real()) == list(range(24))


# --- A failed allocation never makes equal arrays unequal -------------------

def test_a_failed_allocation_never_makes_equal_arrays_unequal(vx):
    testcapi = pytest.importorskip("_testcapi")
    a = vx.double([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
    z = vx.int64([[2**62 + 1, 2], [3, 4]], is_complex=True)
    pairs = [(a, a.clone()), (a[1], a.clone()[1]), (a, a[0:2]), (z[0][0:2], z.clone()[0]),
             (vx.double(size=[3, 0]), vx.double(size=[3, 0]))]
    for left, right in pairs:
        outcomes = set()
        for start in range(30):
            testcapi.set_nomemory(start, start + 1)
            try:
                outcome = left == right
            except MemoryError:
                outcome = MemoryError
            finally:
                testcapi.remove_mem_hooks()
            outcomes.add(outcome)
        assert outcomes <= {True, MemoryError}
        assert left == right


# --- Random arrays and views: every copy agrees with what the view shows ----

def part_strategy(t):
    if t.name == "logical":
        return st.booleans()
    if t.name == "double":
        return st.floats(allow_nan=False)
    if t.name == "single":
        return st.floats(allow_nan=False, width=32)
    low, high = INT_RANGES[t.name]
    # both extremes and values a double cannot hold (for the 64-bit types)
    return st.one_of(st.integers(low, high), st.sampled_from([low, high, min(high, 2**53 + 1), 0]))


def element_strategy(t):
    part = part_strategy(t)
    return st.tuples(part, part) if t.is_complex else part


@st.composite
def arrays_and_keys(draw):
    t = draw(st.sampled_from(ELEMENT_TYPES))
    shape = draw(st.lists(st.integers(0, 3), min_size=2, max_size=3))
    count = math.prod(shape)
    elements = draw(st.lists(element_strategy(t), min_size=count, max_size=count))
    # keys: integers while two or more dimensions are left, then at most one
    # slice
    fixed = draw(st.integers(0, len(shape) - 1))
    keys = []
    for d in range(fixed):
        if shape[d] == 0:
            break
        keys.append(draw(st.integers(-shape[d], shape[d] - 1)))
    if draw(st.booleans()):
        bound = st.one_of(st.none(), st.integers(-4, 4))
        keys.append(slice(draw(bound), draw(bound), draw(st.one_of(st.none(), st.integers(-3, 3).filter(bool)))))
    return t, shape, elements, keys


def model_selection(shape, keys):
    """(dimensions, full indices in column-major order of the selection) of
    the view that `keys` make, as positions of the whole array."""
    prefix, trailing = [], None
    for key in keys:
        d = len(prefix)
        if isinstance(key, slice):
            trailing = list(range(shape[d]))[key]
        else:
            positions = trailing if trailing is not None else list(range(shape[d]))
            prefix.append(positions[key])
            trailing = None
    d = len(prefix)
    first = trailing if trailing is not None else list(range(shape[d]))
    dims = [len(first)] + shape[d + 1:]
    order = []
    for flat in range(math.prod(dims)):
        rest, chosen = flat, []
        for extent in dims:  # the first selected dimension fastest
            chosen.append(rest % extent)
            rest //= extent
        order.append(tuple(prefix) + (first[chosen[0]],) + tuple(chosen[1:]))
    return dims, order


def column_major_position(shape, index):
    position, stride = 0, 1
    for i, extent in zip(index, shape):
        position += i * stride
        stride *= extent
    return position


def rebuilt(dims):
    dims = list(dims)
    if len(dims) == 1:
        dims.insert(0, 1)
    while len(dims) > 2 and dims[-1] == 1:
        dims.pop()
    return tuple(dims)


@given(arrays_and_keys())
def test_copies_of_random_views_agree_with_what_the_view_shows(vx, capi, case):
    t, shape, elements, keys = case
    stored = [bool(e) for e in elements] if t.name == "logical" else elements
    a = capi.wrap_new(t.code, shape, pack(t, stored))
    v = a
    for key in keys:
        v = v[key]
    dims, order = model_selection(shape, keys)
    shown = [stored[column_major_position(shape, index)] for index in order]
    data = pack(t, shown)
    assert v.size == tuple(dims)
    c = v.clone()
    assert type(c) is type(v) and c._is_complex is t.is_complex
    assert c.size == tuple(dims) and element_bytes(c) == data
    # the clone's own runtime array holds the same elements as its element copy
    assert capi.info(capi.get(c)) == (t.code, tuple(dims), data)
    # the capsule: a view's selection, one dimension n as 1-by-n
    code, handed_dims, handed = capi.info(capi.get(v))
    assert code == t.code and handed == data
    assert handed_dims == (tuple(shape) if not keys else rebuilt(dims) if len(dims) == 1 else tuple(dims))
    if t.is_complex and t.name in ("int64", "uint64") and any(not exact_in_double(p) for e in shown for p in e):
        for refused in (copy.deepcopy, pickle.dumps):
            with pytest.raises(ValueError):
                refused(v)
        return
    for b in (copy.deepcopy(v), pickle.loads(pickle.dumps(v))):
        assert type(b) is type(v) and b._is_complex is t.is_complex
        assert b.size == rebuilt(dims) and element_bytes(b) == data
        if rebuilt(dims) == tuple(dims):
            assert b == v and v == b and b == c
