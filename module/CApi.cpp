// The capsule's two functions: wrapping a runtime array handed over by
// another extension module into a new array object, and handing out the
// runtime array an array object stands for.
#include "module/CApi.hpp"

#include <memory>

#include "conversion/PyErrors.hpp"
#include "data/Array.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/MDArrayHandle.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "indexing/IndexedArray.hpp"

namespace vexlar::python {

namespace {

PyObject* wrapArrayImpl(void* arrayImpl) {
    return guarded<PyObject*>(nullptr, [&] {
        if (arrayImpl == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
        // From here on the runtime array is owned: every way out below that
        // does not hand it to a handle destroys it.
        data::Array array(static_cast<data::impl::ArrayImpl*>(arrayImpl));
        const SupportedArrayType type = supportedEnumOfArrayType(array.fetchArrayType());
        if (!type.m_isValid) raise(PyExc_RuntimeError, "invalid type.");
        PyRef obj = allocateArrayObject(type.m_supportedArrayEnum);
        auto handle = std::make_unique<MDArrayHandle>(std::move(array), type.m_supportedArrayEnum, type.m_isComplex,
                                                      /*columnMajor=*/true);
        return attachHandle(std::move(obj), std::move(handle));
    });
}

void* getArrayImpl(PyObject* object) {
    return guarded<void*>(nullptr, [&]() -> void* {
        if (object == nullptr) raise(PyExc_RuntimeError, "object not initialized.");
        // Only an array object of this module may be read as one.
        if (!isArrayObject(object)) raise(PyExc_TypeError, "object is not an array of this module.");
        MDArrayHandle& handle = requireHandle(object);
        if (!handle.m_wrapper) raise(PyExc_RuntimeError, "null data pointer.");
        if (handle.m_indexItems.empty()) {
            noteArrayHandedOut(*handle.m_wrapper);
            return handle.m_wrapper->m_array.getImpl();
        }
        // A view hands out its selection, kept by the handle and built again
        // when the array was written or reshaped since.
        getIndexedArray(handle, /*rowVector=*/true);
        return handle.m_indexedArrayAsMDA->getImpl();
    });
}

}  // namespace

extern const CApiTable capiTable;
const CApiTable capiTable = {wrapArrayImpl, getArrayImpl};

}  // namespace vexlar::python
