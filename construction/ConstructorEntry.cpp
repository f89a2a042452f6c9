#include "construction/ConstructorEntry.hpp"

#include <complex>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "construction/CreateTypedArray.hpp"
#include "construction/SizeText.hpp"
#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "data/ArrayFactory.hpp"

namespace vexlar::python {

bool parseBoolKeyword(PyObject* value, const char* name) {
    if (Py_TYPE(value) == &PyBool_Type) return value == Py_True;
    raise(PyExc_TypeError, std::string("value passed to '") + name + "' must be a bool.");
}

template <typename E>
data::TypedArray<E> createTypedArrayFromInitializer(const ConstructorArgs& arguments, PyObject* kwargs) {
    NestedSequenceParser<E> parser;
    parser.m_reorderFromElements = true;
    data::ElementBuffer<E> buffer =
        parser.parseConstructorArgs(arguments.m_initializer, arguments.m_size, arguments.m_vector, kwargs);
    // The parser's factory also makes the array: a second runtime factory
    // would cost two runtime calls per construction and serve nothing.
    data::ArrayFactory& factory = parser.m_factory;
    const std::vector<int64_t>& dims = parser.m_sizeDims.empty() ? parser.m_parsedDims : parser.m_sizeDims;
    if constexpr (!std::is_same_v<E, bool>) {
        if (parser.m_elementsLeftForReorder) {
            const std::size_t count = parser.m_elements.size();
            if (count >= 2 && !parser.m_isColumnMajor) {
                try {
                    return importRowMajorBuffer<E>(factory, parser.m_elements.data(), dims, dims, count);
                } catch (const std::bad_alloc&) {
                    raiseAllocationError(static_cast<uint64_t>(count), parserElementName<E>());
                } catch (const data::ArrayExceptionOf<19>&) {  // the runtime is out of memory
                    raiseAllocationError(static_cast<uint64_t>(count), parserElementName<E>());
                } catch (const data::ArrayExceptionOf<26>&) {  // more elements than it can hold
                    raiseAllocationError(static_cast<uint64_t>(count), parserElementName<E>());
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
    // An empty keyword dictionary (a call spelled with **{}) is no keywords.
    if (kwargs != nullptr && PyDict_Check(kwargs) && PyDict_GET_SIZE(kwargs) == 0) kwargs = nullptr;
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

    const ConstructorArgs arguments = unpackConstructorArgs(args, kwargs);
    // The arguments are borrowed from the tuple and the dictionary. In the
    // pickled form the dictionary is the caller's own object, which Python
    // code run during the walk may empty: the arguments are held until the
    // parse is over.
    const PyRef heldInitializer = PyRef::borrowed(arguments.m_initializer);
    const PyRef heldSize = PyRef::borrowed(arguments.m_size);
    const PyRef heldVector = PyRef::borrowed(arguments.m_vector);
    const bool isComplex =
        arguments.m_isComplex != nullptr && parseBoolKeyword(arguments.m_isComplex, "is_complex");
    if constexpr (!SupportedArrayTraits<T>::mayBeComplex) {
        if (isComplex) raise(PyExc_TypeError, "logical arrays must not be complex.");
    }
    data::Array array = withElementType<T>(isComplex, [&](auto* tag) -> data::Array {
        using E = std::remove_pointer_t<decltype(tag)>;
        return createTypedArrayFromInitializer<E>(arguments, kwargs);
    });
    auto handle = std::make_unique<MDArrayHandle>(std::move(array), supportedArrayEnum<T>, isComplex, true);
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
