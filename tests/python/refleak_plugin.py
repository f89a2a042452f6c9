"""Reference-leak hunting for the pytest suite (opt-in).

Load with ``-p refleak_plugin --refleaks``. Each test then runs a few times
after a warm-up; the test fails when, over every measured run, the
interpreter's total reference count (debug interpreters only) or one of the
stand-in runtime's live-object counts keeps growing. A single steady run is
enough to pass, so caches filled on first use do not count as leaks.
"""

import gc
import sys

import pytest

import runtime_controls

WARMUP_RUNS = 2
MEASURED_RUNS = 3


def pytest_addoption(parser):
    group = parser.getgroup("refleaks")
    group.addoption("--refleaks", action="store_true", default=False,
                    help="run each test repeatedly and fail it when references "
                         "or runtime objects keep growing")


def _runtime_counters():
    """(name, reader) pairs for the stand-in runtime's live counts, or None."""
    controls = runtime_controls.load()
    if controls is None:
        return None
    return [(kind, controls.counter(kind)) for kind in runtime_controls.LIVE_KINDS]


def _total_refs():
    gettotal = getattr(sys, "gettotalrefcount", None)
    return gettotal() if gettotal is not None else 0


def _read_into(values, counters):
    """Stores the current counts into the preallocated list ``values``, so the
    measurement itself keeps no new objects alive between runs."""
    gc.collect()
    values[0] = _total_refs()
    for i, reader in enumerate(counters, start=1):
        values[i] = reader()


def pytest_configure(config):
    config._refleak_counters = None
    if config.getoption("refleaks"):
        config.addinivalue_line("markers", "no_refleak_check: run this test once even with --refleaks")


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_call(item):
    config = item.config
    if not config.getoption("refleaks") or item.get_closest_marker("no_refleak_check"):
        return
    # Property-based tests draw new inputs on every run and keep caches of
    # their own, so repeating them says nothing about leaks of the module.
    if hasattr(getattr(item, "obj", None), "hypothesis"):
        return
    if config._refleak_counters is None:
        readers = _runtime_counters()
        config._refleak_counters = list(readers) if readers else []
    counters = [fn for _, fn in config._refleak_counters]
    names = ["references"] + ["live " + name for name, _ in config._refleak_counters]

    for _ in range(WARMUP_RUNS):
        item.runtest()
    width = len(names)
    previous = [0] * width
    current = [0] * width
    growth = [[0] * width for _ in range(MEASURED_RUNS)]
    _read_into(previous, counters)
    for run in range(MEASURED_RUNS):
        item.runtest()
        _read_into(current, counters)
        for i in range(width):
            growth[run][i] = current[i] - previous[i]
            previous[i] = current[i]
    leaking = [i for i in range(width) if all(run[i] > 0 for run in growth)]
    if leaking:
        details = ", ".join("%s grew by %s" % (names[i], [run[i] for run in growth]) for i in leaking)
        pytest.fail("leak over %d runs: %s" % (MEASURED_RUNS, details), pytrace=False)
    # pytest's own call of the test follows and reports its outcome.
