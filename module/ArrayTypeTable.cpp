// The slot, method and attribute tables of the eleven array types, filled
// field by field (the layout of the type record differs between interpreter
// releases). Each folder installs its entry functions here with one line,
// declared in a header of its own.
#include <Python.h>

#include "construction/ConstructorEntry.hpp"
#include "core/ArrayObject.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "indexing/IndexingEntries.hpp"
#include "object/ArrayEntries.hpp"
#include "object/Equality.hpp"
#include "object/Iteration.hpp"
#include "output/OutputEntries.hpp"
#include "output/TextForms.hpp"

namespace vexlar::python {

namespace {

// Method table entries have one pointer type, but the functions differ in signature: reshape also
// takes keywords. The step through void (*)(void) makes the conversion an explicitly generic one.
// The interpreter picks the real call signature from the METH_ flags, so an entry's flags must
// match its function.
template <typename F>
PyCFunction asMethod(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

// The methods shared by all eleven types.
PyMethodDef arrayMethods[] = {
    {"reshape", asMethod(arrayReshape), METH_VARARGS | METH_KEYWORDS, "reshape changes the dimensions of an N-dimensional array while preserving the values"},
    {"buffer_info", asMethod(arrayBufferInfo), METH_NOARGS,
     "buffer_info returns a two-element tuple containing the address of the buffer and the number of elements"},
    {"get_bytewise_strides", asMethod(arrayGetBytewiseStrides), METH_NOARGS,
     "get_bytewise_strides returns a tuple containing the bytewise strides"},
    {"clone", asMethod(arrayClone), METH_NOARGS, "clone returns an independent copy of the input object"},
    {"real", asMethod(arrayReal), METH_NOARGS, "real returns the real part of the input object as a 1-by-N array"},
    {"imag", asMethod(arrayImag), METH_NOARGS, "imag returns the imaginary part of the input object as a 1-by-N array"},
    {"noncomplex", asMethod(arrayNoncomplex), METH_NOARGS, "noncomplex returns the the input object (which must be noncomplex) as a 1-by-N array"},
    {"toarray", asMethod(arrayToArray), METH_NOARGS, "toarray returns an array.array initialized from the input object"},
    {"tomemoryview", asMethod(arrayToMemoryView), METH_NOARGS, "tomemoryview returns a memoryview initialized from the input object"},
    {"__reduce__", asMethod(arrayReduce), METH_NOARGS, "__reduce__ pickles the input object"},
    {nullptr, nullptr, 0, nullptr},
};

// The read-only attributes shared by all eleven types.
PyGetSetDef arrayGetSet[] = {
    {"size", arrayGetSize, nullptr, "dimensions", nullptr},
    {"_size", arrayGetSize, nullptr, "dimensions", nullptr},
    {"itemsize", arrayGetItemSize, nullptr, "size of an element in bytes", nullptr},
    {"_real", arrayGetReal, nullptr, "real part of elements; equivalent to real()", nullptr},
    {"_imag", arrayGetImag, nullptr, "imaginary part of elements; equivalent to imag()", nullptr},
    {"_data", arrayGetData, nullptr, "elements in storage order; equivalent to noncomplex()", nullptr},
    {"_is_complex", arrayGetIsComplex, nullptr, "whether array is complex", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyBufferProcs makeBufferProcs() {
    PyBufferProcs procs{};
    procs.bf_getbuffer = arrayGetBuffer;
    procs.bf_releasebuffer = arrayReleaseBuffer;
    return procs;
}
// The type objects store this address, so the record needs static lifetime. One record serves them
// all because neither entry depends on T.
PyBufferProcs arrayBufferProcs = makeBufferProcs();

// The sequence and mapping slots of type T (static per T).
template <typename T>
PySequenceMethods* sequenceMethods() {
    // Built on the first call, which happens while the type objects below are being initialised,
    // so no separate initialisation order has to be kept.
    static PySequenceMethods methods = [] {
        PySequenceMethods m{};
        // Unset entries are null. Without sq_contains, the in operator falls back to iterating
        // over the array.
        m.sq_length = arrayLength;
        // Because sq_length is set, PySequence_GetItem adds the length to a negative index first:
        // with length 4, -1 arrives as 3 and -6 as -2.
        m.sq_item = arraySequenceItem<T>;
        return m;
    }();
    return &methods;
}
template <typename T>
PyMappingMethods* mappingMethods() {
    static PyMappingMethods methods = [] {
        PyMappingMethods m{};
        m.mp_length = arrayLength;
        // The interpreter prefers this entry to sq_item for a[key], so the key arrives unadjusted,
        // be it a negative integer or a slice.
        m.mp_subscript = arraySubscript<T>;
        m.mp_ass_subscript = arrayAssignSubscript<T>;
        return m;
    }();
    return &methods;
}

// One array type with element type T. Name and documentation are set by
// module initialisation.
template <typename T>
PyTypeObject makeArrayType() {
    // Fields not named below stay zero. PyType_Ready has to run on the object before use; it
    // supplies the base type and the inherited slots.
    PyTypeObject t{};
    // A static type is not allocated by the interpreter, so it starts with a reference of its own
    // that balanced counting never releases.
    t.ob_base.ob_base.ob_refcnt = 1;
    t.tp_name = qualifiedNameOf(supportedArrayEnum<T>);
    t.tp_basicsize = sizeof(ArrayObject);
    // Objects have a fixed size; elements are not stored inline behind the header.
    t.tp_itemsize = 0;
    // Without the base type flag, Python classes cannot derive from these types, and without the
    // GC flag their objects are not tracked by the cycle collector.
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_dealloc = arrayDealloc;
    t.tp_as_sequence = sequenceMethods<T>();
    t.tp_as_mapping = mappingMethods<T>();
    t.tp_as_buffer = &arrayBufferProcs;
    t.tp_methods = arrayMethods;
    t.tp_getset = arrayGetSet;
    t.tp_repr = arrayRepr<T>;
    t.tp_str = arrayStr<T>;
    // Setting this without tp_hash stops the hash of object from being inherited, so arrays are
    // unhashable and cannot be dictionary keys.
    t.tp_richcompare = arrayRichCompare;
    t.tp_iter = arrayIter;
    // tp_init is left to object, whose version accepts the extra constructor arguments because
    // tp_new is overridden here.
    t.tp_new = arrayNew<T>;
    return t;
}

// The objects are not const because PyType_Ready writes into them.
#define VEXLAR_DEFINE_ARRAY_TYPE(E, T, S, C, R, CX, F, CC) PyTypeObject arrayType##E = makeArrayType<T>();
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_DEFINE_ARRAY_TYPE)
#undef VEXLAR_DEFINE_ARRAY_TYPE

}  // namespace

// Entries follow the order of the type list, with a null at the end. A row added to the list
// without raising kNumSupportedArrayTypes fails to compile, as there are then too many
// initialisers.
PyTypeObject* const arrayTypeObjects[kNumSupportedArrayTypes + 1] = {
#define VEXLAR_ARRAY_TYPE_ADDRESS(E, T, S, C, R, CX, F, CC) &arrayType##E,
    VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_ARRAY_TYPE_ADDRESS)
#undef VEXLAR_ARRAY_TYPE_ADDRESS
    nullptr,
};

}  // namespace vexlar::python
