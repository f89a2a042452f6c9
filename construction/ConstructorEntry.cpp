#include "construction/ConstructorEntry.hpp"

#include <complex>
#include <memory>
#include <new>
#include <optional>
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
std::shared_ptr<MDArrayWrapper> createWrapperFromInitializer(const ConstructorArgs& arguments, PyObject* kwargs) {
    NestedSequenceParser<E> parser;
    parser.m_reorderFromElements = true;
    data::ElementBuffer<E> block =
        parser.parseConstructorArgs(arguments.m_initializer, arguments.m_size, arguments.m_vector, kwargs);
    const DimList& dims = parser.m_sizeDims.empty() ? parser.m_parsedDims : parser.m_sizeDims;
    uint64_t count = 0;
    if (!checkedElementCount(dims, count) || !byteCountFits(count, sizeof(E)))
        raiseAllocationErrorForDims(dims, parserElementName<E>());
    const int64_t bytes = static_cast<int64_t>(count * sizeof(E));
    // The element copy is filled while the elements are at hand, before the
    // runtime takes their block over: the element size is that of E, and
    // the geometry is the one the runtime is given, so the wrapper needs to
    // ask the runtime nothing. An initializer's elements go from the
    // parser's store into the element copy in the array's order, the store
    // is released, and the block is copied from the element copy: at most
    // two copies of the elements are alive at any time. The block comes
    // last, once the store has gone, so the heap can give it the store's
    // memory; when the array is freed, the block's memory is what the next
    // construction's store gets, and its element copy is kept for the next
    // element copy (see ElementCopy): a loop of constructions does not make
    // the heap shrink and grow again.
    ElementCopy elements = parser.m_elementsLeftForReorder ? ElementCopy(bytes) : ElementCopy(block.data(), bytes);
    if (parser.m_elementsLeftForReorder)
        block = parser.takeElementsInColumnMajorOrder(dims, reinterpret_cast<E*>(elements.data()));
    const RuntimeDims runtimeDims(dims);
    std::optional<data::TypedArray<E>> array;
    try {
        array.emplace(parser.factory().template makeArrayFromBuffer<E>(runtimeDims.data(), runtimeDims.size(),
                                                                       std::move(block),
                                                                       data::BufferLayout::ColumnMajor));
    } catch (const data::ArrayExceptionOf<19>&) {  // the runtime is out of memory
        raiseAllocationError(count, parserElementName<E>());
    } catch (const data::ArrayExceptionOf<26>&) {  // more elements than it can hold
        raiseAllocationError(count, parserElementName<E>());
    }
    return std::make_shared<MDArrayWrapper>(std::move(*array), dims.toVector(), static_cast<int64_t>(sizeof(E)),
                                            std::move(elements));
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
    std::shared_ptr<MDArrayWrapper> wrapper = withElementType<T>(isComplex, [&](auto* tag) {
        using E = std::remove_pointer_t<decltype(tag)>;
        return createWrapperFromInitializer<E>(arguments, kwargs);
    });
    auto handle = std::make_unique<MDArrayHandle>(std::move(wrapper), supportedArrayEnum<T>, isComplex);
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
