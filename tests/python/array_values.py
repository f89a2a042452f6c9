"""Reading arrays back as nested lists, without NumPy (whose debug-interpreter
build miscounts references, so the leak-checking run cannot use it).

Real arrays are read through memoryview, whose shape and strides come from
the array's buffer export (column-major storage); complex arrays, which
export no buffer format, element by element through integer indexing."""


def values(a):
    """The elements of `a` as nested lists, one level per dimension of a.size."""
    if not a._is_complex:
        return memoryview(a).tolist()

    def nested(view, dims):
        if len(dims) == 1:
            return [view[k] for k in range(dims[0])]
        return [nested(view[k], dims[1:]) for k in range(dims[0])]

    return nested(a, a.size) if a.size[0] else []


def nested_of(flat, shape, column_major=False):
    """Nested lists of `shape` holding `flat` in row-major order (the last
    index fastest), or in column-major order (the first index fastest)."""
    shape = tuple(shape)
    strides = []
    step = 1
    for dim in (shape if column_major else reversed(shape)):
        strides.append(step)
        step *= dim
    if not column_major:
        strides.reverse()

    def build(level, offset):
        if level == len(shape):
            return flat[offset]
        return [build(level + 1, offset + k * strides[level]) for k in range(shape[level])]

    return build(0, 0)


def zeros(shape):
    count = 1
    for d in shape:
        count *= d
    return nested_of([0] * count, shape)
