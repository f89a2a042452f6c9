"""A tour of array construction: arrays of several element types and shapes,
their size, and their elements read through memoryview and NumPy (both see
the array's own column-major element copy, without a copy of their own).

    PYTHONPATH=build/release/python /usr/bin/python3 examples/tour.py
"""

import vexlarmultidimarrayforpython as vx

try:
    import numpy as np
except ImportError:  # the tour still runs, without the NumPy views
    np = None


def show(title, a):
    print("%s\n  %r\n  type %s, size %s, itemsize %d, complex %s"
          % (title, a, type(a).__name__, a.size, a.itemsize, a._is_complex))
    if a._is_complex:
        print("  (complex elements have no one-character buffer format)")
        return
    view = memoryview(a)
    print("  memoryview: format %r, shape %s, strides %s, f-contiguous %s"
          % (view.format, view.shape, view.strides, view.f_contiguous))
    if np is not None:
        print("  numpy:", np.asarray(a).tolist())


show("nested list of two rows", vx.double([[1, 2, 3], [4, 5, 6]]))
show("flat list: one row", vx.int16([1, 2, 3]))
show("scalar: 1-by-1", vx.single(2.5))
show("empty list: 0-by-0", vx.uint8([]))
show("size only: zeros", vx.int32(size=[2, 3]))
show("vector filling a size column by column", vx.int64(vector=range(6), size=[2, 3]))
show("logical from truth values", vx.logical([[1, 0], [0.5, 0j]]))
show("three dimensions", vx.uint16([[[1, 2], [3, 4]], [[5, 6], [7, 8]]]))
show("trailing ones dropped beyond two dimensions", vx.int8([[[1], [2]], [[3], [4]]]))
show("complex", vx.double([[1 + 2j, 3], [4j, 5]], is_complex=True))
show("the pickled form (keywords, nested list)", vx.uint32({}, [[7, 8]]))

print("refusals:")
for call in (lambda: vx.double([1, 2, 3], size=[2, 2]),
             lambda: vx.double([[1, 2, 3], [4, 5, 6]], size=[3, 2]),
             lambda: vx.double([[1, 2], [3]]),
             lambda: vx.logical([1], is_complex=True)):
    try:
        call()
    except Exception as error:  # each refusal names its cause
        print("  %s: %s" % (type(error).__name__, error))
