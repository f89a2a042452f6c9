"""str() and repr() of arrays and views, and the nested lists behind them."""

import pytest

import vexlarmultidimarrayforpython as vx
from element_types import TYPE_NAMES
from indexing_support import as_list, make, python_value

A23 = [[1, 2, 3], [4, 5, 6]]


@pytest.mark.parametrize("build, text, representation", [
    (lambda: vx.double([[1, 2, 3]]), "[[1.0,2.0,3.0]]", "vexlar.double([[1.0,2.0,3.0]])"),
    (lambda: vx.double([[1, 2, 3]])[0], "[1.0,2.0,3.0]", "vexlar.double([1.0,2.0,3.0])"),
    (lambda: vx.double(), "[]", "vexlar.double([])"),
    (lambda: vx.int32([[1, 2], [3, 4]]), "[[1,2],[3,4]]", "vexlar.int32([[1,2],[3,4]])"),
    (lambda: vx.logical([[True, False]]), "[[True,False]]", "vexlar.logical([[True,False]])"),
    (lambda: vx.double([[1 + 2j, 3]], is_complex=True), "[[(1+2j),(3+0j)]]",
     "vexlar.double([[(1+2j),(3+0j)]], is_complex=True)"),
    (lambda: vx.int8([[2j]], is_complex=True), "[[2j]]", "vexlar.int8([[2j]], is_complex=True)"),
    (lambda: vx.single([[0.1]]), "[[0.10000000149011612]]", "vexlar.single([[0.10000000149011612]])"),
    (lambda: vx.uint32([[4294967295]]), "[[4294967295]]", "vexlar.uint32([[4294967295]])"),
    (lambda: vx.uint64([[2 ** 64 - 1]]), "[[18446744073709551615]]", "vexlar.uint64([[18446744073709551615]])"),
    (lambda: vx.int64([[-2 ** 40]]), "[[-1099511627776]]", "vexlar.int64([[-1099511627776]])"),
    (lambda: vx.double([[1e16, float("nan"), float("-inf"), -0.0]]), "[[1e+16,nan,-inf,-0.0]]",
     "vexlar.double([[1e+16,nan,-inf,-0.0]])"),
    (lambda: vx.double(A23)[0:1], "[[1.0,2.0,3.0]]", "vexlar.double([[1.0,2.0,3.0]])"),
    (lambda: vx.double(A23)[0][1:3], "[2.0,3.0]", "vexlar.double([2.0,3.0])"),
    (lambda: vx.double(A23)[0][::-1], "[3.0,2.0,1.0]", "vexlar.double([3.0,2.0,1.0])"),
    (lambda: vx.double(A23)[0][2:2], "[]", "vexlar.double([])"),
    (lambda: vx.double(A23)[::-1], "[[4.0,5.0,6.0],[1.0,2.0,3.0]]", "vexlar.double([[4.0,5.0,6.0],[1.0,2.0,3.0]])"),
    (lambda: vx.single([[1, 2]], is_complex=True)[0], "[(1+0j),(2+0j)]",
     "vexlar.single([(1+0j),(2+0j)], is_complex=True)"),
    (lambda: vx.double(size=[0, 3]), "[]", "vexlar.double([])"),
    (lambda: vx.double(size=[3, 0]), "[[],[],[]]", "vexlar.double([[],[],[]])"),
    (lambda: vx.double(size=[1, 0]), "[[]]", "vexlar.double([[]])"),
])
def test_text_forms(build, text, representation):
    a = build()
    assert str(a) == text
    assert repr(a) == representation


@pytest.mark.parametrize("name", TYPE_NAMES)
def test_str_is_the_list_text_without_blanks(name):
    rows = [[1, 0, 1], [0, 1, 1]]
    a = make(name, rows)
    expected = str([[python_value(name, x) for x in r] for r in rows]).replace(" ", "")
    assert str(a) == expected
    assert repr(a) == "vexlar.%s(%s)" % (name, expected)
    assert " " not in str(a)


def test_complex_repr_has_exactly_one_blank():
    a = vx.uint16([[1, 2], [3, 4]], is_complex=True)
    assert repr(a).count(" ") == 1 and repr(a).endswith(", is_complex=True)")


def test_text_follows_writes_through_any_view():
    a = vx.double(A23)
    view = a[0][1:3]
    a[0][2] = 9
    assert str(view) == "[2.0,9.0]"
    assert str(a[0]) == "[1.0,2.0,9.0]"


def test_three_dimensional_nesting_follows_the_dimensions():
    ref = [[[12 * i + 4 * j + k for k in range(4)] for j in range(3)] for i in range(2)]
    column_major = [ref[i][j][k] for k in range(4) for j in range(3) for i in range(2)]
    a = vx.int32(size=[2, 3, 4], vector=column_major)

    def text(x):
        return str(x).replace(" ", "")
    assert str(a) == text(ref)
    assert str(a[1][0:3:2]) == text(ref[1][0:3:2])
    assert str(a[0:2][1]) == text(ref[1])
    assert as_list(a[1]) == ref[1]


@pytest.mark.parametrize("op", [str, repr, lambda a: str(a[1][0:1])], ids=["str", "repr", "str-slice"])
def test_text_of_very_many_dimensions_ends_in_recursion_error(very_many_dimensions, op):
    with pytest.raises(RecursionError, match="while building nested lists"):
        op(very_many_dimensions)
    assert very_many_dimensions.size[:2] == (2, 1)
