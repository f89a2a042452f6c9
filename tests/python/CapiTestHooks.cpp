// vexlar_capi_test_hooks: what the Python tests need beside the capsule
// client (CapiClient.cpp) and cannot do from Python: it makes runtime arrays
// of any type code, dimensions and element bytes through the runtime's entry
// points (and the stand-in's test controls), reads a runtime array back,
// makes runtime copies that share an array's storage, and drives the buffer
// slots with explicit request flags. Unlike the client it uses the runtime's
// interface and the module's internals.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <vector>

#include "data/ElementTypes.hpp"
#include "data/EntryPoints.hpp"
#include "runtime/RuntimeEntry.hpp"
#include "core/ArrayObject.hpp"
#include "module/CApi.hpp"
#include "core/MDArrayHandle.hpp"
#include "runtime/TestControls.h"

namespace {

using namespace vexlar::data;

const vexlar::python::CApiTable* capi = nullptr;
// The deallocator the module's array types share (taken from its "double"):
// an object is an array object exactly when its type has it.
destructor arrayDealloc = nullptr;

bool readDims(PyObject* seq, std::vector<std::size_t>& dims) {
    PyObject* fast = PySequence_Fast(seq, "dims must be a sequence.");
    if (fast == nullptr) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n; ++i) {
        const size_t d = PyLong_AsSize_t(PySequence_Fast_GET_ITEM(fast, i));
        if (d == static_cast<size_t>(-1) && PyErr_Occurred()) {
            Py_DECREF(fast);
            return false;
        }
        dims.push_back(d);
    }
    Py_DECREF(fast);
    return true;
}

PyObject* runtimeFailure(const char* what, int status) {
    PyErr_Format(PyExc_RuntimeError, "%s failed with status %d.", what, status);
    return nullptr;
}

// body(), or null with RuntimeError set to the text of an exception of the
// runtime client (a missing entry point, a failed allocation).
template <typename R, typename Body>
R runtimeCall(Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

// A runtime array owned by the caller. Element types go through the
// runtime's factory (a block filled with `data`, adopted column-major);
// codes without an element type through the stand-in's test control.
void* makeRuntimeArray(int code, const std::vector<std::size_t>& dims, const char* data, Py_ssize_t size) {
    std::size_t count = 1;
    for (std::size_t d : dims) count *= d;
    const std::size_t elemSize = elementSizeOf(code);
    if (elemSize == 0) {
        void* impl = vxrt_make_array(code, dims.data(), dims.size());
        if (impl == nullptr) PyErr_SetString(PyExc_RuntimeError, "vxrt_make_array failed.");
        else if (data != nullptr) std::memcpy(vxrt_array_data(impl), data, static_cast<std::size_t>(size));
        return impl;
    }
    if (data != nullptr && static_cast<std::size_t>(size) != count * elemSize) {
        PyErr_Format(PyExc_ValueError, "expected %zu bytes of elements.", count * elemSize);
        return nullptr;
    }
    return runtimeCall<void*>([&]() -> void* {
        static const auto newFactory = resolve_entry_point<NewFactoryFn>(RuntimeEntry::NewFactory);
        static const auto destroyFactory = resolve_entry_point<DestroyFactoryFn>(RuntimeEntry::DestroyFactory);
        static const auto newBuffer = resolve_entry_point<NewBufferFn>(RuntimeEntry::NewBuffer);
        static const auto adopt = resolve_entry_point<AdoptBufferWithLayoutFn>(RuntimeEntry::AdoptBufferWithLayout);
        impl::ArrayFactoryImpl* factory = nullptr;
        int status = newFactory(&factory);
        if (status != 0) return runtimeFailure("the factory", status);
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
        status = newBuffer(factory, &block, &deleter, code, count);
        if (status != 0) {
            destroyFactory(factory);
            return runtimeFailure("the element block", status);
        }
        if (count * elemSize > 0) {
            if (data != nullptr) std::memcpy(block, data, count * elemSize);
            else std::memset(block, 0, count * elemSize);
        }
        impl::ArrayImpl* array = nullptr;
        status = adopt(factory, code, dims.data(), dims.size(), block, deleter, &array, 0);
        destroyFactory(factory);
        if (status != 0) return runtimeFailure("the array", status);
        return array;
    });
}

PyObject* makeArray(PyObject*, PyObject* args) {
    int code = 0;
    PyObject* dimsObj = nullptr;
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "iO|z#", &code, &dimsObj, &data, &size)) return nullptr;
    std::vector<std::size_t> dims;
    if (!readDims(dimsObj, dims)) return nullptr;
    void* impl = makeRuntimeArray(code, dims, data, size);
    return impl == nullptr ? nullptr : PyLong_FromVoidPtr(impl);
}

// The runtime array at the address an int holds; null with an error set for
// 0 or what is no int.
impl::ArrayImpl* arrayAt(PyObject* address) {
    auto* impl = static_cast<impl::ArrayImpl*>(PyLong_AsVoidPtr(address));
    if (impl == nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "null address.");
    return impl;
}

// (type code, dims, element bytes) of a runtime array, read through the
// runtime without taking ownership.
PyObject* infoOf(impl::ArrayImpl* impl) {
    return runtimeCall<PyObject*>([&]() -> PyObject* {
        static const auto queryType = resolve_entry_point<QueryTypeFn>(RuntimeEntry::QueryType);
        static const auto queryDims = resolve_entry_point<QueryDimsFn>(RuntimeEntry::QueryDims);
        static const auto queryCount = resolve_entry_point<QueryElementCountFn>(RuntimeEntry::QueryElementCount);
        static const auto take = resolve_entry_point<TakeBufferFn>(RuntimeEntry::TakeBuffer);
        int32_t code = 0;
        int status = queryType(impl, &code);
        if (status != 0) return runtimeFailure("the type query", status);
        std::size_t nDims = 0;
        const std::size_t* dims = nullptr;
        queryDims(impl, &nDims, &dims);
        PyObject* dimsTuple = PyTuple_New(static_cast<Py_ssize_t>(nDims));
        if (dimsTuple == nullptr) return nullptr;
        for (std::size_t i = 0; i < nDims; ++i)
            PyTuple_SET_ITEM(dimsTuple, static_cast<Py_ssize_t>(i), PyLong_FromSize_t(dims[i]));
        const std::size_t bytes = queryCount(impl) * elementSizeOf(code);
        void* block = nullptr;
        BufferDeleterFn deleter = nullptr;
        // Not the sole holder: the runtime hands out a copy and keeps its elements.
        status = take(impl, false, &block, &deleter);
        if (status != 0) {
            Py_DECREF(dimsTuple);
            return runtimeFailure("the element copy", status);
        }
        PyObject* content = PyBytes_FromStringAndSize(static_cast<const char*>(block), static_cast<Py_ssize_t>(bytes));
        if (block != nullptr) deleter(block);
        if (content == nullptr) {
            Py_DECREF(dimsTuple);
            return nullptr;
        }
        return Py_BuildValue("(iNN)", code, dimsTuple, content);
    });
}

PyObject* info(PyObject*, PyObject* address) {
    impl::ArrayImpl* impl = arrayAt(address);
    return impl == nullptr ? nullptr : infoOf(impl);
}

// (info of the runtime array, bytes of the element copy) of the whole array
// an array object belongs to (a view's too). Unlike the capsule's getter it
// hands nothing out: the write cache and the runtime array's sharing stay as
// they are, so reading both stores between writes leaves the writes' paths
// as they would be without it.
PyObject* stores(PyObject*, PyObject* obj) {
    if (Py_TYPE(obj)->tp_dealloc != arrayDealloc) {
        PyErr_SetString(PyExc_TypeError, "object is not an array of this module.");
        return nullptr;
    }
    const auto* handle = reinterpret_cast<vexlar::python::ArrayObject*>(obj)->m_handle;
    if (handle == nullptr || !handle->m_wrapper) {
        PyErr_SetString(PyExc_RuntimeError, "object not initialized.");
        return nullptr;
    }
    const vexlar::python::MDArrayWrapper& wrapper = *handle->m_wrapper;
    PyObject* runtime = infoOf(wrapper.m_array.getImpl());
    if (runtime == nullptr) return nullptr;
    PyObject* copy = PyBytes_FromStringAndSize(wrapper.m_buf, static_cast<Py_ssize_t>(wrapper.m_bufferSizeInBytes));
    if (copy == nullptr) {
        Py_DECREF(runtime);
        return nullptr;
    }
    return Py_BuildValue("(NN)", runtime, copy);
}

// A new runtime array that shares the storage of the one at `address`, as a
// client's runtime copy does (the runtime's unshare entry, told that the
// caller is not the only holder, answers with a new handle over the same
// elements). The caller owns it.
PyObject* share(PyObject*, PyObject* address) {
    impl::ArrayImpl* impl = arrayAt(address);
    if (impl == nullptr) return nullptr;
    return runtimeCall<PyObject*>([&]() -> PyObject* {
        static const auto unshare = resolve_entry_point<UnshareArrayFn>(RuntimeEntry::UnshareArray);
        impl::ArrayImpl* copy = nullptr;
        if (!unshare(impl, false, &copy) || copy == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "the runtime made no copy.");
            return nullptr;
        }
        return PyLong_FromVoidPtr(copy);
    });
}

PyObject* destroy(PyObject*, PyObject* address) {
    void* impl = PyLong_AsVoidPtr(address);
    if (impl == nullptr) {
        if (PyErr_Occurred()) return nullptr;
        Py_RETURN_NONE;
    }
    return runtimeCall<PyObject*>([&]() -> PyObject* {
        static const auto destroyArray = resolve_entry_point<DestroyArrayFn>(RuntimeEntry::DestroyArray);
        destroyArray(static_cast<impl::ArrayImpl*>(impl));
        Py_RETURN_NONE;
    });
}

// An object of an array type that never received a handle.
PyObject* uninitialized(PyObject*, PyObject* type) {
    if (!PyType_Check(type)) {
        PyErr_SetString(PyExc_TypeError, "a type is expected.");
        return nullptr;
    }
    auto* t = reinterpret_cast<PyTypeObject*>(type);
    return t->tp_alloc(t, 0);
}

PyObject* sequenceOf(const Py_ssize_t* values, int n) {
    if (values == nullptr) Py_RETURN_NONE;
    PyObject* t = PyTuple_New(n);
    if (t == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) PyTuple_SET_ITEM(t, i, PyLong_FromSsize_t(values[i]));
    return t;
}

// Calls the type's get-buffer slot with `flags` on a view whose obj field
// holds a stand-in; a refusal must clear it. On success returns the view's
// fields as a dict and releases the view.
PyObject* getBuffer(PyObject*, PyObject* args) {
    PyObject* obj = nullptr;
    int flags = 0;
    if (!PyArg_ParseTuple(args, "Oi", &obj, &flags)) return nullptr;
    PyBufferProcs* procs = Py_TYPE(obj)->tp_as_buffer;
    if (procs == nullptr || procs->bf_getbuffer == nullptr) {
        PyErr_SetString(PyExc_TypeError, "no buffer slot.");
        return nullptr;
    }
    Py_buffer view;
    std::memset(&view, 0, sizeof view);
    view.obj = Py_None;  // not a reference: only checked
    if (procs->bf_getbuffer(obj, &view, flags) != 0) {
        if (view.obj != nullptr) {
            PyErr_SetString(PyExc_AssertionError, "a refused request left the view's object set.");
        } else if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_AssertionError, "a refused request set no error.");
        }
        return nullptr;
    }
    PyObject* result = Py_BuildValue(
        "{s:K,s:n,s:n,s:i,s:i,s:z,s:N,s:N,s:O,s:O}", "buf", (unsigned long long)(uintptr_t)view.buf, "len",
        view.len, "itemsize", view.itemsize, "ndim", view.ndim, "readonly", view.readonly, "format", view.format,
        "shape", sequenceOf(view.shape, view.ndim), "strides", sequenceOf(view.strides, view.ndim), "suboffsets",
        view.suboffsets == nullptr ? Py_None : Py_True, "exporter", view.obj == obj ? Py_True : Py_False);
    PyBuffer_Release(&view);
    return result;
}

// Calls the get-buffer slot without a view record.
PyObject* getBufferWithoutView(PyObject*, PyObject* obj) {
    if (Py_TYPE(obj)->tp_as_buffer->bf_getbuffer(obj, nullptr, 0) == 0) {
        PyErr_SetString(PyExc_AssertionError, "a request without a view succeeded.");
    }
    return nullptr;
}

// Calls fn(obj) while obj's handle holds no wrapper (a state no creator
// leaves behind), then gives the wrapper back. Only for entries that check
// the wrapper.
PyObject* withoutWrapper(PyObject*, PyObject* args) {
    PyObject* obj = nullptr;
    PyObject* fn = nullptr;
    if (!PyArg_ParseTuple(args, "OO", &obj, &fn)) return nullptr;
    if (!capi->getArrayImpl(obj)) return nullptr;  // an initialised array object
    auto* handle = reinterpret_cast<vexlar::python::ArrayObject*>(obj)->m_handle;
    std::shared_ptr<vexlar::python::MDArrayWrapper> saved = std::move(handle->m_wrapper);
    PyObject* result = PyObject_CallFunctionObjArgs(fn, obj, nullptr);
    handle->m_wrapper = std::move(saved);
    return result;
}

PyMethodDef methods[] = {
    {"make_array", makeArray, METH_VARARGS, "make_array(code, dims, data=None) -> address of an owned runtime array"},
    {"info", info, METH_O, "info(address) -> (type code, dims, element bytes)"},
    {"stores", stores, METH_O, "stores(obj) -> (info of the runtime array, element copy bytes), handing nothing out"},
    {"share", share, METH_O, "share(address) -> address of an owned runtime array sharing the storage"},
    {"destroy", destroy, METH_O, "destroy(address): destroys an owned runtime array"},
    {"uninitialized", uninitialized, METH_O, "uninitialized(type) -> object without handle"},
    {"get_buffer", getBuffer, METH_VARARGS, "get_buffer(obj, flags) -> dict of the view"},
    {"without_wrapper", withoutWrapper, METH_VARARGS, "without_wrapper(obj, fn) -> fn(obj) while obj has no wrapper"},
    {"get_buffer_without_view", getBufferWithoutView, METH_O, "calls the get-buffer slot with a null view"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = [] {
    PyModuleDef def{};
    def.m_base = PyModuleDef_HEAD_INIT;
    def.m_name = "vexlar_capi_test_hooks";
    def.m_size = -1;
    def.m_methods = methods;
    return def;
}();

}  // namespace

PyMODINIT_FUNC PyInit_vexlar_capi_test_hooks(void) {
    capi = vexlar::python::importCApi();
    if (capi == nullptr) return nullptr;
    PyObject* module = PyImport_ImportModule("vexlarmultidimarrayforpython");
    if (module == nullptr) return nullptr;
    PyObject* type = PyObject_GetAttrString(module, "double");
    Py_DECREF(module);
    if (type == nullptr) return nullptr;
    arrayDealloc = reinterpret_cast<PyTypeObject*>(type)->tp_dealloc;
    Py_DECREF(type);
    return PyModule_Create(&moduleDef);
}
