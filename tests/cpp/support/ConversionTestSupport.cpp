// The namespace in which the conversion tests evaluate their objects.
#include "tests/cpp/support/ConversionTestSupport.hpp"

namespace vexlar::test {
namespace {

PyObject* g_namespace = nullptr;

// Helper classes for the objects the converters meet. IntSub overrides every
// operation a converter could be tempted to use, with wrong answers or
// errors: a converter must read it as the plain int it is.
const char* const kSetup = R"(
import math

class IntSub(int):
    def __index__(self): return 99
    def __int__(self): return 99
    def __float__(self): return 99.0
    def __abs__(self): return 99
    def __repr__(self): return 'IntSub()'
    def __str__(self): return 'IntSub()'
    def __lt__(self, other): raise RuntimeError('compared')
    def __gt__(self, other): raise RuntimeError('compared')
    def __eq__(self, other): raise RuntimeError('compared')
    def __rshift__(self, other): raise RuntimeError('shifted')
    def bit_length(self): raise RuntimeError('measured')
    __hash__ = int.__hash__

class FloatSub(float):
    def __float__(self): return 99.0

class ComplexSub(complex):
    def __complex__(self): return 99j

class IndexOnly:
    def __index__(self): return 1

class FloatLike:
    def __float__(self): return 1.0

nan = float('nan')
inf = float('inf')

import struct

def single(x):
    """The single nearest to x, as an independent oracle. A float is packed
    by struct (which refuses where rounding overflows: then an infinity). An
    int is rounded exactly to its 24 leading bits, ties to even, since
    packing it would round it to a double first."""
    if isinstance(x, float):
        try:
            return struct.unpack('f', struct.pack('f', x))[0]
        except OverflowError:
            return math.copysign(inf, x)
    m = abs(x)
    unit = 1 << max(m.bit_length() - 24, 0)
    q, r = divmod(m, unit)
    if 2 * r > unit or (2 * r == unit and q % 2):
        q += 1
    v = inf if q * unit >= 2**128 else float(q * unit)
    return -v if x < 0 else v
)";

// The __main__ namespace with the helper classes, made on first use.
PyObject* testNamespace() {
    if (g_namespace == nullptr) {
        PyObject* main = PyImport_AddModule("__main__");  // borrowed
        if (main == nullptr) return nullptr;
        PyObject* names = PyModule_GetDict(main);  // borrowed
        PyRef done(PyRun_String(kSetup, Py_file_input, names, names));
        if (!done) {
            PyErr_Print();
            return nullptr;
        }
        g_namespace = names;
    }
    return g_namespace;
}

}  // namespace

PyRef eval(const std::string& expression) {
    PyObject* names = testNamespace();
    if (names == nullptr) {
        ADD_FAILURE() << "the test namespace cannot be set up";
        return PyRef();
    }
    PyRef result(PyRun_String(expression.c_str(), Py_eval_input, names, names));
    if (!result) {
        PyErr_Print();
        ADD_FAILURE() << "cannot evaluate " << expression;
    }
    return result;
}

float singleOf(const std::string& expression) {
    PyRef result = eval("single(" + expression + ")");
    const double value = result ? PyFloat_AsDouble(result.get()) : 0.0;
    if (PyErr_Occurred()) {
        PyErr_Print();
        ADD_FAILURE() << "no single for " << expression;
    }
    return static_cast<float>(value);  // a single value or an infinity: exact
}

std::string reprOf(PyObject* object) {
    if (object == nullptr) return "<null>";
    PyRef text(PyObject_Repr(object));
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    if (utf8 == nullptr) {
        PyErr_Clear();
        return "<repr failed>";
    }
    return utf8;
}

}  // namespace vexlar::test

