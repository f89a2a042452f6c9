"""Writes from Python and the other holders of an array's runtime array.

A write changes the array it is made on and nothing else: a runtime copy
that a capsule client made of an array handed out to it, and the client's
original of an array it handed in, keep their elements; writes made after a
reshape land in the same elements of the runtime array and of the element
copy. A write that the module may make in place makes no copy-on-write
series, and an assignment of several elements makes one at most.
"""

import copy
import struct

import pytest

from element_types import column_major_bytes, element_type
from stores import assert_stores_agree, element_bytes, runtime_bytes

DOUBLE = element_type(3)
ROWS = [[0.5, 1.5, 2.5], [3.5, 4.5, 5.5]]


# Each makes one assignment on the array and the same on its model (a
# nested list of rows).
def write_element(a, n):
    a[1][2] = 90.0
    n[1][2] = 90.0


def write_row(a, n):
    a[1] = [70.0, 80.0, 90.0]
    n[1] = [70.0, 80.0, 90.0]


def write_slice_of_row(a, n):
    a[0][0:3:2] = [50.0, 60.0]
    n[0][0:3:2] = [50.0, 60.0]


def write_rows(a, n):
    a[0:2] = [[10.0, 20.0, 30.0], [40.0, 50.0, 60.0]]
    n[0:2] = [[10.0, 20.0, 30.0], [40.0, 50.0, 60.0]]


def write_through_view(a, n):
    row = a[0]
    row[1] = -1.0
    n[0][1] = -1.0


WRITES = [write_element, write_row, write_slice_of_row, write_rows, write_through_view]


def reshaped(rows, shape):
    """The model under new dimensions, the column-major order kept."""
    flat = [rows[i][j] for j in range(len(rows[0])) for i in range(len(rows))]
    return [[flat[i + j * shape[0]] for j in range(shape[1])] for i in range(shape[0])]


def expect_both_stores(capi, a, model):
    """The element copy (read through the buffer) and the runtime array
    (read through the capsule) both hold the model's elements."""
    assert memoryview(a).tolist() == model
    code, dims, data = capi.info(capi.get(a))
    assert (code, dims) == (DOUBLE.code, (len(model), len(model[0])))
    assert data == column_major_bytes(model, DOUBLE)


@pytest.mark.parametrize("write", WRITES, ids=lambda w: w.__name__)
@pytest.mark.parametrize("written_before", [False, True], ids=["fresh", "written-before"])
def test_a_client_copy_of_a_handed_out_array_keeps_its_elements(vx, capi, write, written_before):
    a = vx.double(ROWS)
    model = copy.deepcopy(ROWS)
    if written_before:
        # A write before the hand-out: later writes could go in place.
        a[0][0] = 0.25
        model[0][0] = 0.25
    address = capi.get(a)
    copies = []
    try:
        # Twice: after a write the array is still the one handed out, and a
        # copy the client makes of it then, through the address it kept,
        # must keep its elements too.
        for round_ in range(2):
            shared = capi.share(address)
            copies.append((shared, capi.info(shared)[2]))
            write(a, model)
            # and a single element after it
            a[0][1] = 100.0 + round_
            model[0][1] = 100.0 + round_
            for c, elements in copies:
                assert capi.info(c)[2] == elements
            assert memoryview(a).tolist() == model
            assert capi.info(address)[2] == column_major_bytes(model, DOUBLE)
        # The writes kept the runtime array the client was given.
        assert capi.get(a) == address
    finally:
        for c, _ in copies:
            capi.destroy(c)


@pytest.mark.parametrize("write", WRITES, ids=lambda w: w.__name__)
def test_an_array_wrapped_from_a_client_copy_leaves_the_original_alone(capi, runtime, write):
    data = column_major_bytes(ROWS, DOUBLE)
    with runtime.no_new_objects():
        original = capi.make_array(DOUBLE.code, [2, 3], data)
        try:
            a = capi.wrap(capi.share(original))
            model = copy.deepcopy(ROWS)
            for round_ in range(2):
                write(a, model)
                a[0][0] = 100.0 + round_
                model[0][0] = 100.0 + round_
                assert capi.info(original)[2] == data
            assert memoryview(a).tolist() == model
            del a
        finally:
            capi.destroy(original)


@pytest.mark.parametrize("handed_out", [False, True], ids=["kept", "handed-out"])
def test_writes_after_a_reshape_land_in_both_stores(vx, capi, handed_out):
    a = vx.double(ROWS)
    model = copy.deepcopy(ROWS)
    a[0][1] = 10.0
    model[0][1] = 10.0
    if handed_out:
        capi.get(a)
    a.reshape([3, 2])
    model = reshaped(model, (3, 2))
    a[2][1] = 20.0
    a[0][0] = 30.0
    a[1] = [40.0, 50.0]
    model[2][1], model[0][0], model[1] = 20.0, 30.0, [40.0, 50.0]
    expect_both_stores(capi, a, model)
    a.reshape([1, 6])
    model = reshaped(model, (1, 6))
    a[0][5] = 60.0
    model[0][5] = 60.0
    expect_both_stores(capi, a, model)


def unshares(runtime, action):
    before = runtime.call_count("UnshareArray")
    action()
    return runtime.call_count("UnshareArray") - before


ASSIGNMENTS = [
    ("row", lambda a: a.__setitem__(1, [float(k) for k in range(100)])),
    ("slice of a row", lambda a: a[0].__setitem__(slice(0, 100, 2), [1.0] * 50)),
    ("rows", lambda a: a.__setitem__(slice(0, 2), [[2.0] * 100, [3.0] * 100])),
]


@pytest.mark.parametrize("assign", [f for _, f in ASSIGNMENTS], ids=[n for n, _ in ASSIGNMENTS])
def test_an_assignment_of_many_elements_makes_one_copy_on_write_series(vx, capi, runtime, assign):
    a = vx.double(size=[2, 100])
    assert unshares(runtime, lambda: assign(a)) == 1
    # The module alone holds the runtime array: the next one goes in place.
    assert unshares(runtime, lambda: assign(a)) == 0
    capi.get(a)
    # Handed out: every assignment asks again, once.
    assert unshares(runtime, lambda: assign(a)) == 1
    assert unshares(runtime, lambda: assign(a)) == 1


def test_single_writes_ask_again_only_once_the_array_was_handed_out(vx, capi, runtime):
    a = vx.double(size=[2, 3])

    def writes():
        for k in range(3):
            a[0][k] = float(k)

    assert unshares(runtime, writes) == 1
    assert unshares(runtime, writes) == 0
    capi.get(a[0])  # a view hands out a selection of its own
    assert unshares(runtime, writes) == 0
    capi.get(a)
    assert unshares(runtime, writes) == 3
    assert memoryview(a).tolist() == [[0.0, 1.0, 2.0], [0.0, 0.0, 0.0]]


def test_a_write_the_runtime_refuses_to_detach_is_not_made_in_place_later(vx, capi, runtime):
    a = vx.double(ROWS)
    address = capi.get(a)
    shared = capi.share(address)
    try:
        elements = capi.info(shared)[2]
        # The runtime answers "no new handle" once: the writable element
        # address still detaches the storage, and the write stays out of
        # the client's copy.
        runtime.fail_next("UnshareArray", 2)
        a[0][0] = 7.0
        assert capi.info(shared)[2] == elements
        assert unshares(runtime, lambda: a.__setitem__(1, [1.0, 2.0, 3.0])) == 1
        assert capi.info(shared)[2] == elements
        expect_both_stores(capi, a, [[7.0, 1.5, 2.5], [1.0, 2.0, 3.0]])
    finally:
        runtime.reset()
        capi.destroy(shared)


def test_a_clone_holding_a_handed_out_runtime_array_keeps_the_clients_copies_apart(vx, capi):
    a = vx.double(ROWS)
    a[0][0] = 1.0
    address = capi.get(a)
    c = a.clone()  # shares the runtime array that was handed out
    a[0][1] = 2.0  # a takes a runtime array of its own; c alone holds the handed-out one
    c[0][2] = 3.0
    shared = capi.share(address)
    try:
        elements = capi.info(shared)[2]
        c[1][0] = 4.0
        c[1] = [5.0, 6.0, 7.0]
        assert capi.info(shared)[2] == elements
        expect_both_stores(capi, c, [[1.0, 1.5, 3.0], [5.0, 6.0, 7.0]])
        expect_both_stores(capi, a, [[1.0, 2.0, 2.5], [3.5, 4.5, 5.5]])
    finally:
        capi.destroy(shared)


# --- A clone shares the runtime array until either is written ----------------

NOT_SEPARATED = "array could not be separated from its other holders for writing."

# (shape, complex, write): every write form, each on an array of that shape.
SHARED_WRITES = [
    ("element", [2, 2], False, lambda a: a[0].__setitem__(0, 99.0)),
    ("complex element", [2, 2], True, lambda a: a[1].__setitem__(1, 9 + 9j)),
    ("row", [2, 2], False, lambda a: a.__setitem__(0, [91.0, 92.0])),
    ("slice of a row", [2, 3], False, lambda a: a[1].__setitem__(slice(0, 3, 2), [91.0, 92.0])),
    ("rows", [2, 2], False, lambda a: a.__setitem__(slice(0, 2), [[91.0, 92.0], [93.0, 94.0]])),
    ("plane", [2, 2, 2], False, lambda a: a.__setitem__(1, [[91.0, 92.0], [93.0, 94.0]])),
    ("complex rows", [3, 2], True, lambda a: a.__setitem__(slice(1, 3), [[1j, 2j], [3j, 4j]])),
    ("through a view", [2, 3], False, lambda a: a[0][1:].__setitem__(1, 99.0)),
]


def whole_state(a):
    """Both stores of a whole array; they must agree."""
    elements = element_bytes(a)
    assert runtime_bytes(a) == elements
    return elements


def counting(vx, shape, is_complex):
    n = 1
    for d in shape:
        n *= d
    values = [complex(k, -k) if is_complex else float(k) for k in range(n)]
    return vx.double(size=shape, vector=values, is_complex=is_complex)


@pytest.mark.parametrize("writer", ["source", "clone"])
@pytest.mark.parametrize("written_before", [False, True], ids=["fresh", "written-before"])
@pytest.mark.parametrize("shape, is_complex, write", [w[1:] for w in SHARED_WRITES],
                         ids=[w[0] for w in SHARED_WRITES])
def test_a_write_the_runtime_cannot_separate_from_a_clone_is_refused(vx, capi, runtime, shape, is_complex, write,
                                                                     written_before, writer):
    a = counting(vx, shape, is_complex)
    if written_before:
        # The source alone held its runtime array: its writes went in place.
        first = a
        for _ in range(len(shape) - 1):
            first = first[0]
        first[0] = first[0]
    c = a.clone()
    target, other = (a, c) if writer == "source" else (c, a)
    before = element_bytes(a)  # not handed out: the clone alone shares it
    runtime.fail_next("UnshareArray", 2)  # no new handle for the writer
    try:
        with pytest.raises(MemoryError) as info:
            write(target)
    finally:
        runtime.reset()
    assert str(info.value) == NOT_SEPARATED
    assert whole_state(target) == before and whole_state(other) == before
    # Once the runtime separates them, the write is made on the writer alone.
    write(target)
    assert whole_state(other) == before
    assert whole_state(target) != before


# --- Clones written in a loop --------------------------------------------

# A clone and a first write, again and again, on arrays of 8 KB to 8 MB:
# the blocks of the arrays freed on the way are handed out again (an element
# copy of a middle size is kept for the next one), so each store must be
# filled anew every time. Both stores of the clone and of its source hold
# what a model of each holds, whichever of the two is written (read without
# handing the runtime arrays out, so the writes take their usual road).
@pytest.mark.parametrize("writer", ["clone", "source"])
@pytest.mark.parametrize("rows", [1, 100, 1000], ids=["10**3", "10**5", "10**6"])
def test_clones_written_in_a_loop_keep_both_stores_apart(vx, rows, writer):
    count = rows * 1000
    a = vx.double(vector=[k + 0.25 for k in range(count)], size=[rows, 1000])
    source = bytearray(element_bytes(a))
    for k in range(4):
        c = a.clone()
        clone = bytearray(source)
        target, model = (c, clone) if writer == "clone" else (a, source)
        target[rows - 1][k] = -1.0 - k
        position = (rows - 1 + k * rows) * 8
        model[position:position + 8] = struct.pack("<d", -1.0 - k)
        for array, expected in ((a, source), (c, clone)):
            assert element_bytes(array) == expected
            assert_stores_agree(array)
