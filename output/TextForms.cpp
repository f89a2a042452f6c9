// Text forms: str() is the interpreter's str() of the nested list form with
// every blank removed; repr() wraps it in the type's qualified name, adding
// the constructor keyword for a complex array.
#include "output/TextForms.hpp"

#include <algorithm>
#include <complex>
#include <string>
#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "core/ArrayElementTypes.hpp"
#include "core/ArrayObject.hpp"
#include "core/EntryGuard.hpp"
#include "core/MDArrayHandle.hpp"
#include "output/NestedList.hpp"

namespace vexlar::python {

template <typename T>
std::string toText(const MDArrayHandle& handle, bool withTypeName, bool keepSpaces) {
    PyRef list(toNestedList<T>(handle));
    PyRef listText(checked(PyObject_Str(list.get())));
    list.reset();
    Py_ssize_t size = 0;
    const char* bytes = checked(PyUnicode_AsUTF8AndSize(listText.get(), &size));
    std::string text;
    const char* name = withTypeName ? qualifiedNameOf(handle.m_supportedArrayEnum) : "";
    text.reserve(std::char_traits<char>::length(name) + static_cast<size_t>(size) + 20);
    if (withTypeName) {
        text += name;
        text += '(';
    }
    text.append(bytes, static_cast<size_t>(size));
    listText.reset();
    // Every blank (0x20) goes, in one pass.
    if (!keepSpaces) text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (withTypeName) {
        if (handle.m_isComplex) text += ", is_complex=True";
        text += ')';
    }
    return text;
}

template <typename T>
PyObject* toPyString(const MDArrayHandle& handle, bool withTypeName, bool keepSpaces) {
    const std::string text = toText<T>(handle, withTypeName, keepSpaces);
    return checked(PyUnicode_Decode(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr, nullptr));
}

namespace {

template <typename T>
PyObject* textOf(PyObject* self, bool withTypeName) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        const MDArrayHandle& handle = requireHandle(self);
        return withElementType<T>(handle.m_isComplex, [&](auto* tag) {
            using E = std::remove_pointer_t<decltype(tag)>;
            return toPyString<E>(handle, withTypeName, false);
        });
    });
}

}  // namespace

template <typename T>
PyObject* arrayStr(PyObject* self) {
    return textOf<T>(self, false);
}

template <typename T>
PyObject* arrayRepr(PyObject* self) {
    return textOf<T>(self, true);
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                   \
    template std::string toText<T>(const MDArrayHandle&, bool, bool);            \
    template PyObject* toPyString<T>(const MDArrayHandle&, bool, bool);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

#define VEXLAR_INSTANTIATE_TEXT_SLOTS(E, T, S, C, R, CX, F, CC) \
    template PyObject* arrayStr<T>(PyObject*);                   \
    template PyObject* arrayRepr<T>(PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_TEXT_SLOTS)
#undef VEXLAR_INSTANTIATE_TEXT_SLOTS

}  // namespace vexlar::python
