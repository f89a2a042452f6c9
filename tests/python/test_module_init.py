"""Module initialisation: attributes, names, documentation, the exception
classes, the capsule, import failures and repeated imports."""

import ctypes
import os
import subprocess
import sys
import textwrap

import pytest

# The eleven type names written out here alone: the oracle of the names the
# other test modules take from element_types.py.
SHORT_NAMES = ["double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32",
               "int64", "uint64", "logical"]


def test_module_has_exactly_the_initialised_attributes(vx):
    public = {name for name in vars(vx) if not (name.startswith("__") and name.endswith("__"))}
    assert public == set(SHORT_NAMES) | {"VXPyIter", "ShapeError", "SizeError", "_capi"}
    assert vx.__doc__ == "vexlarmultidimarrayforpython"
    assert vx.__name__ == "vexlarmultidimarrayforpython"


def test_the_tests_type_table_holds_the_eleven_types():
    # The other test modules take their types from element_types.py.
    import element_types
    assert element_types.TYPE_NAMES == SHORT_NAMES
    assert sorted({t.name for t in element_types.ELEMENT_TYPES if t.is_complex}) == sorted(SHORT_NAMES[:-1])


@pytest.mark.parametrize("short", SHORT_NAMES)
def test_array_type_names_and_documentation(vx, short):
    t = getattr(vx, short)
    assert isinstance(t, type)
    assert repr(t) == "<class 'vexlar.%s'>" % short
    assert (t.__name__, t.__module__, t.__doc__) == (short, "vexlar", short)


@pytest.mark.parametrize("short", SHORT_NAMES)
def test_array_types_cannot_be_subclassed_and_arrays_are_unhashable(vx, capi, short):
    with pytest.raises(TypeError):
        type("Sub", (getattr(vx, short),), {})
    code = [3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0][SHORT_NAMES.index(short)]
    a = capi.wrap_new(code, [1, 1])
    assert type(a) is getattr(vx, short)
    with pytest.raises(TypeError, match="unhashable"):
        hash(a)


def test_iterator_type(vx):
    assert repr(vx.VXPyIter) == "<class 'VXPyIter'>"
    assert vx.VXPyIter.__doc__ == "Internal iterator object"
    with pytest.raises(TypeError):
        vx.VXPyIter()


@pytest.mark.parametrize("name", ["ShapeError", "SizeError"])
def test_exception_classes(vx, name):
    cls = getattr(vx, name)
    assert cls.__bases__ == (Exception,)
    assert (cls.__module__, cls.__name__) == ("vxexceptions", name)
    with pytest.raises(cls, match="^some text$"):
        raise cls("some text")


def test_capsule_is_importable_by_name_and_holds_the_table(vx):
    name = b"vexlarmultidimarrayforpython._capi"
    api = ctypes.pythonapi
    api.PyCapsule_Import.restype = ctypes.c_void_p
    api.PyCapsule_Import.argtypes = [ctypes.c_char_p, ctypes.c_int]
    api.PyCapsule_GetPointer.restype = ctypes.c_void_p
    api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    api.PyCapsule_GetName.restype = ctypes.c_char_p
    api.PyCapsule_GetName.argtypes = [ctypes.py_object]
    assert api.PyCapsule_GetName(vx._capi) == name
    table = api.PyCapsule_Import(name, 0)
    assert table and table == api.PyCapsule_GetPointer(vx._capi, name)
    # Two function pointers, both set.
    entries = (ctypes.c_void_p * 2).from_address(table)
    assert all(entries)


def run_python(code):
    env = dict(os.environ)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=60)


# Replacement of the standard array module, message of the failed import.
IMPORT_FAILURES = [
    ("sys.modules['array'] = None", "unable to import array module."),
    ("sys.modules['array'] = types.ModuleType('array')", "unable to retrieve array.array class."),
    ("fake = types.ModuleType('array'); fake.array = notcallable; sys.modules['array'] = fake",
     "array.array class is not callable."),
]


@pytest.mark.parametrize("setup, message", IMPORT_FAILURES, ids=["no-module", "no-class", "not-callable"])
def test_import_fails_without_a_usable_array_class(setup, message):
    result = run_python("""
        import sys, types
        import array as real_array
        notcallable = object()
        %s
        refs = sys.getrefcount(notcallable)
        try:
            import vexlarmultidimarrayforpython
        except RuntimeError as e:
            print(type(e).__name__, e)
        else:
            print("imported")
        assert "vexlarmultidimarrayforpython" not in sys.modules
        assert sys.getrefcount(notcallable) == refs, "class reference kept"
        # With the real module back, the import succeeds in the same process.
        sys.modules['array'] = real_array
        import vexlarmultidimarrayforpython as v
        assert v.double.__name__ == "double" and v.VXPyIter.__doc__ == "Internal iterator object"
        print("retry ok")
    """ % setup)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["RuntimeError " + message, "retry ok"]


def test_second_import_does_not_run_initialisation_again():
    result = run_python("""
        import sys
        import vexlarmultidimarrayforpython as first
        capsule, double = first._capi, first.double
        del sys.modules["vexlarmultidimarrayforpython"]
        import vexlarmultidimarrayforpython as second
        # A second initialisation would have made a new capsule.
        assert second._capi is capsule and second.double is double
        print("ok")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "ok\n" and result.stderr == ""


METHOD_DOCS = {
    "reshape": "reshape changes the dimensions of an N-dimensional array while preserving the values",
    "buffer_info": "buffer_info returns a two-element tuple containing the address of the buffer and the number of elements",
    "get_bytewise_strides": "get_bytewise_strides returns a tuple containing the bytewise strides",
    "clone": "clone returns an independent copy of the input object",
    "real": "real returns the real part of the input object as a 1-by-N array",
    "imag": "imag returns the imaginary part of the input object as a 1-by-N array",
    "noncomplex": "noncomplex returns the the input object (which must be noncomplex) as a 1-by-N array",
    "toarray": "toarray returns an array.array initialized from the input object",
    "tomemoryview": "tomemoryview returns a memoryview initialized from the input object",
    "__reduce__": "__reduce__ pickles the input object",
}
ATTRIBUTE_DOCS = {
    "size": "dimensions",
    "_size": "dimensions",
    "itemsize": "size of an element in bytes",
    "_real": "real part of elements; equivalent to real()",
    "_imag": "imaginary part of elements; equivalent to imag()",
    "_data": "elements in storage order; equivalent to noncomplex()",
    "_is_complex": "whether array is complex",
}


@pytest.mark.parametrize("short", SHORT_NAMES)
def test_methods_and_attributes_with_their_documentation(vx, short):
    t = getattr(vx, short)
    own = vars(t)
    methods = {name for name, v in own.items() if type(v).__name__ == "method_descriptor"}
    attributes = {name for name, v in own.items() if type(v).__name__ == "getset_descriptor"}
    assert methods == set(METHOD_DOCS) and attributes == set(ATTRIBUTE_DOCS)
    for name in methods:
        assert own[name].__doc__ == METHOD_DOCS[name], name
    for name in attributes:
        assert own[name].__doc__ == ATTRIBUTE_DOCS[name], name
    # Every type shares one table.
    assert own["buffer_info"].__doc__ == vars(vx.double)["buffer_info"].__doc__
