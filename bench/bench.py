"""Side-by-side timings of array operations against NumPy and array.array.

Run from the repository root after a release build:

    PYTHONPATH=build/release/python taskset -c 14 /usr/bin/python3 bench/bench.py \
        [--quick] [--no-memory] [--no-fresh] [--repeats N] [-k TEXT]...

Every case is a row of CASES: a name, a function that makes its inputs once,
and the competitors, each a function of those inputs. The competitors of one
case run interleaved (one batch of calls of each in turn, repeated), so
drifts of the machine hit them alike; the median time per call over the
rounds is reported with the range of the rounds, and the ratio of this
module's median to each reference's, with the range of the ratios of the
rounds (each round's time of this module over the same round's of the
reference). Each competitor does the work this module's operation does (a
case's "peer" text says what that is where the name alone does not). Add an
operation by appending a row.

Heap state: the cases run one after another in one interpreter, each just
after its own inputs were made, so the C heap is as the cases before leave
it. A case marked "fresh" is timed a second time in a fresh interpreter,
where the heap is as its inputs leave it (glibc's allocator adapts its
thresholds to the blocks freed so far, which decides whether large blocks
are fresh memory).

Page faults: for the cases of 10**5 elements and more, the minor page faults
per call (getrusage's ru_minflt, median over the rounds) are printed too:
the kernel's cost of fresh memory, which dominates large blocks.

Memory: for the large cases each competitor also runs once in a fresh
interpreter. "held" is the growth of the C heap in use (glibc's mallinfo2:
every malloc'd byte, the interpreter's and the runtime's alike) while the
result is alive; "peak" is the growth of the peak resident size during the
operation (VmHWM, restarted just before it through /proc/self/clear_refs,
after the heap gave its free memory back to the kernel). Both are printed as
multiples of the raw element bytes (count times element size). The runtime allocates its element blocks with malloc outside the
interpreter's allocator, where tracemalloc does not see them, hence these
process-level figures. This prints figures and asserts nothing.
"""

import argparse
import array
import json
import os
import pickle
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

import vexlarmultidimarrayforpython as vx


def nested(rows, cols):
    return [[float(r * cols + c) + 0.5 for c in range(cols)] for r in range(rows)]


def flat_of(rows):
    return [x for row in rows for x in row]


# Nested lists of the given shape (any number of dimensions) whose element k
# in nesting order is element(k).
def nested_shape(shape, element):
    count = 1
    for extent in shape:
        count *= extent
    level = [element(k) for k in range(count)]
    for extent in reversed(shape[1:]):
        level = [level[k:k + extent] for k in range(0, len(level), extent)]
    return level


NESTED_KINDS = {
    "floats": (vx.double, np.float64, 8, lambda k: k + 0.5),
    "ints into int8": (vx.int8, np.int8, 1, lambda k: k % 255 - 127),
    "bools into logical": (vx.logical, np.bool_, 1, lambda k: k % 3 == 0),
}


def nested_case(shape, kind, batch, memory=True):
    make, dtype, itemsize, element = NESTED_KINDS[kind]
    count = 1
    for extent in shape:
        count *= extent
    return dict(name="%s nested %s" % ("x".join(map(str, shape)), kind),
                inputs=lambda: {"n": nested_shape(shape, element)},
                count=count, itemsize=itemsize, batch=batch, memory=memory,
                ops={"vexlar": lambda i: make(i["n"]),
                     "numpy": lambda i: np.array(i["n"], dtype=dtype)})


# Each case: name, inputs maker, element count, element bytes, competitors,
# and optionally a "peer" text naming what the references do. A competitor
# label starting with "vexlar" is this module; every other label is a
# reference ("numpy", "array" for array.array, or a named variant such as
# "numpy bytes"), and each of this module's competitors is compared with
# each reference.
CASES = [
    dict(name="2x2 nested floats", inputs=lambda: {"n": nested(2, 2), "f": flat_of(nested(2, 2))},
         count=4, itemsize=8, batch=2000,
         ops={"vexlar": lambda i: vx.double(i["n"]),
              "numpy": lambda i: np.array(i["n"]),
              "array": lambda i: array.array("d", i["f"])}),
    dict(name="100x100 nested floats", inputs=lambda: {"n": nested(100, 100), "f": flat_of(nested(100, 100))},
         count=10 ** 4, itemsize=8, batch=20,
         ops={"vexlar": lambda i: vx.double(i["n"]),
              "numpy": lambda i: np.array(i["n"]),
              "array": lambda i: array.array("d", i["f"])}),
    dict(name="1000x1000 nested floats",
         inputs=lambda: {"n": nested(1000, 1000), "f": flat_of(nested(1000, 1000))},
         count=10 ** 6, itemsize=8, batch=1, memory=True,
         ops={"vexlar": lambda i: vx.double(i["n"]),
              "numpy": lambda i: np.array(i["n"]),
              "array": lambda i: array.array("d", i["f"])}),
    dict(name="flat 10**6 floats, vector with size",
         inputs=lambda: {"f": [float(k) for k in range(10 ** 6)]},
         count=10 ** 6, itemsize=8, batch=1, memory=True,
         ops={"vexlar": lambda i: vx.double(vector=i["f"], size=[1000, 1000]),
              "numpy": lambda i: np.array(i["f"]).reshape((1000, 1000), order="F"),
              "array": lambda i: array.array("d", i["f"])}),
    dict(name="flat 10**6 ints into int64",
         inputs=lambda: {"f": list(range(10 ** 6))},
         count=10 ** 6, itemsize=8, batch=1, memory=True,
         ops={"vexlar": lambda i: vx.int64(i["f"]),
              "vexlar vector": lambda i: vx.int64(vector=i["f"]),
              "numpy": lambda i: np.array(i["f"], dtype=np.int64),
              "array": lambda i: array.array("q", i["f"])}),
    dict(name="flat 10**6 bools into logical",
         inputs=lambda: {"f": [k % 3 == 0 for k in range(10 ** 6)]},
         count=10 ** 6, itemsize=1, batch=1, memory=True,
         ops={"vexlar": lambda i: vx.logical(i["f"]),
              "vexlar vector": lambda i: vx.logical(vector=i["f"]),
              "numpy": lambda i: np.array(i["f"], dtype=np.bool_),
              "array": lambda i: array.array("B", i["f"])}),
    # Blocks of 0.8 MB: the size at which freeing an array's pair of blocks
    # used to give the heap's top back to the kernel (see bench/README.md).
    dict(name="flat 10**5 floats, vector", inputs=lambda: {"f": [float(k) for k in range(10 ** 5)]},
         count=10 ** 5, itemsize=8, batch=10, fresh=True,
         ops={"vexlar": lambda i: vx.double(vector=i["f"]),
              "vexlar nested [f]": lambda i: vx.double([i["f"]]),
              "numpy": lambda i: np.array(i["f"]),
              "array": lambda i: array.array("d", i["f"])}),
] + [
    # Three and four dimensions: reordered into column-major order plane by
    # plane; the peak is what the memory columns show.
    nested_case((100, 100, 100), kind, batch=1) for kind in NESTED_KINDS
] + [
    nested_case((30, 40, 20, 50), "floats", batch=1),
    # 10**7 complex doubles, 160 MB: every block is fresh memory.
    dict(name="1000x10000 nested complex (10**7)",
         inputs=lambda: {"n": [[complex(r * 10000 + c, -0.5) for c in range(10000)] for r in range(1000)]},
         count=10 ** 7, itemsize=16, batch=1, fresh=True,
         ops={"vexlar": lambda i: vx.double(i["n"], is_complex=True),
              "numpy": lambda i: np.array(i["n"])}),
]


# Item access and assignment on a 100x100 double array, and the text forms
# of a 1000x1000 one. A competitor that has no counterpart is left out.
def grid(rows, cols):
    model = np.arange(rows * cols, dtype=np.float64).reshape(rows, cols)
    return {"a": vx.double(model.tolist()), "n": model, "f": array.array("d", model.ravel().tolist()),
            "row": [float(c) for c in range(cols)], "cols": cols}


def write_element(a):
    a[37][59] = 1.5


def write_row(a, row):
    a[37] = row


CASES += [
    dict(name="element read a[i][j], 100x100", inputs=lambda: grid(100, 100), count=1, itemsize=8, batch=20000,
         peer="numpy: the same chained m[i][j]; numpy m[i, j]: NumPy's own element read, one subscription",
         ops={"vexlar": lambda i: i["a"][37][59],
              "numpy": lambda i: i["n"][37][59],
              "numpy m[i, j]": lambda i: i["n"][37, 59],
              "array": lambda i: i["f"][37 * 100 + 59]}),
    dict(name="element write a[i][j] = v, 100x100", inputs=lambda: grid(100, 100), count=1, itemsize=8,
         batch=20000,
         ops={"vexlar": lambda i: write_element(i["a"]),
              "numpy": lambda i: write_element(i["n"])}),
    dict(name="row view a[i], 100x100", inputs=lambda: grid(100, 100), count=100, itemsize=8, batch=20000,
         ops={"vexlar": lambda i: i["a"][37],
              "numpy": lambda i: i["n"][37]}),
    dict(name="slice a[0][10:90:3], 100x100", inputs=lambda: grid(100, 100), count=27, itemsize=8, batch=20000,
         ops={"vexlar": lambda i: i["a"][0][10:90:3],
              "numpy": lambda i: i["n"][0][10:90:3],
              "array": lambda i: i["f"][10:90:3]}),
    dict(name="row assignment a[i] = list, 100x100", inputs=lambda: grid(100, 100), count=100, itemsize=8,
         batch=500,
         ops={"vexlar": lambda i: write_row(i["a"], i["row"]),
              "numpy": lambda i: write_row(i["n"], i["row"])}),
    dict(name="str(a), 1000x1000", inputs=lambda: grid(1000, 1000), count=10 ** 6, itemsize=8, batch=1,
         ops={"vexlar": lambda i: str(i["a"]),
              "numpy": lambda i: str(i["n"].tolist())}),
    dict(name="repr(a), 1000x1000", inputs=lambda: grid(1000, 1000), count=10 ** 6, itemsize=8, batch=1,
         ops={"vexlar": lambda i: repr(i["a"]),
              "numpy": lambda i: str(i["n"].tolist())}),
]


# Iteration, comparison, export, copies and the small queries. A row of a
# 1000x1000 array holds 1000 elements; the NumPy array of the reshape case is
# column-major, so its reshape(order="F") is a view like this module's.
def arrays(rows, cols):
    inputs = grid(rows, cols)
    model = inputs["n"]
    other = model.copy()
    other[0, 0] = -1.0
    inputs.update(b=vx.double(model.tolist()), bx=vx.double(other.tolist()), m=model.copy(), mx=other,
                  g=array.array("d", inputs["f"]), gx=array.array("d", other.ravel().tolist()),
                  fr=array.array("d", model[0].tolist()), nf=np.asfortranarray(model),
                  shapes=([rows, cols], [cols, rows]))
    return inputs


def complex_arrays(rows, cols):
    model = (np.arange(rows * cols, dtype=np.float64) + 0.5j).reshape(rows, cols)
    return {"a": vx.double(model.tolist(), is_complex=True), "n": model}


def loop(iterable):
    for _ in iterable:
        pass


def reshape_twice(a, shapes):
    a.reshape(shapes[1])
    a.reshape(shapes[0])


def numpy_reshape_twice(n, shapes):
    n.reshape(shapes[1], order="F").reshape(shapes[0], order="F")


def round_trip(x):
    return pickle.loads(pickle.dumps(x, protocol=pickle.HIGHEST_PROTOCOL))


# What pickling an array does, done on a NumPy array: its elements as nested
# lists of Python numbers beside a keyword dictionary, pickled; the round trip
# rebuilds the array from the lists.
def lists_dumps(n):
    return pickle.dumps(({}, n.tolist()), protocol=pickle.HIGHEST_PROTOCOL)


def lists_round_trip(n):
    return np.array(pickle.loads(lists_dumps(n))[1])


CASES += [
    dict(name="iterate for x in a[0], 1000x1000", inputs=lambda: arrays(1000, 1000), count=1000, itemsize=8,
         batch=20,
         ops={"vexlar": lambda i: loop(i["a"][0]),
              "numpy": lambda i: loop(i["n"][0]),
              "array": lambda i: loop(i["fr"])}),
    dict(name="list(a[0]), 1000x1000", inputs=lambda: arrays(1000, 1000), count=1000, itemsize=8, batch=20,
         ops={"vexlar": lambda i: list(i["a"][0]),
              "numpy": lambda i: list(i["n"][0]),
              "array": lambda i: list(i["fr"])}),
    dict(name="a == b equal, 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8, batch=1,
         ops={"vexlar": lambda i: i["a"] == i["b"],
              "numpy": lambda i: np.array_equal(i["n"], i["m"]),
              "array": lambda i: i["f"] == i["g"]}),
    dict(name="a == b first element differs, 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6,
         itemsize=8, batch=20,
         ops={"vexlar": lambda i: i["a"] == i["bx"],
              "numpy": lambda i: np.array_equal(i["n"], i["mx"]),
              "array": lambda i: i["f"] == i["gx"]}),
    dict(name="a[0].toarray(), 1000x1000", inputs=lambda: arrays(1000, 1000), count=1000, itemsize=8, batch=200,
         peer="numpy: array.array of the bytes of the same row of a column-major array; "
              "array: array.array of an array.array",
         ops={"vexlar": lambda i: i["a"][0].toarray(),
              "numpy": lambda i: array.array("d", i["nf"][0].tobytes()),
              "array": lambda i: array.array("d", i["fr"])}),
    dict(name="a.tomemoryview(), 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8,
         batch=5000,
         ops={"vexlar": lambda i: i["a"].tomemoryview(),
              "vexlar memoryview(a)": lambda i: memoryview(i["a"]),
              "numpy": lambda i: memoryview(i["n"]),
              "array": lambda i: memoryview(i["f"])}),
    dict(name="numpy.asarray(a), 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8,
         batch=5000,
         peer="numpy: numpy.asarray(memoryview(m)), a NumPy array over a NumPy array's buffer export; "
              "array: numpy.asarray of an array.array",
         ops={"vexlar": lambda i: np.asarray(i["a"]),
              "numpy": lambda i: np.asarray(memoryview(i["n"])),
              "array": lambda i: np.asarray(i["f"])}),
    dict(name="pickle round trip, 100x100", inputs=lambda: arrays(100, 100), count=10 ** 4, itemsize=8, batch=20,
         peer="numpy: numpy.array(pickle.loads(pickle.dumps(({}, m.tolist())))[1]); "
              "numpy bytes: NumPy's own pickling, of the element bytes",
         ops={"vexlar": lambda i: round_trip(i["a"]),
              "numpy": lambda i: lists_round_trip(i["n"]),
              "numpy bytes": lambda i: round_trip(i["n"])}),
    dict(name="pickle round trip, 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8,
         batch=1,
         peer="numpy: numpy.array(pickle.loads(pickle.dumps(({}, m.tolist())))[1]); "
              "numpy bytes: NumPy's own pickling, of the element bytes",
         ops={"vexlar": lambda i: round_trip(i["a"]),
              "numpy": lambda i: lists_round_trip(i["n"]),
              "numpy bytes": lambda i: round_trip(i["n"])}),
    dict(name="a.clone(), 100x100", inputs=lambda: arrays(100, 100), count=10 ** 4, itemsize=8, batch=50,
         ops={"vexlar": lambda i: i["a"].clone(),
              "numpy": lambda i: np.copy(i["n"]),
              "array": lambda i: i["f"][:]}),
    dict(name="a.clone(), 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8, batch=1,
         ops={"vexlar": lambda i: i["a"].clone(),
              "numpy": lambda i: np.copy(i["n"]),
              "array": lambda i: i["f"][:]}),
    dict(name="reshape there and back, 1000x1000", inputs=lambda: arrays(1000, 1000), count=10 ** 6, itemsize=8,
         batch=5,
         ops={"vexlar": lambda i: reshape_twice(i["a"], i["shapes"]),
              "numpy": lambda i: numpy_reshape_twice(i["nf"], i["shapes"])}),
    dict(name="a.real(), complex 1000x1000", inputs=lambda: complex_arrays(1000, 1000), count=10 ** 6,
         itemsize=16, batch=1,
         ops={"vexlar": lambda i: i["a"].real(),
              "numpy": lambda i: i["n"].real.copy()}),
    dict(name="a.imag(), complex 1000x1000", inputs=lambda: complex_arrays(1000, 1000), count=10 ** 6,
         itemsize=16, batch=1,
         ops={"vexlar": lambda i: i["a"].imag(),
              "numpy": lambda i: i["n"].imag.copy()}),
    dict(name="len(a), 100x100", inputs=lambda: arrays(100, 100), count=1, itemsize=8, batch=20000,
         ops={"vexlar": lambda i: len(i["a"]),
              "numpy": lambda i: len(i["n"]),
              "array": lambda i: len(i["f"])}),
    dict(name="a.buffer_info(), 100x100", inputs=lambda: arrays(100, 100), count=1, itemsize=8, batch=20000,
         peer="array: array.array.buffer_info()",
         ops={"vexlar": lambda i: i["a"].buffer_info(),
              "array": lambda i: i["f"].buffer_info()}),
]


# copies, equality, export, pickling, parts
# clone against NumPy's copy of a column-major array, the parts against NumPy's
# copy of the part of a complex array, equality against numpy.array_equal, a
# row's toarray() against array.array made from the bytes of the same row of
# a column-major NumPy array (strided as this module's rows are; the
# contiguous row of a row-major array is shown beside it), and pickling
# against pickling the same nested lists, made from the NumPy array in the
# call. The sizes 10**3, 10**5 and 10**6 show that the costs stay linear; at
# 10**7 elements every block is far above the allocator's reuse, so each call
# pays the kernel for fresh pages.
def copy_inputs(rows, cols):
    model = np.arange(rows * cols, dtype=np.float64).reshape(rows, cols) + 0.5
    a = vx.double(model.tolist())
    return {"a": a, "b": vx.double(model.tolist()), "n": np.asfortranarray(model), "m": np.asfortranarray(model),
            "row": np.ascontiguousarray(model)}


# The same for the 10**7 cases, without the second array and the lists.
def large_copy_inputs(rows, cols):
    model = np.asfortranarray(np.arange(rows * cols, dtype=np.float64).reshape(rows, cols) + 0.5)
    return {"a": vx.double(vector=model.ravel(order="F").tolist(), size=[rows, cols]), "n": model}


# NumPy's part of a contiguous array in its own order (c.real.copy()); the
# same of a column-major array would be a transposing copy.
def complex_copy_inputs(rows, cols):
    model = (np.arange(rows * cols, dtype=np.float64) + 0.5j).reshape(rows, cols)
    return {"a": vx.double(model.tolist(), is_complex=True), "n": model}


def dumps(x):
    return pickle.dumps(x, protocol=pickle.HIGHEST_PROTOCOL)


def clone_and_write(a):
    c = a.clone()
    c[0][0] = -1.5


def copy_and_write(n):
    c = n.copy(order="F")
    c[0][0] = -1.5


def logical_inputs(rows, cols):
    model = np.asfortranarray((np.arange(rows * cols) % 3 == 0).reshape(rows, cols))
    return {"a": vx.logical(vector=model.ravel(order="F").tolist(), size=[rows, cols]), "n": model}


COPY_SIZES = [(1, 1000, "10**3"), (100, 1000, "10**5"), (1000, 1000, "10**6")]
CASES += [
    dict(name="copies: a.clone(), 100x100", inputs=lambda: copy_inputs(100, 100), count=10 ** 4, itemsize=8,
         batch=200,
         ops={"vexlar": lambda i: i["a"].clone(),
              "numpy": lambda i: np.copy(i["n"], order="F")}),
] + [
    dict(name="copies: a.clone(), %dx%d (%s)" % (r, c, label), inputs=lambda r=r, c=c: copy_inputs(r, c),
         count=r * c, itemsize=8, batch=max(1, 10 ** 5 // (r * c)), memory=r * c == 10 ** 6,
         ops={"vexlar": lambda i: i["a"].clone(),
              "numpy": lambda i: np.copy(i["n"], order="F")})
    for r, c, label in COPY_SIZES
] + [
    dict(name="copies: a.clone(), 1000x10000 (10**7)", inputs=lambda: large_copy_inputs(1000, 10000),
         count=10 ** 7, itemsize=8, batch=1, memory=True,
         ops={"vexlar": lambda i: i["a"].clone(),
              "numpy": lambda i: np.copy(i["n"], order="F")}),
] + [
    # A whole array's clone shares the runtime array and copies it at the
    # first write to either: the clone and its first write together are the
    # work of NumPy's copy (two stores written against one). Batches of up
    # to 10**6 elements: a loop of them, right after the construction of `a`.
    dict(name="copies: c = a.clone(); c[0][0] = v, %dx%d (%s)" % (r, c, label),
         inputs=lambda r=r, c=c: (large_copy_inputs if r * c > 10 ** 6 else copy_inputs)(r, c),
         count=r * c, itemsize=8, batch=max(1, 10 ** 6 // (r * c)), fresh=r * c >= 10 ** 5,
         peer="numpy: c = m.copy(order='F'); c[0][0] = v",
         ops={"vexlar": lambda i: clone_and_write(i["a"]),
              "numpy": lambda i: copy_and_write(i["n"])})
    for r, c, label in COPY_SIZES + [(1000, 10000, "10**7")]
] + [
    dict(name="copies: a.clone() of the view a[1:], %dx%d" % (r, c), inputs=lambda r=r, c=c: copy_inputs(r, c),
         count=(r - 1) * c, itemsize=8, batch=max(1, 10 ** 5 // (r * c)),
         ops={"vexlar": lambda i: i["a"][1:].clone(),
              "numpy": lambda i: np.copy(i["n"][1:], order="F")})
    for r, c in [(100, 100), (1000, 1000)]
] + [
    # Logical bytes arrive as their truth (0 or 1) in both stores.
    dict(name="copies: a.clone() of the view a[1:], logical %dx%d%s" % (r, c, " (10**7)" if r * c > 10 ** 6 else ""),
         inputs=lambda r=r, c=c: logical_inputs(r, c),
         count=(r - 1) * c, itemsize=1, batch=max(1, 10 ** 5 // (r * c)),
         ops={"vexlar": lambda i: i["a"][1:].clone(),
              "numpy": lambda i: np.copy(i["n"][1:], order="F")})
    for r, c in [(100, 100), (1000, 1000), (1000, 10000)]
] + [
    dict(name="copies: a == b equal, %dx%d (%s)" % (r, c, label), inputs=lambda r=r, c=c: copy_inputs(r, c),
         count=r * c, itemsize=8, batch=max(1, 10 ** 5 // (r * c)),
         ops={"vexlar": lambda i: i["a"] == i["b"],
              "numpy": lambda i: np.array_equal(i["n"], i["m"])})
    for r, c, label in COPY_SIZES
] + [
    dict(name="copies: a[0].toarray(), 1000 elements", inputs=lambda: copy_inputs(1000, 1000), count=1000,
         itemsize=8, batch=2000,
         ops={"vexlar": lambda i: i["a"][0].toarray(),
              "numpy": lambda i: array.array("d", i["n"][0].tobytes()),
              "numpy row-major": lambda i: array.array("d", i["row"][0].tobytes())}),
    dict(name="copies: a[0].toarray(), 10**6 elements", inputs=lambda: copy_inputs(1, 10 ** 6), count=10 ** 6,
         itemsize=8, batch=2,
         ops={"vexlar": lambda i: i["a"][0].toarray(),
              "numpy": lambda i: array.array("d", i["n"][0].tobytes())}),
] + [
    dict(name="copies: pickle.dumps(a), %dx%d (%s)" % (r, c, label), inputs=lambda r=r, c=c: copy_inputs(r, c),
         count=r * c, itemsize=8, batch=max(1, 10 ** 4 // (r * c)),
         peer="numpy: pickle.dumps(({}, m.tolist())), the same form (an array pickles as its elements in nested "
              "lists of Python numbers, by design); numpy bytes: NumPy's own pickle.dumps(m), of the element bytes",
         ops={"vexlar": lambda i: dumps(i["a"]),
              "numpy": lambda i: lists_dumps(i["n"]),
              "numpy bytes": lambda i: dumps(i["n"])})
    for r, c, label in COPY_SIZES
] + [
    dict(name="copies: a.%s(), complex 1000x1000" % part, inputs=lambda: complex_copy_inputs(1000, 1000),
         count=10 ** 6, itemsize=16, batch=2,
         ops={"vexlar": lambda i, part=part: getattr(i["a"], part)(),
              "numpy": lambda i, part=part: getattr(i["n"], part).copy()})
    for part in ("real", "imag")
] + [
    dict(name="copies: a.%s(), complex 1000x10000 (10**7)" % part, inputs=lambda: complex_copy_inputs(1000, 10000),
         count=10 ** 7, itemsize=16, batch=1, memory=part == "real",
         ops={"vexlar": lambda i, part=part: getattr(i["a"], part)(),
              "numpy": lambda i, part=part: getattr(i["n"], part).copy()})
    for part in ("real", "imag")
]


# writes and construction
# Assignments of several elements on a 100x100 and a 20x20x20 double array,
# an element write into a complex array, and small constructions.
def write_inputs(rows, cols):
    inputs = grid(rows, cols)
    inputs.update(part=[float(c) for c in range(80)],
                  rows2=[[float(c) for c in range(cols)] for _ in range(2)])
    return inputs


def cube(n):
    model = np.arange(n ** 3, dtype=np.float64).reshape(n, n, n)
    return {"t": vx.double(model.tolist()), "n": model,
            "plane": [[float(c) for c in range(n)] for _ in range(n)]}


def write_part(a, part):
    a[37][10:90] = part


def write_rows2(a, rows):
    a[20:22] = rows


def write_plane(t, plane):
    t[7] = plane


def complex_grid(rows, cols):
    model = (np.arange(rows * cols, dtype=np.float64) + 0.5j).reshape(rows, cols)
    return {"a": vx.double(model.tolist(), is_complex=True), "n": model}


def write_complex_element(a):
    a[37][59] = 1.5 - 2j


CASES += [
    dict(name="slice assignment a[i][j:k] = list (80 values), 100x100", inputs=lambda: write_inputs(100, 100),
         count=80, itemsize=8, batch=500,
         ops={"vexlar": lambda i: write_part(i["a"], i["part"]),
              "numpy": lambda i: write_part(i["n"], i["part"])}),
    dict(name="rows assignment a[i:j] = nested (2x100), 100x100", inputs=lambda: write_inputs(100, 100),
         count=200, itemsize=8, batch=500,
         ops={"vexlar": lambda i: write_rows2(i["a"], i["rows2"]),
              "numpy": lambda i: write_rows2(i["n"], i["rows2"])}),
    dict(name="plane assignment t[i] = nested (20x20), 20x20x20", inputs=lambda: cube(20), count=400, itemsize=8,
         batch=200,
         ops={"vexlar": lambda i: write_plane(i["t"], i["plane"]),
              "numpy": lambda i: write_plane(i["n"], i["plane"])}),
    dict(name="element write a[i][j] = v, complex 100x100", inputs=lambda: complex_grid(100, 100), count=1,
         itemsize=16, batch=20000,
         ops={"vexlar": lambda i: write_complex_element(i["a"]),
              "numpy": lambda i: write_complex_element(i["n"])}),
    dict(name="2x2 nested ints into int64", inputs=lambda: {"n": [[1, 2], [3, 4]], "f": [1, 2, 3, 4]},
         count=4, itemsize=8, batch=2000,
         ops={"vexlar": lambda i: vx.int64(i["n"]),
              "numpy": lambda i: np.array(i["n"], dtype=np.int64),
              "array": lambda i: array.array("q", i["f"])}),
    dict(name="2x3 floats, vector with size", inputs=lambda: {"f": [0.5, 1.5, 2.5, 3.5, 4.5, 5.5]},
         count=6, itemsize=8, batch=2000,
         ops={"vexlar": lambda i: vx.double(vector=i["f"], size=[2, 3]),
              "numpy": lambda i: np.array(i["f"]).reshape((2, 3), order="F"),
              "array": lambda i: array.array("d", i["f"])}),
]


def minor_faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


# Per competitor, the time per call and the minor page faults per call of
# every round.
def time_case(case, repeats):
    inputs = case["inputs"]()
    batch = case["batch"]
    times = {label: [] for label in case["ops"]}
    faults = {label: [] for label in case["ops"]}
    # One call of each first, untimed: entry points, caches and the first
    # touch of the inputs stay out of the rounds.
    for op in case["ops"].values():
        op(inputs)
    for _ in range(repeats):
        for label, op in case["ops"].items():
            faulted = minor_faults()
            start = time.perf_counter()
            for _ in range(batch):
                result = op(inputs)
            elapsed = (time.perf_counter() - start) / batch
            faulted = (minor_faults() - faulted) / batch
            del result
            times[label].append(elapsed)
            faults[label].append(faulted)
    return times, faults


def microseconds(seconds):
    return "%.2f" % (seconds * 1e6) if seconds < 1e-3 else "%.0f" % (seconds * 1e6)


MEMORY_PROBE = r"""
import ctypes, sys
sys.path[:0] = {path!r}
import bench


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                 "uordblks", "fordblks", "keepcost")]


libc = ctypes.CDLL(None)
libc.mallinfo2.restype = MallInfo2


def in_use():
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def resident():
    with open("/proc/self/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["VmRSS"].split()[0]) * 1024, int(fields["VmHWM"].split()[0]) * 1024


case = next(c for c in bench.CASES if c["name"] == {name!r})
inputs = case["inputs"]()
op = case["ops"][{label!r}]
op(inputs)  # warm up: entry points, caches
# The module keeps the element copy it freed last for the next one of about
# its size: an array of another size (136 KB) takes that place, so that the
# operation's own blocks are all counted. The memory the heap keeps free
# goes back to the kernel, so that the peak counts every page the operation
# needs at once rather than only those beyond what the warm-up left free.
bench.vx.double(vector=[0.0] * 17000)
libc.malloc_trim(0)
held_before = in_use()
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak resident size starts again from the current one
rss_before, _ = resident()
result = op(inputs)
held_after = in_use()
_, peak = resident()
print(held_after - held_before, peak - rss_before)
"""


def memory_of(case, label):
    code = MEMORY_PROBE.format(path=[os.path.dirname(os.path.abspath(__file__))] + sys.path,
                               name=case["name"], label=label)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    held, peak = (int(x) for x in out.stdout.split())
    raw = case["count"] * case["itemsize"]
    return held / raw, peak / raw


FRESH_PROBE = r"""
import json, sys
sys.path[:0] = {path!r}
import bench

case = next(c for c in bench.CASES if c["name"] == {name!r})
print(json.dumps(bench.time_case(case, {repeats!r})))
"""


# The times and faults of a case timed in a fresh interpreter.
def fresh_times(case, repeats):
    code = FRESH_PROBE.format(path=[os.path.dirname(os.path.abspath(__file__))] + sys.path,
                              name=case["name"], repeats=repeats)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def reference_name(label):
    return "array.array" if label == "array" else label


# One line per competitor: its median and range, and for this module's
# competitors the ratio to each reference, the median's and the range of the
# rounds'.
def report(case, times, faults, indent, memory):
    median = {label: statistics.median(rounds) for label, rounds in times.items()}
    references = [label for label in times if not label.startswith("vexlar")]
    for label, rounds in times.items():
        line = "%s%-20s %10s us (%s-%s)" % (indent, label, microseconds(median[label]), microseconds(min(rounds)),
                                            microseconds(max(rounds)))
        if label.startswith("vexlar"):
            for reference in references:
                ratios = [mine / theirs for mine, theirs in zip(rounds, times[reference])]
                line += "   %.2fx %s (%.2fx-%.2fx)" % (median[label] / median[reference], reference_name(reference),
                                                       min(ratios), max(ratios))
        if case["count"] >= 10 ** 5:
            line += "   %.0f faults/call" % statistics.median(faults[label])
        if memory:
            steady, peak = memory_of(case, label)
            line += "   memory: held %.2fx, peak %.2fx element bytes" % (steady, peak)
        print(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory probes")
    parser.add_argument("--no-fresh", action="store_true", help="skip the timings in a fresh interpreter")
    parser.add_argument("-k", action="append", default=[],
                        help="only cases whose name contains this text (repeated: any of the texts)")
    parser.add_argument("--repeats", type=int, help="interleaved rounds (default 7, 3 with --quick)")
    options = parser.parse_args()
    repeats = options.repeats or (3 if options.quick else 7)

    for case in CASES:
        if options.k and not any(text in case["name"] for text in options.k):
            continue
        times, faults = time_case(case, repeats)
        print("%s (%d elements)" % (case["name"], case["count"]))
        if "peer" in case:
            print("  peers: %s" % case["peer"])
        report(case, times, faults, "  ", case.get("memory") and not options.no_memory)
        if case.get("fresh") and not options.no_fresh:
            print("  in a fresh interpreter:")
            report(case, *fresh_times(case, repeats), "    ", False)


if __name__ == "__main__":
    main()
