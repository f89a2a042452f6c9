#include "construction/ConstructorEntry.hpp"

#include <complex>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "construction/CreateTypedArray.hpp"
#include "construction/NestedSequenceParser.hpp"
#include "construction/SizeText.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "data/ArrayFactory.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/MDArrayHandle.hpp"
#include "module/SupportedArrayEnum.hpp"

namespace vexlar::python {

bool parseBoolKeyword(PyObject* value, const char* name, bool& ok) {
    ok = true;
    if (Py_TYPE(value) == &PyBool_Type) return value == Py_True;
    const std::string message = std::string("value passed to '") + name + "' must be a bool.";
    PyErr_SetString(PyExc_TypeError, message.c_str());
    ok = false;
    return false;
}

template <typename E>
std::optional<data::TypedArray<E>> createTypedArrayFromInitializer(PyObject* args, PyObject* kwargs, bool& ok) {
    NestedSequenceParser<E> parser;
    parser.m_reorderFromElements = true;
    data::ElementBuffer<E> buffer = parser.parseConstructorArgs(args, kwargs, ok);
    if (!ok) return std::nullopt;
    // The parser's factory also makes the array: a second runtime factory
    // would cost two runtime calls per construction and serve nothing.
    data::ArrayFactory& factory = parser.getFactory();
    const std::vector<int64_t>& dims = parser.m_sizeDims.empty() ? parser.m_parsedDims : parser.m_sizeDims;
    if constexpr (!std::is_same_v<E, bool>) {
        if (parser.m_elementsLeftForReorder) {
            const std::size_t count = parser.m_elements.size();
            if (count >= 2 && !parser.m_isColumnMajor) {
                try {
                    return importRowMajorBuffer<E>(factory, parser.m_elements.data(), dims, dims, count);
                } catch (const std::bad_alloc&) {
                    setAllocationError(static_cast<uint64_t>(count), parserElementName<E>());
                    throwPythonError();
                }
            }
            buffer = parser.copyElementsToBuffer();
        }
    }
    return createTypedArrayFromBuffer<E>(std::move(buffer), parser.m_isColumnMajor, factory, dims, dims,
                                         parser.m_elements.size());
}

template <typename T>
PyObject* constructArrayObject(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // The pickled form: (dict, nested list) with no keywords; the dictionary
    // becomes the keywords and the rest the positional arguments.
    PyRef remainingArgs;
    if (args != nullptr && kwargs == nullptr && PyTuple_Size(args) > 0 &&
        PyDict_Check(PyTuple_GET_ITEM(args, 0))) {
        kwargs = PyTuple_GET_ITEM(args, 0);
        remainingArgs = PyRef(checked(PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args))));
        args = remainingArgs.get();
    }

    PyRef object(type->tp_alloc(type, 0));
    if (!object) {
        PyErr_Clear();
        raise(PyExc_RuntimeError, "unable to initialize C object.");
    }

    PyObject* arguments[4];
    if (!unpackConstructorArgs(args, kwargs, arguments)) return nullptr;
    PyObject* const isComplexArg = arguments[3];
    bool ok = true;
    bool isComplex = false;
    if (isComplexArg != nullptr) {
        isComplex = parseBoolKeyword(isComplexArg, "is_complex", ok);
        if (!ok) return nullptr;
    }

    std::optional<data::Array> array;
    if constexpr (std::is_same_v<T, bool>) {
        if (isComplex) raise(PyExc_TypeError, "logical arrays must not be complex.");
        array = createTypedArrayFromInitializer<bool>(args, kwargs, ok);
    } else {
        if (isComplex) {
            array = createTypedArrayFromInitializer<std::complex<T>>(args, kwargs, ok);
        } else {
            array = createTypedArrayFromInitializer<T>(args, kwargs, ok);
        }
    }
    if (!ok || !array) return nullptr;

    auto handle = std::make_unique<MDArrayHandle>(std::move(*array), supportedArrayEnum<T>, isComplex, true);
    array.reset();
    return attachHandle(std::move(object), std::move(handle));
}

template <typename T>
PyObject* arrayNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded<PyObject*>(nullptr, [&] { return constructArrayObject<T>(type, args, kwargs); });
}

#define VEXLAR_INSTANTIATE_CONSTRUCTOR(E, T, S, C, R, CX, F, CC)                              \
    template PyObject* arrayNew<T>(PyTypeObject*, PyObject*, PyObject*);                  \
    template PyObject* constructArrayObject<T>(PyTypeObject*, PyObject*, PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_CONSTRUCTOR)
#undef VEXLAR_INSTANTIATE_CONSTRUCTOR

}  // namespace vexlar::python
