"""Installs the module both ways a user would and uses the installed copy.

- `cmake --install` of the release tree (VEXLAR_BUILD_TREE, default
  build/release, already built) into a fresh prefix;
- `pip install --no-build-isolation .` into a fresh virtual environment that
  sees the system's packages (setuptools drives a CMake build of its own).

Each installed copy is then used by a new interpreter started in an empty
folder with nothing of the source or build tree on its path: it imports the
module, builds an array, round-trips it through pickle and copy by way of the
vexlar package, and finds no test helper. scripts/test.sh runs this once.
"""

import os
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TREE = os.path.abspath(os.environ.get("VEXLAR_BUILD_TREE", os.path.join(ROOT, "build", "release")))
MODULE = "vexlarmultidimarrayforpython"
TEST_HELPERS = ("vexlar_capi_client", "vexlar_capi_test_hooks")

# Run by the installed interpreter; argv[1] is the folder the module must
# come from.
USE_INSTALLED = r"""
import copy, importlib.util, os, pickle, sys
import vexlarmultidimarrayforpython as vx
import vexlar
from vexlar import ShapeError, double

where = os.path.dirname(os.path.abspath(vx.__file__))
assert where == os.path.abspath(sys.argv[1]), (where, sys.argv[1])
assert os.path.dirname(os.path.dirname(os.path.abspath(vexlar.__file__))) == where, vexlar.__file__
assert double is vx.double and ShapeError is vx.ShapeError

a = double([[1, 2, 3], [4, 5, 6]])
data = pickle.dumps(a)
assert b"vexlar" in data
b = pickle.loads(data)
assert type(b) is vx.double and b.size == (2, 3) and b == a, repr(b)
z = vx.int16([[1, -2j]], is_complex=True)
assert copy.deepcopy(z) == z and repr(copy.copy(z)) == repr(z)
try:
    a.reshape([4, 2])
except vexlar.ShapeError:
    pass
else:
    raise AssertionError("reshape to 8 elements accepted")
for helper in %r:
    assert importlib.util.find_spec(helper) is None, "the test helper %%s is importable" %% helper
print("installed module works:", repr(b))
""" % (TEST_HELPERS,)


def cache_value(name):
    with open(os.path.join(TREE, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, **kwargs)
    assert done.returncode == 0, "%s failed:\n%s" % (" ".join(command), done.stdout)
    return done.stdout


def use_installed(python, folder, tmp_path, pythonpath=None):
    """Runs USE_INSTALLED in a new interpreter, from an empty folder."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if pythonpath:
        env["PYTHONPATH"] = pythonpath
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    out = run([python, "-c", USE_INSTALLED, str(folder)], cwd=str(elsewhere), env=env)
    assert "installed module works" in out


def check_installed_files(root, folder):
    """folder holds the module, its runtime and vexlar; nothing under root
    is a test helper."""
    names = os.listdir(folder)
    assert any(n.startswith(MODULE + ".") and n.endswith(".so") for n in names), names
    assert os.path.isfile(os.path.join(folder, "vexlar", "__init__.py")), names
    standin = not cache_value("VEXLAR_RUNTIME_DIR")
    assert ("libVexlarDataArray.so" in names) == standin, names
    helpers = [os.path.join(d, n) for d, _, files in os.walk(root) for n in files
               if n.startswith(TEST_HELPERS) or n in ("CapiClient.cpp", "CapiTestHooks.cpp")]
    assert helpers == []


@pytest.fixture(scope="module", autouse=True)
def release_tree():
    if not os.path.isfile(os.path.join(TREE, "CMakeCache.txt")):
        pytest.skip("no configured build tree at %s" % TREE)


def test_cmake_install_into_a_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", TREE, "--prefix", str(prefix)])
    folder = prefix / cache_value("VEXLAR_INSTALL_PYTHONDIR")
    check_installed_files(str(prefix), str(folder))
    use_installed(cache_value("Python3_EXECUTABLE") or sys.executable, folder, tmp_path,
                  pythonpath=str(folder))


def test_pip_install_into_a_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    python = str(venv / "bin" / "python")
    env = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    run([python, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index", ROOT],
        env=env, cwd=str(tmp_path))
    folder = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                 env=env).strip()
    check_installed_files(str(venv), folder)
    use_installed(python, folder, tmp_path)
