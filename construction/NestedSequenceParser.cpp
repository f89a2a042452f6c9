// The parser for every element type of the runtime.
#include "construction/NestedSequenceParserImpl.hpp"

namespace vexlar::python {

#define VEXLAR_INSTANTIATE_PARSER(T, Code) template class NestedSequenceParser<T>;
VEXLAR_FOR_EACH_ELEMENT_TYPE(VEXLAR_INSTANTIATE_PARSER)
#undef VEXLAR_INSTANTIATE_PARSER

}  // namespace vexlar::python
