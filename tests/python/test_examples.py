"""The example tours run to the end (scripts/demo.sh shows them), and the
interpreter sessions of README.md give the output shown there."""

import doctest
import os
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
EXAMPLES = os.path.join(ROOT, "examples")
README = os.path.join(ROOT, "README.md")


@pytest.mark.no_refleak_check
@pytest.mark.parametrize("script", ["tour.py", "tour_views.py"])
def test_tour_runs(script):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, script)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "refusals:" in done.stdout


# The sessions hand arrays to NumPy, whose release build skews the debug
# interpreter's reference total: the leak runs run this once.
@pytest.mark.no_refleak_check
def test_readme_sessions_give_the_output_shown():
    # Every ">>>" line of the README, in order, in one namespace, as the
    # sessions continue each other; output is compared exactly, and a
    # traceback by its last line (the exception's qualified name and text).
    with open(README, encoding="utf-8") as f:
        text = f.read()
    test = doctest.DocTestParser().get_doctest(text, {}, "README.md", README, 0)
    assert test.examples, "no session found in README.md"
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    result = runner.run(test, out=report.append, clear_globs=True)
    assert result.failed == 0, "".join(report)
