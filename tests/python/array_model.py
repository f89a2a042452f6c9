"""A pure-Python model of the module's arrays.

The model keeps an array as a shape and a dictionary from full index tuples to
Python values, and a view as the whole array plus the integer positions fixed
so far and an optional trailing selection of positions along the next
dimension, the way the module's handles do. It follows the module's rules for
the dimensions made by the constructor, for element conversion, for reading
through chains of integer and slice keys, for the text forms and for the four
kinds of assignment. Refusals are modelled by the exception type only.
"""

import math
import struct

from element_types import INT_RANGES

_FLOAT32_MAX = struct.unpack("f", struct.pack("I", 0x7F7FFFFF))[0]


class Refused(Exception):
    """The model's form of a refused operation: carries the exception type."""

    def __init__(self, exc_type):
        super().__init__(exc_type.__name__)
        self.exc_type = exc_type


def to_single(x):
    if math.isnan(x) or math.isinf(x):
        return x
    if abs(x) > _FLOAT32_MAX:
        # Beyond the single range after rounding: overflow to infinity.
        try:
            return struct.unpack("f", struct.pack("f", x))[0]
        except OverflowError:
            return math.copysign(math.inf, x)
    return struct.unpack("f", struct.pack("f", x))[0]


def _is_sequence(obj):
    return isinstance(obj, (list, tuple, bytes, bytearray, range))


def _trunc_part(x, kind):
    """A float part stored into an integer part type: truncation toward zero."""
    if math.isnan(x) or math.isinf(x):
        raise Refused(OverflowError)
    v = math.trunc(x)
    lo, hi = INT_RANGES[kind]
    if not lo <= v <= hi:
        raise Refused(OverflowError)
    return v


def convert(kind, is_complex, obj, allow_non_integer):
    """One Python scalar to the Python value the module reads back."""
    int64_lo, int64_hi = -2**63, 2**63 - 1
    if is_complex:
        if isinstance(obj, complex):
            re, im = obj.real, obj.imag
        elif isinstance(obj, float):
            re, im = obj, 0.0
        elif isinstance(obj, int):
            if kind == "uint64" and 0 <= obj < 2**64:
                return complex(float(obj), 0.0)
            if not int64_lo <= obj <= int64_hi:
                if kind == "single":
                    return complex(math.copysign(math.inf, obj), 0.0)
                raise Refused(OverflowError)
            if kind in INT_RANGES:
                lo, hi = INT_RANGES[kind]
                if not lo <= obj <= hi:
                    raise Refused(OverflowError)
                return complex(float(obj), 0.0)
            return complex(to_single(float(obj)) if kind == "single" else float(obj), 0.0)
        else:
            # Not a number: refused like the other kinds refuse it.
            raise Refused(TypeError)
        if kind in INT_RANGES:
            return complex(float(_trunc_part(re, kind)), float(_trunc_part(im, kind)))
        if kind == "single":
            return complex(to_single(re), to_single(im))
        return complex(re, im)

    if isinstance(obj, int):
        if kind == "uint64" and 0 <= obj < 2**64:
            return int(obj)
        if not int64_lo <= obj <= int64_hi:
            if kind == "single":
                return to_single(float(obj))
            raise Refused(OverflowError)
        if kind in INT_RANGES:
            lo, hi = INT_RANGES[kind]
            if not lo <= obj <= hi:
                raise Refused(OverflowError)
            return int(obj)
        if kind == "logical":
            return obj != 0
        if kind == "single":
            return to_single(float(obj))
        return float(obj)
    if isinstance(obj, float):
        if kind == "double":
            return obj
        if kind == "single":
            return to_single(obj)
        if kind == "logical" and allow_non_integer:
            return obj != 0.0 or math.isnan(obj)
        raise Refused(TypeError)
    if isinstance(obj, complex):
        if kind == "logical" and allow_non_integer:
            return (obj.real != 0.0 or math.isnan(obj.real)) or (obj.imag != 0.0 or math.isnan(obj.imag))
        raise Refused(TypeError)
    raise Refused(TypeError)


def parse(obj):
    """The nesting of a value: (dims, leaves in nesting order). A scalar parses
    as [1, 1]. Only rectangular values are modelled; others raise Refused."""
    if isinstance(obj, str):
        raise Refused(ValueError)
    if not _is_sequence(obj):
        return [1, 1], [obj]
    dims = []
    level = [obj]
    while True:
        lengths = {len(x) for x in level}
        if len(lengths) != 1:
            raise Refused(ValueError)
        n = lengths.pop()
        dims.append(n)
        children = [c for x in level for c in x]
        if not children:
            return dims, []
        kinds = {_is_sequence(c) for c in children}
        if len(kinds) != 1:
            raise Refused(ValueError)
        if not kinds.pop():
            return dims, children
        level = children


def constructor_dims(parsed):
    """The dimensions the constructor gives a parsed initializer."""
    dims = list(parsed)
    if len(dims) == 1:
        n = dims[0]
        dims = [1 if n else 0, n]
    while len(dims) > 2 and dims[-1] == 1:
        dims.pop()
    return dims


def _row_major(shape):
    if not shape:
        yield ()
        return
    if any(d == 0 for d in shape):
        return
    idx = [0] * len(shape)
    while True:
        yield tuple(idx)
        k = len(shape) - 1
        while k >= 0:
            idx[k] += 1
            if idx[k] < shape[k]:
                break
            idx[k] = 0
            k -= 1
        if k < 0:
            return


class ModelArray:
    def __init__(self, kind, initializer, is_complex=False):
        self.kind = kind
        self.is_complex = is_complex
        parsed, leaves = parse(initializer)
        values = [convert(kind, is_complex, x, True) for x in leaves]
        self.shape = constructor_dims(parsed)
        self.data = dict(zip(_row_major(self.shape), values))
        self.root = ModelView(self, (), None)

    def text(self):
        return self.root.text()

    def repr_text(self):
        return self.root.repr_text()


class ModelView:
    """prefix: positions of the fixed leading dimensions; trailing: None or
    (positions, step) selected along the next dimension."""

    def __init__(self, array, prefix, trailing):
        self.array = array
        self.prefix = prefix
        self.trailing = trailing

    @property
    def dim(self):
        return len(self.prefix)

    def __len__(self):
        if self.trailing is not None:
            return len(self.trailing[0])
        return self.array.shape[self.dim]

    def _position(self, key):
        n = len(self)
        if not -n <= key < n:
            raise Refused(IndexError)
        k = key + n if key < 0 else key
        return self.trailing[0][k] if self.trailing is not None else k

    def _selection(self, key):
        if key.step == 0:
            raise Refused(ValueError)
        r = range(len(self))[key]
        step = r.step if len(r) else 1
        if self.trailing is not None:
            if self.trailing[1] < 0 or step < 0:
                raise Refused(ValueError)
            return tuple(self.trailing[0][i] for i in r), self.trailing[1] * step
        return tuple(r), step

    def __getitem__(self, key):
        if isinstance(key, bool) or isinstance(key, int):
            if not -2**63 <= key < 2**63:
                raise Refused(OverflowError)
            prefix = self.prefix + (self._position(int(key)),)
            if len(prefix) == len(self.array.shape):
                return self.array.data[prefix]
            return ModelView(self.array, prefix, None)
        if type(key) is slice:
            return ModelView(self.array, self.prefix, self._selection(key))
        raise Refused(RuntimeError)

    def positions(self):
        """Full index tuples this view shows, in nesting order."""
        shape = self.array.shape
        first = self.trailing[0] if self.trailing is not None else range(shape[self.dim])
        rest = shape[self.dim + 1:]
        for p in first:
            for tail in _row_major(rest):
                yield self.prefix + (p,) + tail

    def nested(self):
        shape = self.array.shape

        def build(prefix):
            if len(prefix) == len(shape):
                return self.array.data[prefix]
            return [build(prefix + (i,)) for i in range(shape[len(prefix)])]

        first = self.trailing[0] if self.trailing is not None else range(shape[self.dim])
        return [build(self.prefix + (p,)) for p in first]

    def text(self):
        return str(self.nested()).replace(" ", "")

    def repr_text(self):
        tail = ", is_complex=True" if self.array.is_complex else ""
        return "vexlar.%s(%s%s)" % (self.array.kind, self.text(), tail)

    # -- assignment -------------------------------------------------------

    def _convert_all(self, leaves):
        a = self.array
        return [convert(a.kind, a.is_complex, x, False) for x in leaves]

    def __setitem__(self, key, value):
        a = self.array
        last = self.dim == len(a.shape) - 1
        if isinstance(key, int):
            if not -2**63 <= key < 2**63:
                raise Refused(OverflowError)
            pos = self._position(int(key))
            if last:
                a_value = convert(a.kind, a.is_complex, value, False)
                a.data[self.prefix + (pos,)] = a_value
                return
            dims, leaves = parse(value)
            values = self._convert_all(leaves)
            if dims != list(a.shape[self.dim + 1:]):
                raise Refused(ValueError)
            for idx, v in zip(_row_major(a.shape[self.dim + 1:]), values):
                a.data[self.prefix + (pos,) + idx] = v
            return
        if type(key) is not slice:
            raise Refused(RuntimeError)
        if key.step == 0:
            raise Refused(ValueError)
        if last:
            selected, _ = self._selection(key)
            dims, leaves = parse(value)
            values = self._convert_all(leaves)
            if len(dims) != 1 or len(values) != len(selected):
                raise Refused(ValueError)
            for p, v in zip(selected, values):
                a.data[self.prefix + (p,)] = v
            return
        # The key is resolved (composed with a trailing slice) before the
        # value is read, as a read of the same key resolves it.
        selected, step = self._selection(key)
        dims, leaves = parse(value)
        values = self._convert_all(leaves)
        if not values:
            if selected:
                raise Refused(ValueError)
            return
        if not selected:
            raise Refused(ValueError)
        block = ModelView(a, self.prefix, (selected, step))
        targets = list(block.positions())
        if len(targets) != len(values):
            raise Refused(ValueError)
        for idx, v in zip(targets, values):
            a.data[idx] = v
