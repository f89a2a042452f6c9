"""The attributes size, _size, itemsize and _is_complex, and the handle
check of every entry of the Python array object."""

import pytest

from element_types import ELEMENT_TYPES, element_type_id

PyBUF_STRIDES = 0x18


@pytest.mark.parametrize("dims", [[2, 3], [1, 1], [0, 0], [2, 3, 4], [2**31 + 1, 0], [0, 2**40]])
def test_size_is_the_dimensions(capi, dims):
    a = capi.wrap_new(3, dims)
    assert a.size == a._size == tuple(dims)
    assert all(type(d) is int for d in a.size)


# A view of a 2-by-3 array, its len and its size.
VIEWS = [
    (lambda a: a, 2, (2, 3)),
    (lambda a: a[1], 3, (3,)),
    (lambda a: a[-2], 3, (3,)),
    (lambda a: a[0:2], 2, (2, 3)),
    (lambda a: a[1:], 1, (1, 3)),
    (lambda a: a[0][1:3], 2, (2,)),
    (lambda a: a[0][::2], 2, (2,)),
    (lambda a: a[0:0], 0, (0, 3)),
]


@pytest.mark.parametrize("view, length, size", VIEWS,
                         ids=["whole", "row", "negative-row", "slice", "tail", "row-slice",
                              "row-step", "empty-slice"])
def test_len_and_size_of_views(capi, view, length, size):
    v = view(capi.wrap_new(3, [2, 3]))
    assert len(v) == length
    assert v.size == v._size == size


def test_views_of_a_reshaped_array_are_refused(capi):
    a = capi.wrap_new(3, [2, 2, 2, 2])
    deep, sliced = a[0][0][0], a[1][1][0:1]
    assert deep.size == (2,) and sliced.size == (1, 2)
    a.reshape([4, 4])
    b = capi.wrap_new(3, [4, 4])
    rows = b[1:4]
    b.reshape([2, 8])
    for v in (deep, sliced, rows):
        for read in (lambda v: v.size, len, lambda v: v.clone(), capi.get):
            with pytest.raises(RuntimeError, match=r"^index exceeds array dimensions\.$"):
                read(v)


@pytest.mark.parametrize("t", ELEMENT_TYPES, ids=element_type_id)
def test_itemsize_and_complexity_follow_the_runtime_type(vx, capi, t):
    import numpy
    a = capi.wrap_new(t.code, [1, 2])
    assert a.itemsize == numpy.dtype(t.dtype).itemsize * (2 if t.is_complex else 1)
    assert a._is_complex is t.is_complex


@pytest.mark.parametrize("name", ["size", "_size", "itemsize", "_is_complex"])
def test_attributes_are_read_only(capi, name):
    a = capi.wrap_new(3, [1, 1])
    with pytest.raises(AttributeError, match="not writable"):
        setattr(a, name, 1)
    with pytest.raises(AttributeError):
        a.no_such_attribute = 1


ENTRIES = {
    "size": lambda a: a.size,
    "_size": lambda a: a._size,
    "itemsize": lambda a: a.itemsize,
    "_is_complex": lambda a: a._is_complex,
    "buffer_info": lambda a: a.buffer_info(),
    "get_bytewise_strides": lambda a: a.get_bytewise_strides(),
    "memoryview": memoryview,
    "len": len,
    "clone": lambda a: a.clone(),
    "str": str,
    "repr": repr,
    "reshape": lambda a: a.reshape([1, 1]),
    "real": lambda a: a.real(),
    "imag": lambda a: a.imag(),
    "noncomplex": lambda a: a.noncomplex(),
    "_real": lambda a: a._real,
    "_imag": lambda a: a._imag,
    "_data": lambda a: a._data,
    "tomemoryview": lambda a: a.tomemoryview(),
    "__reduce__": lambda a: a.__reduce__(),
    "item": lambda a: a[0],
    "slice": lambda a: a[0:1],
    "assign": lambda a: a.__setitem__(0, 1),
    "delete": lambda a: a.__delitem__(0),
}


@pytest.mark.parametrize("entry", list(ENTRIES))
def test_objects_without_handle_are_refused(vx, capi, entry):
    a = capi.uninitialized(vx.double)
    with pytest.raises(RuntimeError, match=r"^object not initialized\.$"):
        ENTRIES[entry](a)


def test_buffer_slot_of_an_object_without_handle_clears_the_view(vx, capi):
    # get_buffer checks that the refused view's object field is null.
    with pytest.raises(RuntimeError, match=r"^object not initialized\.$"):
        capi.get_buffer(capi.uninitialized(vx.logical), PyBUF_STRIDES)


# Every entry reads the wrapper: all of the entries above, and the roads
# into item access, assignment and reshape that read it first.
WRAPPER_READERS = dict(ENTRIES, **{
    "integer assignment": lambda a: a.__setitem__(0, [1, 2, 3]),
    "slice assignment": lambda a: a.__setitem__(slice(0, 1), [1, 2, 3]),
    "reshape(3, 2)": lambda a: a.reshape(3, 2),
    "iter": iter,
    "==": lambda a: a == a,
    "toarray": lambda a: a.toarray(),
    "pickle": lambda a: __import__("pickle").dumps(a),
})


@pytest.mark.parametrize("entry", list(WRAPPER_READERS))
def test_a_handle_without_wrapper_is_refused_before_it_is_read(capi, entry):
    a = capi.wrap_new(3, [2, 3])
    with pytest.raises(RuntimeError, match=r"^null data pointer\.$"):
        capi.without_wrapper(a, WRAPPER_READERS[entry])
    assert a.size == (2, 3)


def test_capsule_getter_refuses_a_handle_without_wrapper(capi):
    a = capi.wrap_new(3, [1, 1])
    with pytest.raises(RuntimeError, match=r"^null data pointer\.$"):
        capi.without_wrapper(a, capi.get)
