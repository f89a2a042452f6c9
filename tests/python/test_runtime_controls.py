"""The stand-in runtime's controls as Python tests reach them (ctypes)."""

import ctypes

import pytest

import runtime_controls

rt = runtime_controls.load()
pytestmark = pytest.mark.skipif(rt is None, reason="the runtime in use has no test controls")


@pytest.fixture(autouse=True)
def fresh_controls():
    rt.reset()
    before = rt.live()
    yield
    rt.reset()
    assert rt.live() == before


@pytest.mark.parametrize("code, dims, size", [
    (3, (2, 3), 8), (14, (4, 1), 8), (0, (5,), 1), (2, (2, 2), 1), (-1, (), 1),
])
def test_made_array_is_zeroed_and_destroyed(code, dims, size):
    # Counts are compared as differences: the leak hunt repeats the body.
    before = rt.live()["arrays"]
    destroys = rt.call_count("DestroyArray")
    array = rt.make_array(code, dims)
    assert array
    assert rt.live()["arrays"] == before + 1
    count = 1
    for d in dims:
        count *= d
    data = rt.array_data(array)
    assert ctypes.string_at(data, count * size) == bytes(count * size)
    rt.destroy_array(array)
    assert rt.live()["arrays"] == before
    assert rt.call_count("DestroyArray") == destroys + 1


def test_overflowing_dims_make_no_array():
    assert rt.make_array(3, (2 ** 63, 4)) == 0


def test_absent_entry_and_lookup_count():
    lookups = rt.lookup_count("IteratorBeginV2")
    rt.set_entry_present("IteratorBeginV2", False)
    assert rt.lib.get_function_ptr(114) is None
    rt.set_entry_present(114, True)
    assert rt.lib.get_function_ptr(114)
    assert rt.lookup_count("IteratorBeginV2") == lookups + 2
