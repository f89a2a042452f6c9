"""pytest plugin: a test file that collects no test fails the run.

scripts/test.sh loads it (``-p collection_guard``) for every run of the
suite, so that a file whose tests are all misnamed, or whose only table is
empty, cannot pass by testing nothing while the other files run. A file
skipped as a whole (``pytest.skip(allow_module_level=True)``,
``pytest.importorskip``) is reported as skipped, not as empty. Deselection
(``-k``, ``-m``) does not count: the files' tests were collected.
"""

import pytest

_collected = {}  # test file's node id -> number of tests collected from it


def pytest_collectstart(collector):
    if isinstance(collector, pytest.Module):
        _collected.setdefault(collector.nodeid, 0)


def pytest_collectreport(report):
    # A file skipped as a whole, or one that failed to import (an error of
    # its own), is not an empty one.
    if report.outcome != "passed":
        _collected.pop(report.nodeid, None)


def pytest_itemcollected(item):
    module = item.nodeid.split("::", 1)[0]
    _collected[module] = _collected.get(module, 0) + 1


def _empty():
    return sorted(m for m, n in _collected.items() if n == 0)


def pytest_sessionfinish(session):
    if _empty():
        session.exitstatus = pytest.ExitCode.TESTS_FAILED


def pytest_terminal_summary(terminalreporter):
    for module in _empty():
        terminalreporter.write_line("ERROR: %s collected no tests" % module, red=True)
