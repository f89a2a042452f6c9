"""The capsule: runtime arrays wrapped into array objects and handed back,
with ownership of the runtime array in every outcome."""

import array
import copy
import ctypes
import math
import pickle
import struct
import sys

import pytest

import vexlarmultidimarrayforpython as vx

from element_types import ELEMENT_TYPES, column_major_bytes, element_type_id, sample_rows

PyBUF_STRIDES = 0x18


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_every_element_type_is_wrapped_and_read_back(vx, capi, t):
    data = column_major_bytes(sample_rows(t), t)
    address = capi.make_array(t.code, [2, 3], data)
    a = capi.wrap(address)
    assert type(a) is getattr(vx, t.name)
    assert a._is_complex is t.is_complex
    assert a.size == (2, 3)
    # The object stands for the very runtime array it was given ...
    assert capi.get(a) == address
    assert capi.info(address) == (t.code, (2, 3), data)
    # ... and its element copy holds the same bytes.
    view = capi.get_buffer(a, PyBUF_STRIDES)
    assert ctypes.string_at(view["buf"], view["len"]) == data


@pytest.mark.parametrize("code", [1, 2, 23, -1, 1000], ids=lambda c: "code%d" % c)
def test_types_without_python_type_are_refused_and_destroyed(capi, runtime, code):
    with runtime.no_new_objects():
        with pytest.raises(RuntimeError, match=r"^invalid type\.$"):
            capi.wrap_new(code, [2, 2])


def test_wrapping_a_null_pointer(capi, runtime):
    with runtime.no_new_objects():
        with pytest.raises(RuntimeError, match=r"^null data pointer\.$"):
            capi.wrap(None)


def test_failing_type_query_destroys_the_array(capi, runtime):
    with runtime.no_new_objects():
        address = capi.make_array(3, [1, 1])
        runtime.fail_next(53, 9)
        try:
            with pytest.raises(RuntimeError, match="Array type mismatch"):
                capi.wrap(address)
        finally:
            runtime.reset()


@pytest.mark.parametrize("obj, error, message", [
    (None, RuntimeError, r"^object not initialized\.$"),
    (5, TypeError, r"^object is not an array of this module\.$"),
    ([1.0, 2.0], TypeError, r"^object is not an array of this module\.$"),
    (bytearray(16), TypeError, r"^object is not an array of this module\.$"),
], ids=["null", "int", "list", "bytearray"])
def test_get_array_impl_refuses_what_is_not_an_initialised_array(capi, obj, error, message):
    with pytest.raises(error, match=message):
        capi.get(obj)


def test_get_array_impl_of_an_object_without_handle(vx, capi):
    with pytest.raises(RuntimeError, match=r"^object not initialized\.$"):
        capi.get(capi.uninitialized(vx.int32))


def test_views_hand_out_their_selection_as_it_is_now(capi):
    t = ELEMENT_TYPES[1]
    a = capi.wrap_new(t.code, [2, 3], column_major_bytes([[1, 2, 3], [4, 5, 6]], t))
    whole = capi.get(a)
    row = a[1]
    address = capi.get(row)
    assert address != whole
    # A selection of one dimension comes out 1-by-n; while nothing is
    # written, every call hands out the same array.
    assert capi.info(address) == (3, (1, 3), column_major_bytes([[4, 5, 6]], t))
    assert capi.get(row) == address
    row[0] = 40.0
    # After a write the view hands out its elements as they are now.
    assert capi.info(capi.get(row)) == (3, (1, 3), column_major_bytes([[40, 5, 6]], t))
    # The whole array took the write; its runtime array may have been
    # unshared on the way, and the view still sees the write.
    assert capi.info(capi.get(a))[2] == column_major_bytes([[1, 2, 3], [40, 5, 6]], t)
    assert memoryview(a).tolist() == [[1, 2, 3], [40, 5, 6]]


@pytest.mark.parametrize("view, dims", [
    (lambda a: a[0:1], (1, 3)),
    (lambda a: a[1][0:2], (1, 2)),
    (lambda a: a[0:2], (2, 3)),
], ids=["slice-of-rows", "row-slice", "all-rows"])
def test_selection_dimensions(capi, view, dims):
    v = view(capi.wrap_new(3, [2, 3]))
    assert capi.info(capi.get(v))[1] == dims


def test_wrapping_exporting_and_deleting_leaves_nothing_behind(capi, runtime):
    t = ELEMENT_TYPES[1]
    data = column_major_bytes(sample_rows(t), t)
    dims = [2, 3]
    refs = (sys.getrefcount(data), sys.getrefcount(dims))
    with runtime.no_new_objects():
        for _ in range(200):
            a = capi.wrap_new(t.code, dims, data)
            a_refs = sys.getrefcount(a)
            with memoryview(a) as view:
                assert sys.getrefcount(a) == a_refs + 1
                assert view.tolist()[1][2] == sample_rows(t)[1][2]
            assert sys.getrefcount(a) == a_refs
            assert capi.get(a) == capi.get(a)
            del a
    assert (sys.getrefcount(data), sys.getrefcount(dims)) == refs


@pytest.mark.parametrize("t", [t for t in ELEMENT_TYPES if t.code in (0, 3, 7, 12, 13, 17)], ids=element_type_id)
def test_constructed_arrays_hand_out_their_runtime_array(vx, capi, t):
    rows = sample_rows(t)
    values = [[complex(*v) for v in row] for row in rows] if t.is_complex else rows
    kwargs = {"is_complex": True} if t.is_complex else {}
    a = getattr(vx, t.name)(values, **kwargs)
    assert capi.info(capi.get(a)) == (t.code, (2, 3), column_major_bytes(rows, t))
    # Wrapping that runtime array's copy gives an equal array back.
    b = capi.wrap_new(t.code, [2, 3], capi.info(capi.get(a))[2])
    assert a == b


def test_a_failed_reshape_ends_the_pointer_handed_out_before(capi, runtime):
    data = struct.pack("<6d", 1, 4, 2, 5, 3, 6)
    address = capi.make_array(3, [2, 3], data)
    a = capi.wrap(address)
    assert capi.get(a) == address
    live = runtime.live()["arrays"]
    before = runtime.call_count("DestroyArray")
    try:
        runtime.fail_next("AdoptBuffer", 1)
        runtime.fail_next("AdoptBufferWithLayout", 1)
        with pytest.raises(RuntimeError):
            a.reshape(3, 2)
        destroyed = runtime.call_count("DestroyArray") - before
    finally:
        runtime.reset()
    # The runtime array handed out is gone; the object holds a new one made
    # from its elements, under the dimensions it kept.
    assert destroyed == 1
    assert runtime.live()["arrays"] == live
    assert a.size == (2, 3)
    assert capi.info(capi.get(a)) == (3, (2, 3), data)


# Dimensions handed in, and those of the pickled and copied forms, which are
# made as the constructor makes arrays: without trailing dimensions of length
# 1 beyond the second.
@pytest.mark.parametrize("dims, copied", [
    ([3, 3, 3, 1], (3, 3, 3)),
    ([2, 3, 1, 1], (2, 3)),
    ([1, 1, 1], (1, 1)),
    ([2, 1], (2, 1)),
    ([2, 1, 3], (2, 1, 3)),
])
def test_trailing_dimensions_of_length_one_stay_but_copies_drop_them(capi, dims, copied):
    n = math.prod(dims)
    a = capi.wrap_new(3, dims, struct.pack("<%dd" % n, *range(n)))
    assert a.size == tuple(dims)
    assert [row.size for row in a] == [tuple(dims[1:])] * dims[0]
    assert capi.info(capi.get(a))[1] == tuple(dims)
    c = a.clone()
    assert c.size == tuple(dims) and c == a
    made = vx.double(vector=range(n), size=dims)
    assert made.size == copied
    kept = copied == tuple(dims)
    for b in (pickle.loads(pickle.dumps(a)), copy.copy(a), copy.deepcopy(a)):
        assert b.size == copied and b == made
        assert (b == a) is kept and (a == b) is kept


# ---- runtime arrays that no constructor makes -------------------------------

# Arrays handed in through the capsule in forms the constructor never makes,
# each with the constructor call of the array it holds:
# (id, type code, dims, element bytes, constructor call).
HANDED_IN = [
    # logical bytes other than 0 and 1 are their truth
    ("logical-byte-2", 0, [1, 2], b"\x00\x02", lambda: vx.logical([[False, True]])),
    ("logical-bytes-2-255", 0, [2, 2], b"\x02\x00\xff\x01", lambda: vx.logical([[True, True], [False, True]])),
    # no dimensions: the one element, as a 1-by-1 array
    ("no-dims-double", 3, [], struct.pack("<d", 2.5), lambda: vx.double([[2.5]])),
    ("no-dims-logical-byte-2", 0, [], b"\x02", lambda: vx.logical([[True]])),
    ("no-dims-uint64", 12, [], struct.pack("<Q", 2 ** 64 - 1), lambda: vx.uint64([[2 ** 64 - 1]])),
    ("no-dims-complex-int16", 17, [], struct.pack("<hh", -3, 4), lambda: vx.int16([[-3 + 4j]], is_complex=True)),
]
ARRAY_TYPES = tuple({getattr(vx, t.name) for t in ELEMENT_TYPES})


def plain(x):
    """A comparable picture of a result: array objects by type, complexity,
    size and text; bools apart from ints."""
    if isinstance(x, ARRAY_TYPES):
        return "array", type(x), x._is_complex, x.size, len(x), repr(x)
    if isinstance(x, (list, tuple)):
        return type(x)(plain(item) for item in x)
    if isinstance(x, dict):
        return {k: plain(v) for k, v in x.items()}
    if isinstance(x, array.array):
        return "array.array", x.typecode, x.tolist()
    return type(x), x


def outcome(operation, a, b):
    try:
        return plain(operation(a, b))
    except Exception as e:  # the same refusal counts as the same outcome
        return "raised", type(e), str(e)


def exported(a, b):
    with memoryview(a) as m:
        return m.format, m.shape, m.strides, m.tolist()


def written(a, b):
    a[-1][-1] = 1
    first = a[0][0]
    a[0] = [0] * len(a[0])
    return first, str(a), list(a[-1])


def reshaped(a, b):
    result = a.reshape(*reversed(a.size))
    return result is a, a.size, str(a)


# Each takes the array under test and an equal array made by the constructor.
OPERATIONS = {
    "len": lambda a, b: len(a),
    "str": lambda a, b: str(a),
    "repr": lambda a, b: repr(a),
    "size": lambda a, b: (a.size, a.itemsize, a.get_bytewise_strides()),
    "iteration": lambda a, b: [(row, list(row)) for row in a],
    "item read": lambda a, b: [[a[i][j] for j in range(len(a[i]))] for i in range(len(a))],
    "item write": written,
    "clone": lambda a, b: (a.clone(), a.clone() == a, a[0][::-1].clone()),
    "pickling": lambda a, b: (a.__reduce__()[1], pickle.loads(pickle.dumps(a))),
    "equality": lambda a, b: (a == b, b == a, a != b, a == a),
    "memoryview": exported,
    "reshape": reshaped,
    "real": lambda a, b: (a.real(), list(a.real())),
    "imag": lambda a, b: (a.imag(), list(a.imag())),
    "noncomplex": lambda a, b: (a.noncomplex(), list(a.noncomplex())),
    "toarray of a row": lambda a, b: a[0].toarray(),
}


@pytest.mark.parametrize("operation", list(OPERATIONS))
@pytest.mark.parametrize("code, dims, data, make", [c[1:] for c in HANDED_IN], ids=[c[0] for c in HANDED_IN])
def test_arrays_handed_in_behave_as_the_array_they_hold(capi, code, dims, data, make, operation):
    # Run in the sanitizer tree, a logical byte loaded as a bool fails here.
    handed = capi.wrap_new(code, dims, data)
    op = OPERATIONS[operation]
    assert outcome(op, handed, make()) == outcome(op, make(), make())


@pytest.mark.parametrize("code, dims, data, make", [c[1:] for c in HANDED_IN], ids=[c[0] for c in HANDED_IN])
def test_arrays_handed_in_keep_their_runtime_array(capi, runtime, code, dims, data, make):
    with runtime.no_new_objects():
        address = capi.make_array(code, dims, data)
        a = capi.wrap(address)
        for operation in ("len", "str", "iteration", "item read", "clone", "pickling", "equality", "noncomplex"):
            outcome(OPERATIONS[operation], a, make())
        # The object hands back the very runtime array it was given, with its
        # own dimensions and bytes, and its element copy holds those bytes.
        assert capi.get(a) == address
        assert capi.info(address) == (code, tuple(dims), data)
        view = capi.get_buffer(a, PyBUF_STRIDES)
        assert (view["shape"], ctypes.string_at(view["buf"], view["len"])) == (a.size, data)
        # A write goes into that array; its dimensions stay the runtime's.
        a[0][0] = 1
        b = make()
        b[0][0] = 1
        assert a == b
        assert capi.info(capi.get(a))[:2] == (code, tuple(dims))
        del a, b


def construction_roads(t):
    rows = sample_rows(t)
    if t.is_complex:
        # Parts beyond 2**53 would round in a Python complex: such an
        # element is given as its real part, an int.
        values = [[complex(*v) if max(map(abs, v)) < 2**53 else v[0] for v in row] for row in rows]
    else:
        values = rows
    flat = [v for row in values for v in row]
    deep = [[[v, v] for v in row] for row in values]
    return [
        ((values,), {}),
        ((deep,), {}),
        ((flat, [3, 2]), {}),
        ((), {"vector": flat, "size": [2, 3]}),
        ((), {"size": [3, 2]}),
        ((flat[1],), {}),
        (([],), {}),
    ]


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_constructed_arrays_hold_the_same_elements_in_both_stores(vx, capi, t):
    kwargs = {"is_complex": True} if t.is_complex else {}
    for args, more in construction_roads(t):
        a = getattr(vx, t.name)(*args, **kwargs, **more)
        code, dims, data = capi.info(capi.get(a))
        assert (code, dims) == (t.code, a.size)
        view = capi.get_buffer(a, PyBUF_STRIDES)
        assert ctypes.string_at(view["buf"], view["len"]) == data
