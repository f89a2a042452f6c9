"""Every writer over every element type (real and complex): the values land
where reads find them, and a value the element type refuses (conversion
without non-integer values: a logical array refuses floats here) fails the
whole assignment before anything is written."""

import pytest

from element_types import INTEGER_NAMES, TYPE_NAMES
from indexing_support import as_list, make, python_value
from stores import state

TYPES = [(n, False) for n in TYPE_NAMES] + [(n, True) for n in TYPE_NAMES if n != "logical"]


def type_id(t):
    return ("complex " if t[1] else "") + t[0]


def good_values(name, is_complex):
    """Four values the type holds exactly, and how they read back."""
    if is_complex:
        values = [1 + 2j, 3, 2j, 5.0]
        return values, [complex(v) for v in values]
    values = [1, 0, 7, 2] if name != "double" and name != "single" else [1.5, -0.25, 7, 2]
    return values, [python_value(name, v) for v in values]


def refused_value(name, is_complex):
    """A value the type refuses, with the error and message of the refusal."""
    if is_complex:
        return None, TypeError, "value must not be 'None'."
    if name in INTEGER_NAMES or name == "logical":
        return 1.5, TypeError, "vexlar.%s does not accept floating-point values." % name
    return 1j, TypeError, "vexlar.%s does not accept complex values if 'is_complex' is not set to 'True'." % name


def element_by_element(a, values):
    for k, v in enumerate(values):
        a[0][k] = v


def row_slice(a, values):
    a[0][0:4] = values


def sub_array(a, values):
    a[0] = values


def leading_slice(a, values):
    a[0:1] = [values]


WRITERS = [element_by_element, row_slice, sub_array, leading_slice]


@pytest.mark.parametrize("writer", WRITERS, ids=lambda w: w.__name__)
@pytest.mark.parametrize("t", TYPES, ids=type_id)
def test_writer_stores_every_element_type(t, writer):
    name, is_complex = t
    a = make(name, [[0] * 4, [1] * 4], is_complex)
    row = a[0]
    values, expected = good_values(name, is_complex)
    writer(a, values)
    assert as_list(row) == expected
    assert all(type(x) is type(e) for x, e in zip(as_list(row), expected))
    assert as_list(a[1]) == [python_value(name, 1) if not is_complex else 1 + 0j] * 4
    data, runtime = state(a)
    if runtime is not None:
        assert runtime == data


@pytest.mark.parametrize("writer", WRITERS, ids=lambda w: w.__name__)
@pytest.mark.parametrize("t", TYPES, ids=type_id)
def test_writer_refuses_a_value_of_another_kind(t, writer):
    name, is_complex = t
    a = make(name, [[0] * 4, [1] * 4], is_complex)
    values, _ = good_values(name, is_complex)
    bad, error, message = refused_value(name, is_complex)
    values[3] = bad  # the earlier values are valid
    if writer is element_by_element:
        values = values[3:]  # one element write: the refused value alone
    before = state(a)
    with pytest.raises(error) as info:
        writer(a, values)
    assert str(info.value) == message
    assert state(a) == before
