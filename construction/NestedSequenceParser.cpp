// The parser for every element type of the runtime.
#include "construction/NestedSequenceParserImpl.hpp"

namespace vexlar::python {

ConstructorArgs unpackConstructorArgs(PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"initializer", "size", "vector", "is_complex", nullptr};
    ConstructorArgs out;
    // The limit of four matches the slots below; a longer tuple goes to the interpreter's parse,
    // which raises the TypeError.
    if (kwargs == nullptr && args != nullptr && PyTuple_CheckExact(args) && PyTuple_GET_SIZE(args) <= 4) {
        PyObject** slots[] = {&out.m_initializer, &out.m_size, &out.m_vector, &out.m_isComplex};
        // Stores borrowed references, so the tuple must outlive their use. An explicit None stays
        // Py_None, unlike an absent argument, which stays null.
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) *slots[i] = PyTuple_GET_ITEM(args, i);
        return out;
    }
    // Everything after the bar is optional, and an argument not given leaves its field null.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO", const_cast<char**>(keywords), &out.m_initializer,
                                     &out.m_size, &out.m_vector, &out.m_isComplex))
        throwPythonError();
    return out;
}

#define VEXLAR_INSTANTIATE_PARSER(T, Code) template class NestedSequenceParser<T>;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PARSER)
#undef VEXLAR_INSTANTIATE_PARSER

}  // namespace vexlar::python
