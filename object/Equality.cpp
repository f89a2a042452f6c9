// Equality of array objects.
//
// The outcome is that of walking both objects in lock step and comparing the
// items as Python objects, computed on the element copies without making a
// single Python object:
// - Walks of selections with elements yield equal items exactly when the
//   selections have the same dimensions and their elements compare equal
//   pairwise (a different extent at any level is a different number of
//   items, or a view against a scalar).
// - Walks of selections without elements yield equal items exactly when
//   both have none and their dimensions agree up to the first extent of 0
//   (the levels below it are never reached).
// - Elements compare as their Python numbers do, but on the values
//   themselves, so 64-bit parts compare exactly: floating values by IEEE
//   equality (NaN is unequal to everything, -0.0 equals 0.0), integers
//   exactly, logical elements by truth, complex elements part by part, and a
//   real element equals a complex one whose imaginary part is 0.
#include "object/Equality.hpp"

#include <algorithm>
#include <complex>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/PyErrors.hpp"
#include "core/ArrayObject.hpp"
#include "core/ElementAccess.hpp"
#include "core/EntryGuard.hpp"
#include "core/IndexWalk.hpp"
#include "core/Selection.hpp"
#include "core/SupportedArrayEnum.hpp"
#include "data/ElementTypes.hpp"

namespace vexlar::python {

namespace {

template <typename A, typename B>
bool sameValue(const A& a, const B& b) noexcept {
    if constexpr (data::isComplex<A> && data::isComplex<B>) {
        return a.real() == b.real() && a.imag() == b.imag();
    } else if constexpr (data::isComplex<A>) {
        return a.real() == b && a.imag() == 0;
    } else if constexpr (data::isComplex<B>) {
        return a == b.real() && b.imag() == 0;
    } else {
        return a == b;
    }
}

// Integer elements (complex ones too) are equal exactly when their bytes
// are; floating values and logical bytes (any nonzero byte is true) are not.
template <typename U>
constexpr bool equalByBytes = std::is_integral_v<data::ComponentType<U>> && !std::is_same_v<U, bool>;

#if defined(__SSE2__)
// n doubles one after another in both copies, two per comparison (the
// compiler does not vectorise double comparisons for the baseline
// instruction set by itself).
bool doublesEqual(const char* x, const char* y, int64_t n) noexcept {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const double* a = reinterpret_cast<const double*>(x) + i;
        const double* b = reinterpret_cast<const double*>(y) + i;
        const __m128d e0 = _mm_cmpeq_pd(_mm_loadu_pd(a), _mm_loadu_pd(b));
        const __m128d e1 = _mm_cmpeq_pd(_mm_loadu_pd(a + 2), _mm_loadu_pd(b + 2));
        const __m128d e2 = _mm_cmpeq_pd(_mm_loadu_pd(a + 4), _mm_loadu_pd(b + 4));
        const __m128d e3 = _mm_cmpeq_pd(_mm_loadu_pd(a + 6), _mm_loadu_pd(b + 6));
        if (_mm_movemask_pd(_mm_and_pd(_mm_and_pd(e0, e1), _mm_and_pd(e2, e3))) != 3) return false;
    }
    for (; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * sizeof(double);
        if (!(loadElement<double>(x + at) == loadElement<double>(y + at))) return false;
    }
    return true;
}
#endif

// n elements of one type lying one after another in both copies. Blocks of
// branch-free comparisons, so that the compiler can vectorise them, with an
// early way out between blocks.
template <typename U>
bool contiguousEqual(const char* x, const char* y, int64_t n) noexcept {
    if constexpr (equalByBytes<U>) {
        return std::memcmp(x, y, static_cast<std::size_t>(n) * sizeof(U)) == 0;
#if defined(__SSE2__)
    } else if constexpr (std::is_same_v<data::ComponentType<U>, double>) {
        // A complex element is equal when both of its parts are.
        return doublesEqual(x, y, n * static_cast<int64_t>(sizeof(U) / sizeof(double)));
#endif
    } else {
        constexpr int64_t kBlock = 256;
        for (int64_t start = 0; start < n; start += kBlock) {
            const int64_t end = std::min(n, start + kBlock);
            unsigned all = 1;
            for (int64_t i = start; i < end; ++i) {
                const std::size_t at = static_cast<std::size_t>(i) * sizeof(U);
                all &= static_cast<unsigned>(sameValue(loadElement<U>(x + at), loadElement<U>(y + at)));
            }
            if (all == 0) return false;
        }
        return true;
    }
}

// Two selections of the same dimensions, element type A against B.
template <typename A, typename B>
bool selectionsEqual(const ElementSelection& sa, const ElementSelection& sb) {
    if constexpr (std::is_same_v<A, B>) {
        if (sa.isContiguous(sizeof(A)) && sb.isContiguous(sizeof(B)))
            return contiguousEqual<A>(sa.m_first, sb.m_first, sa.m_count);
    }
    RunCursor ca(sa);
    RunCursor cb(sb);
    do {
        const char* x = ca.run();
        const char* y = cb.run();
        for (int64_t i = 0; i < sa.m_length; ++i, x += sa.m_innerStep, y += sb.m_innerStep)
            if (!sameValue(loadElement<A>(x), loadElement<B>(y))) return false;
        cb.advance();
    } while (ca.advance());
    return true;
}

// Selections without elements: equal walks when both are empty at the same
// level with the same extents above it.
bool emptyWalksEqual(const ElementSelection& sa, const ElementSelection& sb) noexcept {
    if (sa.m_count != 0 || sb.m_count != 0) return false;
    const std::size_t n = std::min(sa.m_dims.size(), sb.m_dims.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (sa.m_dims[k] != sb.m_dims[k]) return false;
        if (sa.m_dims[k] == 0) return true;
    }
    return false;
}

template <typename E>
void requireElementSize(const MDArrayHandle& handle) {
    if (handle.m_wrapper->m_elemSizeInBytes != static_cast<int64_t>(sizeof(E)))
        raise(PyExc_RuntimeError, "type does not match.");
}

}  // namespace

bool isEqual(const MDArrayHandle& a, const MDArrayHandle& b) {
    // A view left behind by a reshape refuses, whatever it is compared with.
    const ElementSelection sa = selectionOf(a);
    const ElementSelection sb = selectionOf(b);
    if (a.m_supportedArrayEnum != b.m_supportedArrayEnum) return false;
    if (sa.m_count == 0 || sb.m_count == 0) return emptyWalksEqual(sa, sb);
    if (sa.m_dims != sb.m_dims) return false;
    return withSupportedElementType(a.m_supportedArrayEnum, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return withElementType<T>(a.m_isComplex, [&](auto* tagA) {
            using A = std::remove_pointer_t<decltype(tagA)>;
            requireElementSize<A>(a);
            return withElementType<T>(b.m_isComplex, [&](auto* tagB) {
                using B = std::remove_pointer_t<decltype(tagB)>;
                requireElementSize<B>(b);
                return selectionsEqual<A, B>(sa, sb);
            });
        });
    });
}

PyObject* arrayRichCompare(PyObject* self, PyObject* other, int op) {
    return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
        const MDArrayHandle& handle = requireHandle(self);
        if (op != Py_EQ && op != Py_NE) raise(PyExc_NotImplementedError, "inequality operators not supported.");
        checkViewFitsShape(handle);
        const bool equal = isArrayObject(other) && isEqual(handle, requireHandle(other));
        PyObject* answer = (equal == (op == Py_EQ)) ? Py_True : Py_False;
        Py_INCREF(answer);
        return answer;
    });
}

}  // namespace vexlar::python
