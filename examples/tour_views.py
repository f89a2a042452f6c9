"""A tour of what arrays do after construction: live views through integer
and slice keys, assignment of elements, rows and slices, the text forms,
iteration and equality, parts of complex arrays, reshape in place, export to
array.array and memoryview, and pickling.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/tour_views.py
"""

import pickle

import vexlarmultidimarrayforpython as vx

a = vx.double([[1, 2, 3, 4], [5, 6, 7, 8]])
print("a =", a)
print("len(a) = %d, a[1] = %s, a[1][-1] = %r" % (len(a), a[1], a[1][-1]))

row = a[0]
tail = a[0][1:4:2]
print("views share the array: row %s, tail %s (len %d)" % (row, tail, len(tail)))
tail[0] = 20
row[3] = 40
print("after tail[0] = 20 and row[3] = 40: a =", a)
a[1] = [50, 60, 70, 80]
a[0][0:2] = [10, 11]
print("row and slice assignment: a =", a)

print("iteration over a row:", [x for x in a[1]])
print("a == a.clone():", a == a.clone(), "| a[0] == a[1]:", a[0] == a[1])

z = vx.int16([[1, -2], [3, 4]], is_complex=True)
z[0][1] = 5 - 6j
print("complex:", repr(z))
print("  real %s, imag %s, noncomplex of the real part %s" % (z.real(), z.imag(), z.real().noncomplex()))

b = vx.int32(vector=range(6), size=[2, 3])
print("b =", b, "size", b.size)
b.reshape([3, 2])
print("b.reshape([3, 2]) ->", b, "size", b.size, "strides", b.get_bytewise_strides())

print("toarray of a row:", a[1].toarray())
view = a.tomemoryview()
print("tomemoryview: format %r, shape %s, strides %s" % (view.format, view.shape, view.strides))
view.release()

# The pickled form names the type by its qualified name, vexlar.double,
# which the package vexlar beside the module provides.
copy = pickle.loads(pickle.dumps(a))
print("pickle round trip:", copy, "equal:", copy == a)

print("refusals:")
for call in (lambda: a[2], lambda: a[0][1:3][::-1], lambda: a.__setitem__(0, [1, 2]),
             lambda: b.reshape([4, 2]), lambda: a.toarray()):
    try:
        call()
    except Exception as error:  # each refusal names its cause
        print("  %s: %s" % (type(error).__name__, error))
