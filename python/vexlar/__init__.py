"""The array types of vexlarmultidimarrayforpython under their qualified names.

The eleven types are named ``vexlar.double`` ... ``vexlar.logical``, and the
pickled form of an array refers to its type by that name, so this package is
what ``pickle`` imports to rebuild an array. It also lets code name the types
without the extension module's long name::

    from vexlar import double
    a = double([[1, 2], [3, 4]])

Everything here is the extension module's own object: ``vexlar.double is
vexlarmultidimarrayforpython.double``.
"""

from vexlarmultidimarrayforpython import (
    ShapeError,
    SizeError,
    double,
    int8,
    int16,
    int32,
    int64,
    logical,
    single,
    uint8,
    uint16,
    uint32,
    uint64,
)

__all__ = [
    "double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32",
    "int64", "uint64", "logical", "ShapeError", "SizeError",
]
