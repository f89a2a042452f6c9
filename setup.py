"""Builds the extension module with the project's own CMake for pip.

`pip install --no-build-isolation .` runs `build_ext` below: it configures a
CMake tree for the running interpreter under setuptools' build folder, builds
only the module target (and the stand-in runtime it links against), installs
CMake's "python" component into a staging folder and hands that to the wheel:
the module, libVexlarDataArray.so and the vexlar package, side by side, as
`cmake --install` lays them out. Test helpers are not part of that component.
Every build starts from an empty CMake tree and staging folder and replaces
what an earlier build left for the wheel, so it ships exactly what its own
arguments ask for (a build against a named runtime carries no stand-in, and a
plain build after it is the stand-in again).

Environment:
  CMAKE_ARGS                  further CMake arguments, e.g.
                              -DVEXLAR_RUNTIME_DIR=/path/to/runtime/lib
  CMAKE_BUILD_PARALLEL_LEVEL  parallel build jobs (default: every core this
                              process may run on)

pip shows the CMake build's output only with `pip install -v`.
"""

import os
import shlex
import shutil
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

MODULE = "vexlarmultidimarrayforpython"
# What a staging folder may hold besides the module (the stand-in runtime and
# the vexlar package): an earlier build's copies are removed from the wheel's
# folder before this build's are put there.
STAGED_BESIDE_MODULE = ("libVexlarDataArray.so", "vexlar")
ROOT = os.path.dirname(os.path.abspath(__file__))


def default_jobs():
    """The cores this process may run on (its CPU affinity, as taskset or a
    container's CPU set narrow it), else every core."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):  # no affinity on this platform
        return os.cpu_count() or 1


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if self.inplace:
            raise SystemExit("in-place builds are not supported: build a CMake tree "
                             "(see README.md) and put its python folder on PYTHONPATH")
        tree = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        stage = os.path.abspath(os.path.join(self.build_temp, "stage"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(default_jobs())
        # A tree kept from an earlier build would keep its cache (a runtime
        # named then, another interpreter's paths): each build configures anew.
        shutil.rmtree(tree, ignore_errors=True)
        shutil.rmtree(stage, ignore_errors=True)
        # Warnings do not fail an install on another compiler; the project's own
        # builds keep them as errors. The runtime is the stand-in unless
        # CMAKE_ARGS names one.
        self.spawn(["cmake", "-S", ROOT, "-B", tree,
                    "-DPython3_EXECUTABLE=" + sys.executable,
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DVEXLAR_CPP_TESTS=OFF",
                    "-DVEXLAR_WERROR=OFF",
                    "-DVEXLAR_RUNTIME_DIR=",
                    "-DVEXLAR_INSTALL_PYTHONDIR=."]
                   + shlex.split(os.environ.get("CMAKE_ARGS", "")))
        self.spawn(["cmake", "--build", tree, "--parallel", jobs, "--target", MODULE])
        self.spawn(["cmake", "--install", tree, "--component", "python", "--prefix", stage])

        built = MODULE + sysconfig.get_config_var("EXT_SUFFIX")
        if not os.path.exists(os.path.join(stage, built)):
            raise SystemExit("the CMake build did not produce %s for %s (found: %s)"
                             % (built, sys.executable, ", ".join(sorted(os.listdir(stage)))))
        destination = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        for name in set(STAGED_BESIDE_MODULE + (built,)) | set(os.listdir(stage)):
            stale = os.path.join(destination, name)
            if os.path.isdir(stale) and not os.path.islink(stale):
                shutil.rmtree(stale)
            elif os.path.lexists(stale):
                os.remove(stale)
        self.copy_tree(stage, destination)


setup(
    ext_modules=[Extension(MODULE, sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    packages=[],
    py_modules=[],
)
