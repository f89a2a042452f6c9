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
  runtime objects outlive its block); the test is skipped without them.
- ``leak_free``: fails the test when runtime objects outlive it (checks
  nothing, and skips nothing, without the controls).
- ``very_many_dimensions``: an array of 200,002 dimensions (once per module).

Test modules take their shared data and helpers from plain modules
(element_types.py, stores.py, indexing_support.py, ...), never from here.
"""

import pytest

import runtime_controls
import tree_paths

# The capsule's test client and hooks lie in the build tree's tests/python
# folder, not next to the module: make them importable for the fixture and the
# test modules.
tree_paths.add_test_helpers()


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
    controls = runtime_controls.load()
    if controls is None:
        pytest.skip("the runtime in use has no test controls")
    controls.reset()
    yield controls
    controls.reset()


@pytest.fixture(scope="module")
def very_many_dimensions(vx):
    """A 2-by-3 array of doubles reshaped to 200,002 dimensions: far more
    than any interpreter lets C code recurse, so whatever builds one nested
    list level per dimension stops at the recursion limit."""
    a = vx.double([[1, 2, 3], [4, 5, 6]])
    a.reshape([2] + [1] * 200000 + [3])
    return a


@pytest.fixture
def leak_free():
    """Fails the test when runtime objects made in it outlive it (with the
    stand-in runtime's controls; nothing is checked without them)."""
    controls = runtime_controls.load()
    if controls is None:
        yield
        return
    with controls.no_new_objects():
        yield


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
