"""The capsule as the tests use it: the client ``vexlar_capi_client``
(CapiClient.cpp, which knows nothing but module/CApi.hpp) with the test hooks
``vexlar_capi_test_hooks`` (CapiTestHooks.cpp) beside it.

- ``wrap(address)`` is ``wrapArrayImpl``, ``get(obj)`` is ``getArrayImpl``
  (addresses are Python ints; None stands for a null pointer);
- ``make_array(code, dims, data=None)`` makes a runtime array that the caller
  owns (elements as column-major bytes; zeros without), ``wrap_new`` wraps
  one, ``info(address)`` reads one back as (type code, dims, bytes),
  ``share`` and ``destroy`` copy and destroy one;
- ``stores(obj)`` reads both stores of the whole array an object belongs to,
  (info of its runtime array, bytes of its element copy), without handing
  the runtime array out as ``get`` does;
- ``uninitialized``, ``get_buffer``, ``get_buffer_without_view`` and
  ``without_wrapper`` reach states and slots that Python code cannot.

Both are built in the build tree's tests/python folder (see tree_paths.py);
importing this module raises ImportError when either is missing.
"""

import tree_paths

tree_paths.add_test_helpers()

from vexlar_capi_client import get, wrap  # noqa: E402
from vexlar_capi_test_hooks import (  # noqa: E402
    destroy, get_buffer, get_buffer_without_view, info, make_array, share, stores, uninitialized,
    without_wrapper)

__all__ = ["wrap", "get", "wrap_new", "make_array", "info", "stores", "share", "destroy", "uninitialized",
           "get_buffer", "get_buffer_without_view", "without_wrapper"]


def wrap_new(code, dims, data=None):
    """A new array object over a new runtime array (see make_array)."""
    return wrap(make_array(code, dims, data))
