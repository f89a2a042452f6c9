"""Smoke test for an interpreter without the test packages (CPython 3.7):
imports the module, wraps a small runtime array through the capsule client
and prints it, and constructs one from a nested list."""

import struct

import capi_helpers as capi  # the capsule client and its test hooks, from the build tree
import vexlarmultidimarrayforpython as vx

a = capi.wrap_new(3, [2, 3], struct.pack("<6d", 1, 4, 2, 5, 3, 6))
assert type(a) is vx.double and a.size == (2, 3) and a.itemsize == 8
rows = memoryview(a).tolist()
assert rows == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]], rows
print("wrapped", type(a).__name__, a.size, rows)
b = vx.int16([[1, 2], [3, 4]])
assert memoryview(b).tolist() == [[1, 2], [3, 4]]
print("constructed", type(b).__name__, b.size, memoryview(b).tolist())
print("smoke test passed")
