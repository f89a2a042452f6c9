"""The element types of the array objects, as the tests use them.

``ELEMENT_TYPES`` has one row per runtime element type that an array object
can hold: the runtime's type code, the Python type's name, complexity, the
NumPy dtype (of one part, for complex types) and the buffer format (None for
complex types, which export none). Every other table here is derived from it:

- ``TYPE_NAMES``: the eleven type names, ``NUMERIC_NAMES`` all but
  "logical", ``INTEGER_NAMES`` the eight integer types, with
  ``INT_RANGES`` their (minimum, maximum);
- ``PART_FORMATS``: the struct format of one element part, by type name;
- ``element_type(code)``, ``element_type_id(t)`` (a parametrize id);
- ``sample_rows(t)`` and ``column_major_bytes(rows, t)`` / ``pack(t,
  elements)``: values of a type and the bytes the stores hold for them.

The module-initialisation test keeps a list of the names of its own, as the
oracle this table is checked against.
"""

import struct
from collections import namedtuple

ElementType = namedtuple("ElementType", "code name is_complex dtype format")

ELEMENT_TYPES = [
    ElementType(0, "logical", False, "bool", "?"),
    ElementType(3, "double", False, "float64", "d"),
    ElementType(4, "single", False, "float32", "f"),
    ElementType(5, "int8", False, "int8", "b"),
    ElementType(6, "uint8", False, "uint8", "B"),
    ElementType(7, "int16", False, "int16", "h"),
    ElementType(8, "uint16", False, "uint16", "H"),
    ElementType(9, "int32", False, "int32", "i"),
    ElementType(10, "uint32", False, "uint32", "I"),
    ElementType(11, "int64", False, "int64", "q"),
    ElementType(12, "uint64", False, "uint64", "Q"),
    ElementType(13, "double", True, "float64", None),
    ElementType(14, "single", True, "float32", None),
    ElementType(15, "int8", True, "int8", None),
    ElementType(16, "uint8", True, "uint8", None),
    ElementType(17, "int16", True, "int16", None),
    ElementType(18, "uint16", True, "uint16", None),
    ElementType(19, "int32", True, "int32", None),
    ElementType(20, "uint32", True, "uint32", None),
    ElementType(21, "int64", True, "int64", None),
    ElementType(22, "uint64", True, "uint64", None),
]

_REAL = [t for t in ELEMENT_TYPES if not t.is_complex]
NUMERIC_NAMES = [t.name for t in _REAL if t.name != "logical"]
TYPE_NAMES = NUMERIC_NAMES + ["logical"]
INTEGER_NAMES = [name for name in NUMERIC_NAMES if "int" in name]


def _range(name):
    bits = int(name.lstrip("uint"))
    return (0, 2**bits - 1) if name.startswith("u") else (-2**(bits - 1), 2**(bits - 1) - 1)


INT_RANGES = {name: _range(name) for name in INTEGER_NAMES}
PART_FORMATS = {t.name: t.format for t in _REAL}


def element_type(code):
    """The row of a runtime type code."""
    return next(t for t in ELEMENT_TYPES if t.code == code)


def element_type_id(t):
    return ("complex " if t.is_complex else "") + t.name


def sample_rows(t):
    """A 2-by-3 table of values of element type t, extremes included; complex
    types get (real, imaginary) pairs. All values are exact in the type."""
    if t.name == "logical":
        rows = [[True, False, True], [False, False, True]]
    elif t.name in ("double", "single"):
        big = 2.0**127 if t.name == "single" else 2.0**1023
        rows = [[0.5, -1.25, big], [-big, 0.0, 1024.0]]
    else:
        low, high = INT_RANGES[t.name]
        rows = [[low, 1, high], [0, high - 1, 7]]
    if not t.is_complex:
        return rows
    flat = [v for row in rows for v in row]
    return [[(rows[i][j], flat[-1 - (3 * i + j)]) for j in range(3)] for i in range(2)]


def pack(t, elements):
    """Elements (values, or (real, imaginary) pairs) as the bytes of a store
    of type t."""
    fmt = "<" + PART_FORMATS[t.name] * (2 if t.is_complex else 1)
    return b"".join(struct.pack(fmt, *(e if t.is_complex else (e,))) for e in elements)


def column_major_bytes(rows, t):
    """The elements of a nested list of rows in column-major order, as the
    runtime and the module's element copy hold them."""
    return pack(t, [rows[i][j] for j in range(len(rows[0])) for i in range(len(rows))])
