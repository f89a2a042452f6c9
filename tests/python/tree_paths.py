"""Finds the test-only helpers of the build tree the module comes from.

A build tree's python folder holds what gets installed (the extension module,
libVexlarDataArray.so, the vexlar package); the capsule client
``vexlar_capi_client`` and the test hooks ``vexlar_capi_test_hooks`` are
built apart from it, in the tree's tests/python folder. ``add_test_helpers()``
appends that folder to ``sys.path``, found from the file of the module that
``import vexlarmultidimarrayforpython`` loads, so the helpers always match the
module. An explicit PYTHONPATH still comes first.
"""

import os
import sys


def add_test_helpers():
    """The folder added (or already present), or None when the module is not
    in a build tree (an installed module has no test helpers)."""
    try:
        import vexlarmultidimarrayforpython as module
    except ImportError:
        return None
    origin = getattr(module, "__file__", None)
    if not origin:
        return None
    tree = os.path.dirname(os.path.dirname(os.path.abspath(origin)))
    folder = os.path.join(tree, "tests", "python")
    if not os.path.isdir(folder):
        return None
    if folder not in sys.path:
        sys.path.append(folder)
    return folder
