"""Installs the module both ways a user would and uses the installed copy.

- `cmake --install` of the release tree (VEXLAR_BUILD_TREE, default
  build/release, already built) into a fresh prefix;
- `pip install --no-build-isolation .` into a fresh virtual environment that
  sees the system's packages (setuptools drives a CMake build of its own),
  three times from this one checkout: with the stand-in runtime, against a
  runtime named by CMAKE_ARGS, and plainly again, so that each build must
  ship what its own arguments ask for whatever the one before left behind.

Each installed copy is then used by a new interpreter started in an empty
folder with nothing of the source or build tree on its path: it imports the
module, maps the runtime library it should (read from /proc/self/maps),
builds an array, round-trips it through pickle and copy by way of the vexlar
package, and finds no test helper. An extension module compiled against the
installed capsule header alone takes an array of the installed module. No
module, built or installed, searches a relative folder (an empty RUNPATH
entry is the current directory). scripts/test.sh runs this once.
"""

import os
import re
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TREE = os.path.abspath(os.environ.get("VEXLAR_BUILD_TREE", os.path.join(ROOT, "build", "release")))
MODULE = "vexlarmultidimarrayforpython"
RUNTIME = "libVexlarDataArray.so"
TEST_HELPERS = ("vexlar_capi_client", "vexlar_capi_test_hooks")
CAPI_HEADER = os.path.join("vexlar", "include", "module", "CApi.hpp")

# Run by the installed interpreter; argv[1] is the folder the module must
# come from, argv[2] the runtime library it must map.
USE_INSTALLED = r"""
import copy, importlib.util, os, pickle, sys
import vexlarmultidimarrayforpython as vx
import vexlar
from vexlar import ShapeError, double

where = os.path.dirname(os.path.abspath(vx.__file__))
assert where == os.path.abspath(sys.argv[1]), (where, sys.argv[1])
assert os.path.dirname(os.path.dirname(os.path.abspath(vexlar.__file__))) == where, vexlar.__file__
assert double is vx.double and ShapeError is vx.ShapeError
with open("/proc/self/maps") as maps:
    mapped = {os.path.realpath(line.split(None, 5)[5].strip()) for line in maps
              if len(line.split(None, 5)) == 6 and "%s" in line}
assert mapped == {os.path.realpath(sys.argv[2])}, mapped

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
""" % (RUNTIME, TEST_HELPERS)

# An extension module of another project: it has the installed capsule header
# and the interpreter's headers, nothing else.
CAPSULE_USER = r"""
#include <Python.h>
#include "module/CApi.hpp"

static const vexlar::python::CApiTable* api;

static PyObject* runtime_array(PyObject*, PyObject* obj) {
    void* impl = api->getArrayImpl(obj);
    return impl == nullptr ? nullptr : PyLong_FromVoidPtr(impl);
}

static PyMethodDef methods[] = {{"runtime_array", runtime_array, METH_O, nullptr},
                                {nullptr, nullptr, 0, nullptr}};
static PyModuleDef def = {PyModuleDef_HEAD_INIT, "capsule_user", nullptr, -1, methods};

PyMODINIT_FUNC PyInit_capsule_user(void) {
    api = vexlar::python::importCApi();
    return api == nullptr ? nullptr : PyModule_Create(&def);
}
"""

USE_CAPSULE = r"""
import capsule_user, vexlarmultidimarrayforpython as vx
a = vx.double([[1, 2]])
assert capsule_user.runtime_array(a) == capsule_user.runtime_array(a.clone()) != 0
try:
    capsule_user.runtime_array([1, 2])
except TypeError:
    print("capsule used")
"""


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


def clean_env(pythonpath=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if pythonpath:
        env["PYTHONPATH"] = pythonpath
    return env


def use_installed(python, folder, runtime, tmp_path, pythonpath=None):
    """Runs USE_INSTALLED in a new interpreter, from an empty folder."""
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir(exist_ok=True)
    out = run([python, "-c", USE_INSTALLED, str(folder), str(runtime)], cwd=str(elsewhere),
              env=clean_env(pythonpath))
    assert "installed module works" in out


def use_capsule_header(python, folder, tmp_path, pythonpath=None):
    """Compiles CAPSULE_USER against the installed header and uses it."""
    build = tmp_path / "capsule_user"
    build.mkdir()
    (build / "capsule_user.cpp").write_text(CAPSULE_USER)
    include, suffix = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['include']);"
                           "print(sysconfig.get_config_var('EXT_SUFFIX'))"]).split()
    run([cache_value("CMAKE_CXX_COMPILER") or "c++", "-std=c++17", "-shared", "-fPIC",
         "-I", os.path.join(str(folder), "vexlar", "include"), "-I", include,
         str(build / "capsule_user.cpp"), "-o", str(build / ("capsule_user" + suffix))])
    paths = [str(build)] + ([pythonpath] if pythonpath else [])
    out = run([python, "-c", USE_CAPSULE], cwd=str(build), env=clean_env(os.pathsep.join(paths)))
    assert "capsule used" in out


def search_path(binary):
    """The folders the loader searches for binary's libraries: its RUNPATH
    and RPATH entries."""
    entries = []
    for line in run(["readelf", "-d", binary]).splitlines():
        for tag in ("Library runpath: [", "Library rpath: ["):
            if tag in line:
                entries += line.split(tag, 1)[1].rsplit("]", 1)[0].split(":")
    return entries


def relative_search_paths(folder):
    """The shared objects in folder whose RUNPATH or RPATH has an empty entry
    (the loader reads it as the current directory) or one relative to the
    current directory, with their entries."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".so"):
            entries = search_path(os.path.join(folder, name))
            if not all(e.startswith("/") or e.startswith("$ORIGIN") for e in entries):
                found[name] = entries
    return found


def module_file(folder):
    names = [n for n in os.listdir(folder) if n.startswith(MODULE + ".") and n.endswith(".so")]
    assert len(names) == 1, os.listdir(folder)
    return os.path.join(folder, names[0])


def check_installed_files(root, folder, runtime):
    """folder holds the module, which finds the runtime library `runtime`
    (beside it when it is the stand-in) and nothing through a relative
    folder, vexlar and the capsule's header; nothing under root is a test
    helper."""
    folder, runtime = os.path.realpath(str(folder)), os.path.realpath(str(runtime))
    standin = os.path.dirname(runtime) == folder
    names = os.listdir(folder)
    assert os.path.isfile(os.path.join(folder, "vexlar", "__init__.py")), names
    assert (RUNTIME in names) == standin, names
    entries = search_path(module_file(folder))
    expected = ["$ORIGIN"] if standin else [os.path.dirname(runtime)]
    assert [e if e.startswith("$") else os.path.realpath(e) for e in entries] == expected
    assert relative_search_paths(folder) == {}
    with open(os.path.join(folder, CAPI_HEADER), "rb") as installed, \
            open(os.path.join(ROOT, "module", "CApi.hpp"), "rb") as source:
        assert installed.read() == source.read()
    helpers = [os.path.join(d, n) for d, _, files in os.walk(str(root)) for n in files
               if n.startswith(TEST_HELPERS) or n in ("CapiClient.cpp", "CapiTestHooks.cpp")]
    assert helpers == []


@pytest.fixture(scope="module", autouse=True)
def release_tree():
    if not os.path.isfile(os.path.join(TREE, "CMakeCache.txt")):
        pytest.skip("no configured build tree at %s" % TREE)


def tree_runtime():
    """The runtime library the release tree's module uses."""
    return cache_value("VEXLAR_RUNTIME_LIBRARY") or os.path.join(TREE, "python", RUNTIME)


def test_built_modules_search_no_relative_folder():
    folders = [f for f in (os.path.join(TREE, "python"), os.path.join(TREE, "tests", "python"))
               if os.path.isdir(f)]
    module_file(folders[0])
    assert {f: relative_search_paths(f) for f in folders} == {f: {} for f in folders}


def test_cmake_install_into_a_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", TREE, "--prefix", str(prefix)])
    folder = prefix / cache_value("VEXLAR_INSTALL_PYTHONDIR")
    runtime = tree_runtime() if cache_value("VEXLAR_RUNTIME_DIR") else folder / RUNTIME
    check_installed_files(prefix, folder, runtime)
    python = cache_value("Python3_EXECUTABLE") or sys.executable
    use_installed(python, folder, runtime, tmp_path, pythonpath=str(folder))
    use_capsule_header(python, folder, tmp_path, pythonpath=str(folder))


@pytest.fixture(scope="module")
def named_runtime(tmp_path_factory):
    """A runtime installed apart: a copy of the stand-in library, which the
    loader tells from the one pip puts beside the module by its path."""
    folder = tmp_path_factory.mktemp("runtime") / "lib"
    folder.mkdir()
    shutil.copy2(tree_runtime(), str(folder / RUNTIME))
    return folder


def pip_install(python, env, cwd):
    """pip install of this checkout, verbose; with VEXLAR_PROGRESS_FD set,
    the lines of CMake's build progress ("[ 42%] ...") go to that file
    descriptor as they come (scripts/test.sh shows them as a progress line)."""
    fd = int(os.environ.get("VEXLAR_PROGRESS_FD", "-1"))
    if fd >= 0:
        os.write(fd, b"\n")  # ends the line pytest has begun for this test
    pip = subprocess.Popen([python, "-m", "pip", "install", "-v", "--no-build-isolation", "--no-index", ROOT],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                           env=env, cwd=cwd)
    out = []
    for line in pip.stdout:
        out.append(line)
        if fd >= 0 and re.match(r"\s*\[ *\d+%\]", line):
            os.write(fd, line.lstrip().encode())
    assert pip.wait() == 0, "pip install failed:\n" + "".join(out[-80:])


@pytest.mark.parametrize("named", [False, True, False], ids=["stand-in", "named-runtime", "stand-in-again"])
def test_pip_install_ships_the_runtime_its_arguments_name(named, named_runtime, tmp_path):
    # The three cases build in turn from this one checkout, each after what
    # the one before left in its build folder.
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    python = str(venv / "bin" / "python")
    env = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    env.pop("CMAKE_ARGS", None)
    if named:
        env["CMAKE_ARGS"] = "-DVEXLAR_RUNTIME_DIR=%s" % named_runtime
    pip_install(python, env, str(tmp_path))
    folder = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                 env=env).strip()
    runtime = named_runtime / RUNTIME if named else os.path.join(folder, RUNTIME)
    check_installed_files(venv, folder, runtime)
    use_installed(python, folder, runtime, tmp_path)
    if not named:
        use_capsule_header(python, folder, tmp_path)
