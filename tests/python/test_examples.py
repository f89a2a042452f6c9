"""The example tours run to the end (scripts/demo.sh shows them)."""

import os
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


@pytest.mark.no_refleak_check
@pytest.mark.parametrize("script", ["tour.py", "tour_views.py"])
def test_tour_runs(script):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, script)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "refusals:" in done.stdout
