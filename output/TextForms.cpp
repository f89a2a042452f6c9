// Text forms: str() is the interpreter's str() of the nested list form with
// every blank removed; repr() wraps it in the type's qualified name, adding
// the constructor keyword for a complex array.
#include <Python.h>

#include <algorithm>
#include <complex>
#include <optional>
#include <string>
#include <type_traits>

#include "conversion/PyErrors.hpp"
#include "conversion/PyRef.hpp"
#include "indexing/ArrayElementTypes.hpp"
#include "module/ArrayObject.hpp"
#include "module/EntryGuard.hpp"
#include "module/MDArrayHandle.hpp"
#include "output/TextForms.hpp"

namespace vexlar::python {

namespace {

// Removes every blank (0x20) in place, in one pass.
void removeBlanks(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

}  // namespace

template <typename T>
std::optional<std::string> MDArrayHandle::toText(bool withTypeName, bool keepSpaces) {
    PyRef list(toNestedList<T>());
    if (!list) return std::nullopt;
    PyRef listText(PyObject_Str(list.get()));
    list.reset();
    if (!listText) return std::nullopt;
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(listText.get(), &size);
    if (bytes == nullptr) return std::nullopt;
    std::string text;
    const char* name = withTypeName ? qualifiedNameOf(m_supportedArrayEnum) : "";
    text.reserve(std::char_traits<char>::length(name) + static_cast<size_t>(size) + 20);
    if (withTypeName) {
        text += name;
        text += '(';
    }
    text.append(bytes, static_cast<size_t>(size));
    listText.reset();
    if (!keepSpaces) removeBlanks(text);
    if (withTypeName) {
        if (m_isComplex) text += ", is_complex=True";
        text += ')';
    }
    return text;
}

template <typename T>
PyObject* MDArrayHandle::toPyString(bool withTypeName, bool keepSpaces) {
    std::optional<std::string> text = toText<T>(withTypeName, keepSpaces);
    if (!text) return nullptr;
    return PyUnicode_Decode(text->data(), static_cast<Py_ssize_t>(text->size()), nullptr, nullptr);
}

namespace {

template <typename T>
PyObject* textOf(PyObject* self, bool withTypeName) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        MDArrayHandle& handle = requireHandle(self);
        if constexpr (!std::is_same_v<T, bool>) {
            if (handle.m_isComplex) return handle.toPyString<std::complex<T>>(withTypeName, false);
        }
        return handle.toPyString<T>(withTypeName, false);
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

#define VEXLAR_ARRAY_ELEMENT_X(T)                                                              \
    template std::optional<std::string> MDArrayHandle::toText<T>(bool, bool);                 \
    template PyObject* MDArrayHandle::toPyString<T>(bool, bool);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

#define VEXLAR_INSTANTIATE_TEXT_SLOTS(E, T, S, C, R, CX, F, CC) \
    template PyObject* arrayStr<T>(PyObject*);                   \
    template PyObject* arrayRepr<T>(PyObject*);
VEXLAR_FOR_EACH_SUPPORTED_ARRAY(VEXLAR_INSTANTIATE_TEXT_SLOTS)
#undef VEXLAR_INSTANTIATE_TEXT_SLOTS

}  // namespace vexlar::python
