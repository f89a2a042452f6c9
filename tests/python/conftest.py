"""Shared fixtures of the Python tests.

- ``vx``: the extension module.
- ``capi``: the module's capsule as the tests use it (capi_helpers.py):
  ``capi.wrap_new(code, dims, data=None)`` wraps a new runtime array of any
  type code (elements as column-major bytes), ``capi.get(obj)`` is
  ``getArrayImpl``, ``capi.info(address)`` reads a runtime array back as
  (type code, dims, bytes).
- ``runtime``: the stand-in runtime's test controls (runtime_controls.py),
  with ``runtime.live()`` (live-object counts, after a garbage collection)
  and ``runtime.no_new_objects()`` (a context manager that fails when
  runtime objects outlive its block).
- ``ELEMENT_TYPES``: one row per runtime element type of an array object.
"""

import contextlib
import gc
from collections import namedtuple

import pytest

import runtime_controls
import tree_paths

# The capsule's test client and hooks lie in the build tree's tests/python
# folder, not next to the module: make them importable for the fixture and the
# test modules.
tree_paths.add_test_helpers()

ElementType = namedtuple("ElementType", "code name is_complex dtype format")

# Runtime type code, Python type name, complexity, NumPy dtype, buffer format.
ELEMENT_TYPES = [
    ElementType(0, "logical", False, "bool", "?"),
    ElementType(3, "double", False, "float64", "d"),
    ElementType(4, "single", False, "float32", "f"),
    ElementType(5, "int8", False, "int8", "b"),
    ElementType(6, "uint8", False, "uint8", "B"),
    ElementType(7, "int16", False, "int16", "h"),
    ElementType(8, "uint16", False, "uint16", "H"),
    ElementType(9, "int32", False, "int32", "i"),
    ElementType(10, "uint32", False, "uint32", "I"),
    ElementType(11, "int64", False, "int64", "q"),
    ElementType(12, "uint64", False, "uint64", "Q"),
    ElementType(13, "double", True, "float64", None),
    ElementType(14, "single", True, "float32", None),
    ElementType(15, "int8", True, "int8", None),
    ElementType(16, "uint8", True, "uint8", None),
    ElementType(17, "int16", True, "int16", None),
    ElementType(18, "uint16", True, "uint16", None),
    ElementType(19, "int32", True, "int32", None),
    ElementType(20, "uint32", True, "uint32", None),
    ElementType(21, "int64", True, "int64", None),
    ElementType(22, "uint64", True, "uint64", None),
]
# For complex types the dtype is that of one part.


def element_type_id(t):
    return ("complex " if t.is_complex else "") + t.name


class RuntimeControls(runtime_controls.RuntimeControls):
    """The stand-in's test controls (runtime_controls.py) with leak checks."""

    def live(self):
        gc.collect()
        return super().live()

    @contextlib.contextmanager
    def no_new_objects(self):
        before = self.live()
        yield
        after = self.live()
        assert after == before, "runtime objects left behind: %r -> %r" % (before, after)


@pytest.fixture(scope="session")
def vx():
    import vexlarmultidimarrayforpython
    return vexlarmultidimarrayforpython


@pytest.fixture(scope="session")
def capi(vx):
    try:
        import capi_helpers
    except ImportError:
        pytest.skip("the capsule's test hooks are built only with the stand-in runtime")
    return capi_helpers


@pytest.fixture(scope="session")
def runtime(vx):
    loaded = runtime_controls.load()
    if loaded is None:
        pytest.skip("the runtime in use has no test controls")
    controls = RuntimeControls(loaded.lib)
    controls.reset()
    yield controls
    controls.reset()


# struct format of one element part, by Python type name.
PART_FORMATS = {"logical": "?", "double": "d", "single": "f", "int8": "b", "uint8": "B",
                "int16": "h", "uint16": "H", "int32": "i", "uint32": "I", "int64": "q",
                "uint64": "Q"}


def sample_rows(t):
    """A 2-by-3 table of values of element type t, extremes included; complex
    types get (real, imaginary) pairs. All values are exact in the type."""
    import numpy
    if t.name == "logical":
        rows = [[True, False, True], [False, False, True]]
    elif t.name in ("double", "single"):
        big = 2.0**127 if t.name == "single" else 2.0**1023
        rows = [[0.5, -1.25, big], [-big, 0.0, 1024.0]]
    else:
        info = numpy.iinfo(t.dtype)
        rows = [[int(info.min), 1, int(info.max)], [0, int(info.max) - 1, 7]]
    if not t.is_complex:
        return rows
    flat = [v for row in rows for v in row]
    return [[(rows[i][j], flat[-1 - (3 * i + j)]) for j in range(3)] for i in range(2)]


def column_major_bytes(rows, t):
    """The elements of a nested list of rows in column-major order, as the
    runtime and the module's element copy hold them."""
    import struct
    fmt = PART_FORMATS[t.name] * (2 if t.is_complex else 1)
    out = b""
    for j in range(len(rows[0])):
        for i in range(len(rows)):
            value = rows[i][j]
            out += struct.pack("<" + fmt, *(value if t.is_complex else (value,)))
    return out


def pytest_configure(config):
    # Registered here too, so runs without the leak plugin know the marker.
    config.addinivalue_line("markers", "no_refleak_check: run this test once even with --refleaks")


# Hypothesis: few examples in the normal runs, fewer under memcheck, many in
# a deep local run (VEXLAR_DEEP=1).
def _register_hypothesis_profiles():
    import os
    try:
        from hypothesis import HealthCheck, settings
    except ImportError:
        return
    relaxed = dict(deadline=None, suppress_health_check=[HealthCheck.too_slow])
    settings.register_profile("ci", max_examples=60, **relaxed)
    settings.register_profile("memcheck", max_examples=5, **relaxed)
    settings.register_profile("deep", max_examples=3000, **relaxed)
    if os.environ.get("VEXLAR_DEEP"):
        settings.load_profile("deep")
    elif os.environ.get("VEXLAR_MEMCHECK"):
        settings.load_profile("memcheck")
    else:
        settings.load_profile("ci")


_register_hypothesis_profiles()
