// The parser for every element type of the runtime.
#include "construction/NestedSequenceParserImpl.hpp"

namespace vexlar::python {

bool unpackConstructorArgs(PyObject* args, PyObject* kwargs, PyObject* (&out)[4]) {
    static const char* keywords[] = {"initializer", "size", "vector", "is_complex", nullptr};
    out[0] = out[1] = out[2] = out[3] = nullptr;
    if (kwargs == nullptr && args != nullptr && PyTuple_CheckExact(args) && PyTuple_GET_SIZE(args) <= 4) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) out[i] = PyTuple_GET_ITEM(args, i);
        return true;
    }
    return PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO", const_cast<char**>(keywords), &out[0], &out[1],
                                       &out[2], &out[3]) != 0;
}

#define VEXLAR_INSTANTIATE_PARSER(T, Code) template class NestedSequenceParser<T>;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PARSER)
#undef VEXLAR_INSTANTIATE_PARSER

}  // namespace vexlar::python
