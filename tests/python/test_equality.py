"""Equality of array objects: == and != walk both arrays in lock step."""

import math
import operator

import numpy as np
import pytest
from hypothesis import given, strategies as st

INEQUALITIES = [operator.lt, operator.le, operator.gt, operator.ge]


def assert_equal(a, b, expected):
    assert (a == b) is expected
    assert (a != b) is (not expected)


@pytest.mark.parametrize("make_a, make_b, expected", [
    (lambda vx: vx.double([[1, 2, 3], [4, 5, 6]]), lambda vx: vx.double([[1, 2, 3], [4, 5, 6]]), True),
    (lambda vx: vx.double([[1, 2, 3], [4, 5, 6]]), lambda vx: vx.double([[1, 2, 3], [4, 5, 7]]), False),
    (lambda vx: vx.int8([[1, 2]]), lambda vx: vx.int16([[1, 2]]), False),
    (lambda vx: vx.double([[1, 2]]), lambda vx: vx.double([[1, 2]], is_complex=True), True),
    (lambda vx: vx.double([[1, 2]]), lambda vx: vx.double([[1 + 1j, 2]], is_complex=True), False),
    (lambda vx: vx.int32(vector=[1, 2, 3, 4, 5, 6], size=[2, 3]),
     lambda vx: vx.int32(vector=[1, 2, 3, 4, 5, 6], size=[3, 2]), False),
    (lambda vx: vx.double([1, 2, 3]), lambda vx: vx.double([1, 2, 3])[0], False),
    (lambda vx: vx.double(size=[0, 0]), lambda vx: vx.double(size=[0, 5]), True),
    (lambda vx: vx.double(size=[2, 0]), lambda vx: vx.double(size=[0, 0]), False),
    (lambda vx: vx.logical([[True, False]]), lambda vx: vx.logical([[True, False]]), True),
    (lambda vx: vx.logical([[True, False]]), lambda vx: vx.uint8([[1, 0]]), False),
    (lambda vx: vx.uint64([[2**64 - 1]]), lambda vx: vx.uint64([[2**64 - 2]]), False),
    (lambda vx: vx.int16([[1, 2], [3, 4]])[1], lambda vx: vx.int16([[5, 6], [3, 4]])[1], True),
    (lambda vx: vx.double([[1, 2, 3]])[0], lambda vx: vx.double([[1, 2, 3]]).noncomplex(), True),
    (lambda vx: vx.single([[0.0, -0.0]]), lambda vx: vx.single([[-0.0, 0.0]]), True),
    (lambda vx: vx.int16([[1 + 2j, 3 + 4j]], is_complex=True),
     lambda vx: vx.int16([[1 + 2j, 3 + 5j]], is_complex=True), False),
    (lambda vx: vx.int64([[1, 2, 3, 4, 5, 6]])[0][::2], lambda vx: vx.int64([[1, 9, 3, 9, 5, 9]])[0][::2], True),
    (lambda vx: vx.int64([[-2**63, 2**63 - 1]]), lambda vx: vx.int64([[-2**63, 2**63 - 2]]), False),
    (lambda vx: vx.int64([[2**62 + 1]], is_complex=True), lambda vx: vx.int64([[2**62]], is_complex=True), False),
    (lambda vx: vx.int64([[2**62 + 1, 3]]), lambda vx: vx.int64([[2**62 + 1, 3]], is_complex=True), True),
    (lambda vx: vx.int64([[2**62 + 1, 3]]), lambda vx: vx.int64([[2**62, 3]], is_complex=True), False),
    (lambda vx: vx.uint64([[2**64 - 1, 7]], is_complex=True), lambda vx: vx.uint64([[2**64 - 2, 7]], is_complex=True),
     False),
    (lambda vx: vx.double([[math.nan]], is_complex=True), lambda vx: vx.double([[math.nan]], is_complex=True), False),
    (lambda vx: vx.double([[-0.0, 1]]), lambda vx: vx.double([[0.0, 1 - 0j]], is_complex=True), True),
    (lambda vx: vx.logical([[True, False], [True, True]])[1], lambda vx: vx.logical([[True, True]])[0], True),
    (lambda vx: vx.double(size=[2, 0, 3]), lambda vx: vx.double(size=[2, 0, 5]), True),
    (lambda vx: vx.double(size=[2, 0, 3]), lambda vx: vx.double(size=[2, 1, 3]), False),
    (lambda vx: vx.double([[1, 2, 3, 4]])[0][1:3], lambda vx: vx.double([[2, 3]]), False),
    (lambda vx: vx.double([[1, 2, 3, 4]])[0][1:3], lambda vx: vx.double([[2, 3]])[0], True),
], ids=["same", "one-element-differs", "int8-int16", "real-complex", "complex-part-differs",
        "2x3-3x2", "1xN-row", "empty-empty", "2x0-0x0", "logical", "logical-uint8",
        "uint64-extremes", "row-views", "row-noncomplex", "signed-zeros", "last-complex-part-differs",
        "stepped-views", "int64-extremes", "complex-int64-beyond-2**53", "real-complex-int64",
        "real-complex-int64-differ", "complex-uint64-max", "complex-nan", "zeros-real-complex", "logical-rows",
        "empty-below-the-first-zero", "empty-against-full", "row-slice-1xN", "row-slice-row"])
def test_equality_table(vx, make_a, make_b, expected):
    a, b = make_a(vx), make_b(vx)
    assert_equal(a, b, expected)
    assert_equal(b, a, expected)


def test_array_equals_itself_and_a_full_slice_view(vx):
    a = vx.uint32([[1, 2], [3, 4], [5, 6]])
    assert_equal(a, a, True)
    assert_equal(a, a[0:3], True)
    assert_equal(a, a[::-1], False)


def test_nan_is_not_equal_to_itself(vx):
    a = vx.double([[1, math.nan]])
    assert_equal(a, a, False)


@pytest.mark.parametrize("other", [3, 1.0, None, [[1, 2]], "ab", object()])
def test_non_arrays_are_never_equal(vx, other):
    a = vx.double([[1, 2]])
    assert_equal(a, other, False)


@pytest.mark.parametrize("other", [lambda vx: vx.double([[1, 2]]), lambda vx: 3, lambda vx: None])
@pytest.mark.parametrize("op", INEQUALITIES)
def test_ordering_is_refused(vx, op, other):
    with pytest.raises(NotImplementedError, match=r"^inequality operators not supported\.$"):
        op(vx.double([[1, 2]]), other(vx))


@pytest.mark.no_refleak_check  # NumPy skews the interpreter's reference total
@given(st.lists(st.integers(-3, 3), min_size=0, max_size=12),
       st.lists(st.integers(-3, 3), min_size=0, max_size=12),
       st.integers(1, 4), st.integers(1, 4))
def test_integer_arrays_against_numpy(vx, left, right, rows_a, rows_b):
    def make(values, rows):
        cols = len(values) // rows
        values = values[:rows * cols]
        return vx.int8(vector=values, size=[rows, cols]), np.array(values).reshape((rows, cols), order="F")

    (a, na), (b, nb) = make(left, rows_a), make(right, rows_b)
    # Equal row counts, and rows that are equal; arrays without rows are equal
    # whatever their other extents.
    expected = na.shape[0] == nb.shape[0] and (na.shape[0] == 0 or np.array_equal(na, nb))
    assert_equal(a, b, expected)


def test_comparison_reads_only_the_element_copies(vx, runtime):
    """Equality makes no call into the runtime (and no Python object): an
    armed runtime failure is still armed after it."""
    from runtime_controls import ENTRIES
    a = vx.double([[1, 2], [3, 4]])
    z = vx.int64([[1, 2j]], is_complex=True)
    pairs = [(a, a.clone()), (a[1], a[0:2][1]), (z, vx.int64([[1, 0]])), (a, vx.double(size=[2, 0]))]
    before = {e: runtime.call_count(e) for e in ENTRIES}
    for x, y in pairs:
        x == y
    assert {e: runtime.call_count(e) for e in ENTRIES} == before


def test_deep_nesting_compares_without_recursion(vx):
    a = vx.double(size=[1] * 2000 + [2])
    assert a == a.clone()
    assert a != vx.double(size=[1] * 1999 + [2])


@pytest.mark.parametrize("order", ["self", "other"])
def test_object_without_handle(vx, capi, order):
    blank, a = capi.uninitialized(vx.double), vx.double([[1]])
    left, right = (blank, a) if order == "self" else (a, blank)
    for op in (operator.eq, operator.ne):
        with pytest.raises(RuntimeError, match=r"^object not initialized\.$"):
            op(left, right)
