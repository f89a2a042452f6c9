"""Constructor of the eleven array types: argument roads, dimension rules,
the pickled form and every refusal with its exact type and message.

Elements are read back through memoryview (the buffer export, which shows
the column-major storage that construction produced)."""

import enum
import struct

import pytest

import vexlarmultidimarrayforpython as vx
from array_values import nested_of, values, zeros
from element_types import TYPE_NAMES


def spellings(args, kwargs):
    """The calls that one row stands for. Without keywords: cls(*args), and
    cls(*args, **{}), which hands the constructor an empty keyword
    dictionary that counts as none (the pickled-form rule still applies)."""
    if kwargs:
        return [lambda cls: cls(*args, **kwargs)]
    return [lambda cls: cls(*args), lambda cls: cls(*args, **{})]


# ---------------------------------------------------------------- the roads

ROADS = [
    # (type, args, kwargs, size, expected elements or None for "all zero")
    ("double", (), {}, (0, 0), []),
    ("double", (None,), {}, (0, 0), []),
    ("double", (None, None, None), {}, (0, 0), []),
    ("double", (), {"size": [2, 3]}, (2, 3), zeros((2, 3))),
    ("logical", (None, [3]), {}, (1, 3), [[False, False, False]]),
    ("int16", (), {"size": [2, 0]}, (2, 0), zeros((2, 0))),
    ("uint8", (), {"size": (4,)}, (1, 4), zeros((1, 4))),
    ("double", (), {"vector": [1, 2, 3]}, (1, 3), [[1, 2, 3]]),
    ("double", (None, None, [1, 2]), {}, (1, 2), [[1, 2]]),
    ("double", (), {"vector": [1, 2, 3, 4, 5, 6], "size": [2, 3]}, (2, 3), [[1, 3, 5], [2, 4, 6]]),
    ("int32", (), {"vector": [7], "size": [1]}, (1, 1), [[7]]),
    ("int32", (), {"vector": [1, 2, 3, 4], "size": [4]}, (1, 4), [[1, 2, 3, 4]]),
    ("double", (), {"vector": []}, (1, 0), zeros((1, 0))),
    ("double", (), {"vector": [], "size": [0, 3]}, (0, 3), zeros((0, 3))),
    ("int64", (), {"vector": (1, 2)}, (1, 2), [[1, 2]]),
    ("int64", (), {"vector": range(3)}, (1, 3), [[0, 1, 2]]),
    ("uint8", (), {"vector": bytes([1, 2])}, (1, 2), [[1, 2]]),
    ("logical", (), {"vector": [0, 2.5, 0j]}, (1, 3), [[False, True, False]]),
    ("double", ([1, 2],), {"vector": None}, (1, 2), [[1, 2]]),
    ("double", ([[1, 2]], None), {}, (1, 2), [[1, 2]]),
    ("double", ([[1, 2], [3, 4]],), {}, (2, 2), [[1, 2], [3, 4]]),
    ("double", ([[1, 2, 3], [4, 5, 6]],), {}, (2, 3), [[1, 2, 3], [4, 5, 6]]),
    ("double", ([1, 2, 3, 4, 5, 6], [2, 3]), {}, (2, 3), [[1, 3, 5], [2, 4, 6]]),
    ("double", ([], [0, 3]), {}, (0, 3), zeros((0, 3))),
    ("double", ([[], []], [0, 5]), {}, (0, 5), zeros((0, 5))),
    ("double", ([5], [1, 1, 1]), {}, (1, 1), [[5]]),
    ("double", (3.5, [1]), {}, (1, 1), [[3.5]]),
    ("uint8", (bytes([1, 2]),), {}, (1, 2), [[1, 2]]),
    ("int8", ((1, 2),), {}, (1, 2), [[1, 2]]),
    ("int8", (range(3),), {}, (1, 3), [[0, 1, 2]]),
    ("logical", ([0.0, 2.5],), {}, (1, 2), [[False, True]]),
    ("logical", ([[0.5, 0], [1j, 3]],), {}, (2, 2), [[True, False], [True, True]]),
    # the pickled form: a leading dictionary is the keywords
    ("double", ({}, [[1, 2]]), {}, (1, 2), [[1, 2]]),
    ("double", ({"size": [2, 3]},), {}, (2, 3), zeros((2, 3))),
    ("double", ({},), {}, (0, 0), []),
    ("int8", ({"vector": [1, 2, 3], "size": [3, 1]},), {}, (3, 1), [[1], [2], [3]]),
]


@pytest.mark.parametrize("name,args,kwargs,size,expected", ROADS)
def test_roads(name, args, kwargs, size, expected):
    for call in spellings(args, kwargs):
        a = call(getattr(vx, name))
        assert type(a) is getattr(vx, name)
        assert a.size == size
        assert a._is_complex is False
        assert values(a) == expected


COMPLEX_ROADS = [
    (("double",), {"is_complex": True}, (0, 0), []),
    (("int8",), {"is_complex": True}, (0, 0), []),
    (("double",), {"size": [2, 3], "is_complex": True}, (2, 3), zeros((2, 3))),
    (("double", [[1 + 2j, 3], [4j, 5]]), {"is_complex": True}, (2, 2), [[1 + 2j, 3], [4j, 5]]),
    (("uint16", [1, 2]), {"is_complex": True}, (1, 2), [[1, 2]]),
    (("single",), {"vector": [1j, 2, 3 - 1j, 4], "size": [2, 2], "is_complex": True}, (2, 2),
     [[1j, 3 - 1j], [2, 4]]),
    (("double", {"is_complex": True}, [[1, 2]]), {}, (1, 2), [[1, 2]]),
]


@pytest.mark.parametrize("call,kwargs,size,expected", COMPLEX_ROADS)
def test_complex_roads(call, kwargs, size, expected):
    name, *args = call
    for spelled in spellings(args, kwargs):
        a = spelled(getattr(vx, name))
        assert a._is_complex is True
        assert a.size == size
        assert values(a) == expected


def test_dictionary_is_keywords_only_without_keywords():
    # with a keyword given, a leading dictionary is the initializer
    with pytest.raises(TypeError) as info:
        vx.double({"size": [2]}, is_complex=False)
    assert str(info.value) == "type does not match."
    # a dictionary in second position is the size, never the keywords
    with pytest.raises(TypeError) as info:
        vx.double([1], {"size": [2]})
    assert str(info.value) == "value of 'size' must be a sequence."


def test_is_complex_false_is_the_default():
    a = vx.double([[1, 2]], is_complex=False)
    assert a._is_complex is False
    assert values(a) == [[1, 2]]


# --------------------------------------------------------- dimension rules

DIMENSIONS = [
    # (initializer, size of the array)
    (3.5, (1, 1)),
    ([], (0, 0)),
    ([7], (1, 1)),
    ([1, 2, 3], (1, 3)),
    ([[], []], (2, 0)),
    ([[[]], [[]]], (2, 1, 0)),
    ([[1], [2]], (2, 1)),
    ([[[1], [2]], [[3], [4]]], (2, 2)),
    ([[[1, 2]]], (1, 1, 2)),
    ([[[[5]]]], (1, 1)),
    ([[[1, 2, 3]], [[4, 5, 6]]], (2, 1, 3)),
    ([[[[1, 2]]]], (1, 1, 1, 2)),
    ([[[[1]], [[2]]]], (1, 2)),
]


def flatten(value):
    return [x for item in value for x in flatten(item)] if isinstance(value, list) else [value]


@pytest.mark.parametrize("initializer,size", DIMENSIONS)
def test_dimensions_of_initializer(initializer, size):
    a = vx.double(initializer)
    assert a.size == size
    assert values(a) == nested_of(flatten(initializer), size)


SIZE_NORMALISATION = [
    ([2, 3], (2, 3)),
    ((4,), (1, 4)),
    ([0], (1, 0)),
    ([0, 0], (0, 0)),
    ([2, 3, 1, 1], (2, 3)),
    ([1, 1, 1], (1, 1)),
    ([3, 1], (3, 1)),
    ([2, 1, 3], (2, 1, 3)),
    ([2, 3, 1, 4, 1], (2, 3, 1, 4)),
    ([True, 2], (1, 2)),
]


class Dim(enum.IntEnum):
    TWO = 2


@pytest.mark.parametrize("size,expected", SIZE_NORMALISATION + [([Dim.TWO, 2], (2, 2))])
def test_size_keyword(size, expected):
    assert vx.int8(size=size).size == expected


def test_placement_of_three_dimensions():
    a = vx.int32(nested_of(list(range(24)), (2, 3, 4)))
    # the raw storage, in the order the runtime holds it
    raw = memoryview(a).tobytes(order="A")
    flat = list(struct.unpack("%di" % 24, raw))
    for i in range(2):
        for j in range(3):
            for k in range(4):
                assert flat[i + 2 * j + 6 * k] == 12 * i + 4 * j + k


# ---------------------------------------------------------------- refusals

def shape_message(parsed, size):
    return ("dimensions of initializer (%s) do not match dimensions specified by 'size' (%s)."
            % (parsed, size))


ERRORS = [
    # (type, args, kwargs, exception, message)
    ("int8", (1, 2, 3, 4, 5), {}, TypeError, None),
    ("double", ([1],), {"initializer": [2]}, TypeError, None),
    ("double", (None, None, [1]), {"vector": [2]}, TypeError, None),
    ("double", ({"bogus": 1},), {}, TypeError, None),
    ("double", ([1],), {"is_complex": 1}, TypeError, "value passed to 'is_complex' must be a bool."),
    ("double", ([1],), {"is_complex": None}, TypeError, "value passed to 'is_complex' must be a bool."),
    ("double", ([1],), {"is_complex": "True"}, TypeError, "value passed to 'is_complex' must be a bool."),
    ("logical", ([1, 0],), {"is_complex": True}, TypeError, "logical arrays must not be complex."),
    ("logical", ("bad",), {"is_complex": True}, TypeError, "logical arrays must not be complex."),
    ("double", ([1, 2],), {"vector": [3, 4]}, TypeError, "initializer and 'vector' must not both be specified."),
    ("double", ({"vector": [3]}, [1, 2]), {}, TypeError, "initializer and 'vector' must not both be specified."),
    # the pickled form's size against its list (read as initializer and size,
    # the list would ask for 2**32 elements)
    ("double", ({"size": (2, 0)}, [2 ** 32]), {}, vx.ShapeError, shape_message("1", "2, 0")),
    ("double", ([1, 2], None, [3, 4]), {}, TypeError,
     "more than two positional arguments must not be specified. A third will be treated as 'vector', "
     "which must not be specified when an initializer is specified."),
    ("double", ([1, 2], "x", [3]), {}, TypeError,
     "more than two positional arguments must not be specified. A third will be treated as 'vector', "
     "which must not be specified when an initializer is specified."),
    # size
    ("double", (), {"size": 5}, TypeError, "value of 'size' must be a sequence."),
    ("double", (), {"size": {1: 2}}, TypeError, "value of 'size' must be a sequence."),
    ("double", (), {"size": []}, ValueError, "sequence passed to 'size' must not be empty."),
    ("double", (), {"size": [2.0, 3]}, TypeError, "dimensions must be nonnegative integers."),
    ("double", (), {"size": "23"}, TypeError, "dimensions must be nonnegative integers."),
    ("double", (), {"size": [2, None]}, TypeError, "dimensions must be nonnegative integers."),
    ("double", (), {"size": [2, -1]}, ValueError,
     "size cannot contain negative dimensions. Use nonnegative integers for dimensions."),
    ("double", (), {"size": [-1, 2.5]}, ValueError,
     "size cannot contain negative dimensions. Use nonnegative integers for dimensions."),
    ("double", (), {"size": [-2 ** 70]}, ValueError,
     "size cannot contain negative dimensions. Use nonnegative integers for dimensions."),
    ("double", ([1, "a"], [5, -1]), {}, ValueError,
     "size cannot contain negative dimensions. Use nonnegative integers for dimensions."),
    # vector
    ("double", (), {"vector": 5}, ValueError, "value of 'vector' must be a sequence."),
    ("double", (), {"vector": "12"}, ValueError, "value passed to 'vector' must be numeric."),
    ("double", (), {"vector": [[1, 2]]}, TypeError, "value of 'vector' must be an unnested sequence."),
    ("double", (), {"vector": [1, "a"]}, TypeError, "value of 'vector' must be an unnested sequence."),
    ("double", (), {"vector": [1, b"a"]}, TypeError, "value of 'vector' must be an unnested sequence."),
    ("int8", (), {"vector": [1.5]}, ValueError, "vexlar.int8 does not accept floating-point values."),
    ("double", (), {"vector": [None]}, ValueError, "value must not be 'None'."),
    ("double", (), {"vector": [1, 2, 3], "size": [2, 2]}, vx.ShapeError, shape_message("3", "2, 2")),
    # initializer walk
    ("double", ("ab",), {}, ValueError, "value passed to initializer must be numeric."),
    ("double", (["ab", "cd"],), {}, ValueError, "value passed to initializer must be numeric."),
    ("double", ([[1, "ab"]],), {}, ValueError, "elements of array are of different lengths or types."),
    ("double", (["ab", "c"],), {}, ValueError, "elements of array are of different lengths or types."),
    ("double", (["ab", 1],), {}, ValueError, "elements of array are of different lengths or types."),
    ("double", ([[1, 2], [3]],), {}, ValueError, "elements of array are of different lengths or types."),
    ("double", ([1, [2]],), {}, ValueError, "elements of array are of different lengths or types."),
    ("double", ([[[1, 2], [3, 4]], [[5], [6]]],), {}, ValueError, "arrays must be rectangular."),
    ("double", ([[1, 2], [[3, 4], [5, 6]]],), {}, ValueError, "arrays must be rectangular."),
    ("double", ([[[], []], [[1], [2]]],), {}, ValueError, "arrays must be rectangular."),
    ("double", ([[[1], [2]], [[], []]],), {}, ValueError, "arrays must be rectangular."),
    ("double", ([[1, 2], [[], []]],), {}, ValueError, "arrays must be rectangular."),
    ("double", ([[[], []], [1, 2]],), {}, ValueError, "arrays must be rectangular."),
    ("int8", ([1.5],), {}, TypeError, "vexlar.int8 does not accept floating-point values."),
    ("double", ([[1, None]],), {}, TypeError, "value must not be 'None'."),
    # a dictionary or a set is a scalar to the walk, refused by the conversion
    ("double", ([{1: 2}, {3}],), {}, TypeError, "type does not match."),
    # initializer against size
    ("double", ([[1, 2, 3], [4, 5, 6]], [3, 2]), {}, vx.SizeError, shape_message("2, 3", "3, 2")),
    ("double", ([[1, 2], [3, 4]], [2, 3]), {}, vx.ShapeError, shape_message("2, 2", "2, 3")),
    ("double", ([1, 2, 3], [2, 2]), {}, vx.ShapeError, shape_message("3", "2, 2")),
    ("double", (3.5, [2, 2]), {}, vx.ShapeError, shape_message("1, 1", "2, 2")),
    ("double", ([[1], [2]], [1, 2]), {}, vx.SizeError, shape_message("2, 1", "1, 2")),
]


@pytest.mark.parametrize("name,args,kwargs,exception,message", ERRORS)
def test_refusals(name, args, kwargs, exception, message):
    cls = getattr(vx, name)
    for call in spellings(args, kwargs):
        with pytest.raises(exception) as info:
            call(cls)
        assert type(info.value) is exception
        if message is not None:
            assert str(info.value) == message


def test_shape_and_size_errors_are_distinct_classes():
    assert not issubclass(vx.ShapeError, vx.SizeError)
    assert not issubclass(vx.SizeError, vx.ShapeError)
    assert issubclass(vx.ShapeError, Exception) and issubclass(vx.SizeError, Exception)


def test_overflowing_element_keeps_conversion_type():
    with pytest.raises(OverflowError):
        vx.int8([1, 300])
    with pytest.raises(ValueError) as info:
        vx.int8(vector=[1, 300])
    assert type(info.value) is ValueError


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_every_type_constructs_and_reports_its_element_type(name):
    cls = getattr(vx, name)
    a = cls([[1, 0], [0, 1]])
    assert values(a) == [[1, 0], [0, 1]]
    if name != "logical":
        c = cls([[1, 0], [0, 1]], is_complex=True)
        assert c._is_complex is True
        assert c.itemsize == 2 * a.itemsize
