"""Python values into elements and back, through the three roads that
convert: the constructor's initializer, its vector, and element assignment.

Each row gives the array type, its complexity, the value and what an element
reads back afterwards, or the exception type and exact message."""

import math
import struct

import pytest

from element_types import INT_RANGES, INTEGER_NAMES

TOO_LARGE = "Python int too large to convert to C long"


def refusal(value, type_name):
    return "value (%s) cannot be stored in a variable of type %s." % (value, type_name)


class IndexOnly:
    def __index__(self):
        return 1


class IntSub(int):
    def __index__(self):
        return 99

    def __repr__(self):
        return "IntSub()"


NAN = float("nan")
assert math.copysign(1, -NAN) == -1  # a NaN with its sign bit set


def single(x):
    """The single nearest to x, independently of the module. A float is
    packed by struct, which refuses where rounding overflows (an infinity
    then); an int is rounded exactly to its 24 leading bits, ties to even,
    since packing it would round it to a double first."""
    if isinstance(x, float):
        try:
            return struct.unpack("f", struct.pack("f", x))[0]
        except OverflowError:
            return math.copysign(math.inf, x)
    m = abs(x)
    unit = 1 << max(m.bit_length() - 24, 0)
    q, r = divmod(m, unit)
    if 2 * r > unit or (2 * r == unit and q % 2):
        q += 1
    v = math.inf if q * unit >= 2**128 else float(q * unit)
    return -v if x < 0 else v


# Rounding to single overflows from here up: halfway from the largest single
# to 2**128.
OVERFLOWS_FROM = 3.4028235677973366e38
assert single(OVERFLOWS_FROM) == math.inf and single(3.4028235e38) == 3.4028234663852886e38

# The top of the single range: floats, and ints around 2**128 - 2**103 and
# 2**128 (2**128 - 2**103 - 1 rounds to a double that is exactly the tie).
SINGLE_EDGES = [3.4028234663852886e38, 3.4028235e38, math.nextafter(OVERFLOWS_FROM, 0), OVERFLOWS_FROM,
                2**128 - 2**104, 2**128 - 2**103 - 1, 2**128 - 2**103, 2**128 - 2**103 + 1, 2**128]
SINGLE_EDGES += [-x for x in SINGLE_EDGES]


def single_edge_rows():
    for x in SINGLE_EDGES:
        yield ("single", False, x, single(x))
        yield ("single", True, x, complex(single(x), 0))
        if isinstance(x, float):
            yield ("single", True, complex(1, x), complex(1, single(x)))


def float_edges(lo, hi):
    """The floats at the edges of [lo, hi]: each end as a float where a double
    holds it, the float one step beyond it, and the float just inside that
    step (which truncates to the end)."""
    edges = [float(lo)]
    if float(lo - 1) == lo - 1:
        edges += [float(lo - 1), math.nextafter(float(lo - 1), 0)]
    else:
        edges.append(math.nextafter(float(lo), -math.inf))
    if float(hi) == hi:
        edges.append(float(hi))
    return edges + [math.nextafter(float(hi + 1), 0), float(hi + 1)]


def integer_part_rows():
    """A float goes into an integer part exactly when its truncation lies in
    the part type's range."""
    for name, (lo, hi) in INT_RANGES.items():
        for x in float_edges(lo, hi):
            t = math.trunc(x)
            if lo <= t <= hi:
                yield (name, True, x, complex(t, 0))
                yield (name, True, complex(1, x), complex(1, t))
            else:
                yield (name, True, x, (OverflowError, refusal("%g" % x, name)))
                yield (name, True, complex(1, x), (OverflowError, refusal("%g" % x, name)))

# (type, is_complex, value, expected): expected is the value an element
# reads back, or (exception type, message).
INITIALIZER_ROWS = [
    # uint64 holds every int in [0, 2**64)
    ("uint64", False, 2**63, 2**63),
    ("uint64", False, 2**64 - 1, 2**64 - 1),
    ("uint64", False, IntSub(2**63 + 1), 2**63 + 1),
    ("uint64", False, 2**64, (OverflowError, TOO_LARGE)),
    ("uint64", False, -1, (OverflowError, refusal(-1, "uint64"))),
    ("uint64", False, -2**63 - 1, (OverflowError, refusal(-2**63 - 1, "uint64"))),
    ("uint64", True, 2**63, complex(2**63, 0)),
    ("int64", False, 2**63, (OverflowError, TOO_LARGE)),
    # single takes large ints as their nearest single value
    ("single", False, 2**63, 9223372036854775808.0),
    ("single", False, -(2**64 + 2**40 + 1), -18446746272732807168.0),
    ("single", False, 2**129, math.inf),
    ("single", True, 2**63, complex(9223372036854775808.0, 0)),
    ("single", False, 1e39, math.inf),
    ("double", False, 2**63, (OverflowError, TOO_LARGE)),
    # complex arrays refuse what is not a number
    ("double", True, None, (TypeError, "value must not be 'None'.")),
    ("int8", True, None, (TypeError, "value must not be 'None'.")),
    ("uint16", True, {}, (TypeError, "type does not match.")),
    ("int32", True, IndexOnly(), (TypeError, "type does not match.")),
    ("int16", True, 2.7 - 1.2j, complex(2, -1)),
    ("uint8", True, -1.0, (OverflowError, refusal(-1, "uint8"))),
    # integer parts refuse NaN, of either sign
    ("int8", True, NAN, (OverflowError, refusal("nan", "int8"))),
    ("int8", True, -NAN, (OverflowError, refusal("nan", "int8"))),
    ("uint64", True, complex(1, NAN), (OverflowError, refusal("nan", "uint64"))),
    ("int64", True, complex(-NAN, 1), (OverflowError, refusal("nan", "int64"))),
    ("uint16", True, complex(1, -NAN), (OverflowError, refusal("nan", "uint16"))),
    ("double", True, complex(NAN, 1), complex(NAN, 1)),
    # real kinds
    ("int8", False, 1.5, (TypeError, "vexlar.int8 does not accept floating-point values.")),
    ("uint32", False, -NAN, (TypeError, "vexlar.uint32 does not accept floating-point values.")),
    ("int8", False, 128, (OverflowError, refusal(128, "int8"))),
    ("int32", False, None, (TypeError, "value must not be 'None'.")),
    ("double", False, 2 + 3j,
     (TypeError, "vexlar.double does not accept complex values if 'is_complex' is not set to 'True'.")),
    ("logical", False, NAN, True),
    ("logical", False, -0.0, False),
    ("logical", False, 1j, True),
    ("logical", False, 2**63, (OverflowError, TOO_LARGE)),
]
INITIALIZER_ROWS += single_edge_rows()
INITIALIZER_ROWS += integer_part_rows()


def same(a, b):
    if isinstance(b, complex):
        return isinstance(a, complex) and same(a.real, b.real) and same(a.imag, b.imag)
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    return type(a) is type(b) and a == b


def row_id(row):
    return "%s%s-%r" % ("complex " if row[1] else "", row[0], row[2])


def check_read_back(element, expected):
    assert same(element, expected), (element, expected)


@pytest.mark.parametrize("type_name,is_complex,value,expected", INITIALIZER_ROWS, ids=map(row_id, INITIALIZER_ROWS))
def test_initializer_converts_each_value(vx, type_name, is_complex, value, expected):
    cls = getattr(vx, type_name)
    if isinstance(expected, tuple):
        with pytest.raises(expected[0]) as caught:
            cls([[value]], is_complex=is_complex)
        assert str(caught.value) == expected[1]
    else:
        check_read_back(cls([[value]], is_complex=is_complex)[0][0], expected)


# Assignment refuses floats and complex numbers for logical arrays, and
# leaves the element unchanged when it refuses a value.
ASSIGNMENT_ROWS = [
    ("uint64", False, 2**64 - 1, 2**64 - 1),
    ("uint64", True, 2**63, complex(2**63, 0)),
    ("single", False, 2**63, 9223372036854775808.0),
    ("double", True, "1", (TypeError, "value is not numeric.")),
    ("int8", True, None, (TypeError, "value must not be 'None'.")),
    ("uint32", True, NAN, (OverflowError, refusal("nan", "uint32"))),
    ("int32", True, -NAN, (OverflowError, refusal("nan", "int32"))),
    ("single", False, 3.4028235e38, single(3.4028235e38)),
    ("single", True, complex(-OVERFLOWS_FROM, 3.4028235e38), complex(-math.inf, single(3.4028235e38))),
    ("single", False, -(2**128 - 2**103 - 1), single(-(2**128 - 2**103 - 1))),
    ("int64", True, complex(-2.0**63, -2.0**63), complex(-2**63, -2**63)),
    ("int64", True, 2.0**63, (OverflowError, refusal("9.22337e+18", "int64"))),
    ("int16", False, NAN, (TypeError, "vexlar.int16 does not accept floating-point values.")),
    ("logical", False, 0.5, (TypeError, "vexlar.logical does not accept floating-point values.")),
    ("logical", False, 1j,
     (TypeError, "vexlar.logical does not accept complex values if 'is_complex' is not set to 'True'.")),
    ("logical", False, 2, True),
]


@pytest.mark.parametrize("type_name,is_complex,value,expected", ASSIGNMENT_ROWS, ids=map(row_id, ASSIGNMENT_ROWS))
def test_assignment_converts_the_value(vx, type_name, is_complex, value, expected):
    array = getattr(vx, type_name)([[0, 0]], is_complex=is_complex)
    before = array[0][0]
    if isinstance(expected, tuple):
        with pytest.raises(expected[0]) as caught:
            array[0][0] = value
        assert str(caught.value) == expected[1]
        assert same(array[0][0], before)
    else:
        array[0][0] = value
        check_read_back(array[0][0], expected)
    assert same(array[0][1], before)


VECTOR_ROWS = [
    ("uint64", False, [2**63, 2**64 - 1], [2**63, 2**64 - 1]),
    ("uint8", True, [1, None], (ValueError, "value must not be 'None'.")),
    ("int8", True, [NAN, 1], (ValueError, refusal("nan", "int8"))),
    ("int8", True, [1, -NAN], (ValueError, refusal("nan", "int8"))),
    ("single", False, [3.4028235e38, -OVERFLOWS_FROM], [single(3.4028235e38), -math.inf]),
    ("int64", True, [-2.0**63, 1], [complex(-2**63, 0), 1 + 0j]),
    ("uint64", False, [0, -1], (ValueError, refusal(-1, "uint64"))),
    ("logical", False, [0.0, NAN], [False, True]),
]


@pytest.mark.parametrize("type_name,is_complex,vector,expected", VECTOR_ROWS, ids=map(row_id, VECTOR_ROWS))
def test_vector_refusals_are_value_errors(vx, type_name, is_complex, vector, expected):
    cls = getattr(vx, type_name)
    if isinstance(expected, tuple):
        with pytest.raises(expected[0]) as caught:
            cls(vector=vector, size=[1, len(vector)], is_complex=is_complex)
        assert str(caught.value) == expected[1]
    else:
        array = cls(vector=vector, size=[1, len(vector)], is_complex=is_complex)
        for k, value in enumerate(expected):
            check_read_back(array[0][k], value)


# -- numbers at and beyond the ranges, on every road ------------------------

@pytest.mark.parametrize("name", INTEGER_NAMES)
@pytest.mark.parametrize("value", [2**64, 2**70, -2**64, -2**63 - 1], ids=str)
def test_ints_beyond_every_range_are_overflow_errors(vx, name, value, leak_free):
    cls = getattr(vx, name)
    with pytest.raises(OverflowError):
        cls([value])
    a = cls([[0, 0]])
    with pytest.raises(OverflowError):
        a[0][1] = value
    with pytest.raises(OverflowError):
        a[0][0:2] = [0, value]
    assert str(a) == "[[0,0]]"


@pytest.mark.parametrize("name", INTEGER_NAMES)
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf], ids=str)
def test_nan_and_infinities_into_integer_types(vx, name, value, leak_free):
    # Plain integer arrays take no floats at all; complex ones refuse the
    # values that fit no integer.
    cls = getattr(vx, name)
    with pytest.raises(TypeError):
        cls([value])
    with pytest.raises(OverflowError):
        cls([value], is_complex=True)
    with pytest.raises(OverflowError):
        cls([complex(1, value)], is_complex=True)


@pytest.mark.parametrize("value,text", [(math.nan, "nan"), (math.inf, "inf"), (-math.inf, "-inf")])
def test_nan_and_infinities_into_floating_and_logical_types(vx, value, text, leak_free):
    assert str(vx.double([value])) == "[[%s]]" % text
    assert str(vx.single([value])) == "[[%s]]" % text
    assert str(vx.logical([value])) == "[[True]]"
    a = vx.double([[0.0]])
    a[0][0] = value
    assert str(a) == "[[%s]]" % text


def test_uint64_keeps_its_whole_range(vx, leak_free):
    top = 2**64 - 1
    a = vx.uint64([[top, 2**63]])
    assert a[0][0] == top and a[0][1] == 2**63
    assert vx.uint64(eval(str(a))).__repr__() == repr(a)


def test_single_takes_ints_beyond_int64(vx, leak_free):
    a = vx.single([2**63, -2**64, 2**200])
    assert a[0][0] == float(2**63) and a[0][1] == -float(2**64) and a[0][2] == math.inf
