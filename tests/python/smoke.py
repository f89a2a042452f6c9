"""Smoke test for an interpreter without the test packages (CPython 3.7):
imports the module, wraps a small runtime array through the capsule test
client and prints it; constructs one from a list when construction is in."""

import struct

import tree_paths
import vexlarmultidimarrayforpython as vx

tree_paths.add_test_helpers()
import vexlar_capi_client as capi  # noqa: E402 (found by tree_paths)

a = capi.wrap_new(3, [2, 3], struct.pack("<6d", 1, 4, 2, 5, 3, 6))
assert type(a) is vx.double and a.size == (2, 3) and a.itemsize == 8
rows = memoryview(a).tolist()
assert rows == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]], rows
print("wrapped", type(a).__name__, a.size, rows)
try:
    b = vx.int16([[1, 2], [3, 4]])
except TypeError:
    pass  # the types have no constructor yet
else:
    assert memoryview(b).tolist() == [[1, 2], [3, 4]]
    print("constructed", type(b).__name__, b.size, memoryview(b).tolist())
print("smoke test passed")
