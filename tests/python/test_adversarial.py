"""Hostile uses of the whole Python surface that once crashed, leaked or
gave wrong results."""

import pytest

import vexlarmultidimarrayforpython as vx


@pytest.fixture(scope="module")
def very_many_dimensions():
    # Far more dimensions than the interpreter allows nested calls: building
    # one list level per dimension must stop at the recursion limit.
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    a.reshape([2] + [1] * 200000 + [3])
    return a


@pytest.mark.parametrize("op", [
    str, repr, lambda a: a.__reduce__(), lambda a: a[1].__reduce__(), lambda a: str(a[1][0:1]),
], ids=["str", "repr", "reduce", "reduce-view", "str-slice"])
def test_nested_lists_of_very_many_dimensions_end_in_recursion_error(very_many_dimensions, op):
    with pytest.raises(RecursionError, match="while building nested lists"):
        op(very_many_dimensions)
    assert very_many_dimensions.size[:2] == (2, 1)


@pytest.mark.parametrize("select, elements", [
    (lambda a: a, [1, 4, 2, 5, 3, 6]), (lambda a: a[0][0:1], [1, 2, 3]),
], ids=["whole", "slice"])
def test_clone_of_very_many_dimensions_copies_the_elements(very_many_dimensions, select, elements):
    # A clone copies elements, not nested lists, so no depth limit applies.
    view = select(very_many_dimensions)
    clone = view.clone()
    assert clone.size == view.size
    assert clone.noncomplex().toarray().tolist() == elements


@pytest.mark.parametrize("select", [
    lambda a: a, lambda a: a[1], lambda a: a[1][0:2], lambda a: a[0:2],
], ids=["whole", "row", "row-slice", "leading-slice"])
def test_clone_after_writes_and_reshapes_holds_the_current_elements(select):
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    obj = select(a)
    obj.clone()
    a[1][0] = 40
    assert str(obj.clone()) == str(obj)
    a.reshape([3, 2])
    assert str(obj.clone()) == str(obj)
    assert obj.clone().size == obj.size
