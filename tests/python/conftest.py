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
- ``ELEMENT_TYPES``: one row per runtime element type of an array object
  (element_types.py).
"""

import contextlib
import gc

import pytest

import runtime_controls
import tree_paths
# The type table and its byte forms, for the test modules that take them from here.
from element_types import ELEMENT_TYPES, PART_FORMATS, column_major_bytes, element_type_id, sample_rows  # noqa: F401

# The capsule's test client and hooks lie in the build tree's tests/python
# folder, not next to the module: make them importable for the fixture and the
# test modules.
tree_paths.add_test_helpers()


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
