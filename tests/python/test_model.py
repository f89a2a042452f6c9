"""The module against a pure-Python model, under random operations.

Each example builds one array of a random type and shape on both sides, then
runs a random sequence of reads (chains of integer and slice keys) and
assignments (element, sub-array and slice) on both. Every result, length and
text must agree; a refused operation must raise the same exception type on
both sides and leave the array as it was. Reads use the element copy alone,
so after every step the array's runtime array must hold the same elements
(with the stand-in runtime's test hooks): a write that reaches one store
only fails there.
"""

import math

import pytest
from hypothesis import event, given, settings, strategies as st

import vexlarmultidimarrayforpython as vx
from array_model import ModelArray, ModelView, Refused
from element_types import INT_RANGES, TYPE_NAMES
from stores import assert_stores_agree

_BIG = 2**53


def element_strategy(kind, is_complex, for_write):
    """Values the constructor accepts for `kind` (for_write False), or values
    offered to an assignment, a fair share of which must be refused."""
    if kind in INT_RANGES:
        lo, hi = INT_RANGES[kind]
        ints = st.integers(lo, hi)
        if is_complex:
            parts = st.integers(max(lo, -1000), min(hi, 1000))
            valid = st.one_of(ints, st.builds(complex, parts, parts))
        else:
            valid = ints
        if not for_write:
            return valid
        invalid = st.one_of(st.sampled_from([lo - 1, hi + 1, 2**64, -2**70]),
                            st.none(),
                            st.floats(allow_nan=True) if not is_complex else st.none())
        return st.one_of(valid, valid, invalid)
    if kind == "logical":
        valid = st.one_of(st.booleans(), st.integers(-3, 3))
        if for_write:
            return st.one_of(valid, st.floats(-2, 2), st.none(), st.just(2**70))
        return st.one_of(valid, st.floats(allow_nan=True), st.complex_numbers(max_magnitude=2))
    width = 32 if kind == "single" else 64
    floats = st.floats(width=width, allow_nan=True, allow_infinity=True)
    small_ints = st.integers(-2**24, 2**24)
    valid = st.one_of(floats, small_ints)
    if is_complex:
        finite = st.floats(width=width, allow_nan=False, allow_infinity=False)
        valid = st.one_of(valid, st.builds(complex, finite, finite))
    if for_write:
        bad = st.one_of(st.none(), st.just(2**70) if kind == "double" else st.none())
        if not is_complex:
            bad = st.one_of(bad, st.just(1 + 2j))
        return st.one_of(valid, valid, bad)
    return valid


def nested(shape, values):
    if len(shape) == 1:
        return list(values)
    step = len(values) // shape[0] if shape[0] else 0
    return [nested(shape[1:], values[i * step:(i + 1) * step]) for i in range(shape[0])]


@st.composite
def arrays(draw):
    kind = draw(st.sampled_from(TYPE_NAMES))
    is_complex = kind != "logical" and draw(st.booleans())
    shape = draw(st.lists(st.integers(0, 3), min_size=1, max_size=4))
    count = math.prod(shape)
    values = draw(st.lists(element_strategy(kind, is_complex, False), min_size=count, max_size=count))
    if len(shape) == 1 and count == 0:
        init = []
    else:
        init = nested(shape, values)
    return kind, is_complex, init


ints = st.integers(-4, 4)
bounds = st.one_of(st.none(), st.integers(-5, 5))
steps = st.sampled_from([None, 1, 1, 2, 3, -1, -2, 0])
keys = st.one_of(ints, st.builds(slice, bounds, bounds, steps))


def draw_key(draw, model):
    """Mostly keys that the view accepts, sometimes any key at all."""
    n = len(model)
    if n and draw(st.integers(0, 9)) < 6:
        if draw(st.booleans()):
            return draw(st.integers(-n, n - 1))
        start = draw(st.one_of(st.none(), st.integers(-n, n)))
        stop = draw(st.one_of(st.none(), st.integers(-n, n)))
        return slice(start, stop, draw(st.sampled_from([None, 1, 2, -1])))
    return draw(keys)


def target_shape(model, key):
    """The shape an assignment of `key` on the view expects, or None."""
    try:
        sub = model[key]
    except Refused:
        return None
    if not isinstance(sub, ModelView):
        return ()
    shape = sub.array.shape
    rest = list(shape[sub.dim + 1:])
    if isinstance(key, int):
        return tuple(shape[sub.dim:]) if sub.trailing is None else tuple(rest)
    if sub.dim == len(shape) - 1:
        return (len(sub),)
    return (len(sub) * math.prod(rest),)


def write_value(draw, kind, is_complex, shape):
    """Mostly a value of the shape the target expects (half of those made of
    elements the type holds, so that most are written), sometimes any."""
    elem = element_strategy(kind, is_complex, True)
    if shape is not None and draw(st.integers(0, 9)) < 7:
        if draw(st.booleans()):
            elem = element_strategy(kind, is_complex, False)
        if shape == ():
            return draw(elem)
        count = math.prod(shape)
        return nested(list(shape), draw(st.lists(elem, min_size=count, max_size=count)))
    form = draw(st.sampled_from(["scalar", "flat", "flat", "rows"]))
    if form == "scalar":
        return draw(elem)
    if form == "flat":
        return draw(st.lists(elem, max_size=4))
    r, c = draw(st.integers(0, 3)), draw(st.integers(0, 3))
    return [draw(st.lists(elem, min_size=c, max_size=c)) for _ in range(r)]


def follow(draw, obj, model, length):
    """Applies up to `length` random keys on both sides while both give views."""
    for _ in range(length):
        if not isinstance(model, ModelView):
            break
        key = draw_key(draw, model)
        got_exc = expected_exc = None
        try:
            expected = model[key]
        except Refused as r:
            expected_exc = r.exc_type
        try:
            got = obj[key]
        except Exception as e:  # noqa: BLE001 - compared below
            got_exc = type(e)
        assert got_exc == expected_exc, key
        if expected_exc is not None:
            return None, None
        obj, model = got, expected
    return obj, model


def same_scalar(got, expected):
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(got, float) and math.isnan(got)
    return type(got) is type(expected) and repr(got) == repr(expected)


def check_view(obj, model):
    if isinstance(model, ModelView):
        assert len(obj) == len(model)
        assert str(obj) == model.text()
        assert repr(obj) == model.repr_text()
    else:
        assert same_scalar(obj, model), (obj, model)


def write_both(draw, array, target, target_model, key, kind, is_complex):
    """One assignment of a random value on both sides; True when it was done."""
    value = write_value(draw, kind, is_complex, target_shape(target_model, key))
    before = str(array)
    expected_exc = None
    try:
        target_model[key] = value
    except Refused as r:
        expected_exc = r.exc_type
    got_exc = None
    try:
        target[key] = value
    except Exception as e:  # noqa: BLE001 - compared below
        got_exc = type(e)
    assert got_exc == expected_exc, (key, value, got_exc)
    event("write %s" % (expected_exc.__name__ if expected_exc else "done"))
    if expected_exc is not None:
        assert str(array) == before, "a refused assignment changed the array"
    return expected_exc is None


@settings(deadline=None)
@given(data=st.data(), case=arrays())
def test_random_operations_agree_with_the_model(data, case):
    kind, is_complex, init = case
    cls = getattr(vx, kind)
    kwargs = {"is_complex": True} if is_complex else {}
    array = cls(init, **kwargs)
    model = ModelArray(kind, init, is_complex)
    assert list(array.size) == model.shape
    assert str(array) == model.text()
    assert repr(array) == model.repr_text()
    assert_stores_agree(array)

    for _ in range(data.draw(st.integers(1, 8), label="ops")):
        op = data.draw(st.sampled_from(["read", "write", "element write", "element write"]), label="op")
        if op == "element write":
            # a[i][j]... = x, the commonest write: integer keys down to one
            # element, whose writes after the first take the write cache.
            if 0 in model.shape:
                continue
            for _ in range(data.draw(st.integers(1, 3), label="element writes")):
                index = [data.draw(st.integers(-d, d - 1), label="index") for d in model.shape]
                target, target_model = array, model.root
                for i in index[:-1]:
                    target, target_model = target[i], target_model[i]
                write_both(data.draw, array, target, target_model, index[-1], kind, is_complex)
                assert_stores_agree(array)
        elif op == "write":
            length = data.draw(st.integers(0, 4), label="chain length")
            target, target_model = follow(data.draw, array, model.root, length - 1)
            if not isinstance(target_model, ModelView):
                continue
            key = draw_key(data.draw, target_model)
            # A place written once is often written again: the later writes
            # start from the write cache that the first one left.
            while write_both(data.draw, array, target, target_model, key, kind, is_complex) and \
                    data.draw(st.booleans(), label="write there again"):
                assert_stores_agree(array)
        else:
            length = data.draw(st.integers(0, 4), label="chain length")
            got, expected = follow(data.draw, array, model.root, length)
            if expected is not None:
                event("read " + ("view" if isinstance(expected, ModelView) else "element"))
                check_view(got, expected)
        assert str(array) == model.text()
        assert_stores_agree(array)
