#include "core/Selection.hpp"

#include <Python.h>

#include <complex>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/PyErrors.hpp"
#include "core/ArrayElementTypes.hpp"
#include "core/ElementAccess.hpp"
#include "core/IndexWalk.hpp"

namespace vexlar::python {

bool ElementSelection::isContiguous(int64_t elementSize) const noexcept {
    if (m_length > 1 && m_innerStep != elementSize) return false;
    // Each outer dimension must continue where the runs before it end.
    int64_t span = m_length * elementSize;
    for (std::size_t j = 0; j < m_outerShape.size(); ++j) {
        if (m_outerShape[j] > 1 && m_outerStrides[j] != span) return false;
        span *= m_outerShape[j];
    }
    return true;
}

ElementSelection selectionOf(const MDArrayHandle& handle) {
    checkViewFitsShape(handle);
    const MDArrayWrapper& w = *handle.m_wrapper;
    if (w.m_buf == nullptr) raise(PyExc_RuntimeError, "null data pointer.");
    const std::size_t c = static_cast<std::size_t>(handle.m_numberOfIntegerIndicesSoFar);
    ElementSelection s;
    int64_t offset = 0;
    for (std::size_t k = 0; k < c; ++k)
        offset += std::get<IntegerIndex>(handle.m_indexItems[k]).m_index * w.m_bytewiseStrides[k];
    int64_t firstPosition = 0;
    int64_t step = 1;
    s.m_length = w.m_shape[c];
    if (lastIndexIsSlice(handle)) {
        const SliceIndex& slice = std::get<SliceIndex>(handle.m_indexItems.back());
        s.m_length = slice.sliceLen();
        if (s.m_length > 0) firstPosition = *slice.m_start;
        // Two or more positions lie inside the dimension, and so do their
        // byte distances; the step of a single position (it may be huge)
        // is never taken.
        if (s.m_length > 1) step = *slice.m_step;
    }
    s.m_first = w.m_buf + offset + firstPosition * w.m_bytewiseStrides[c];
    s.m_innerStep = step * w.m_bytewiseStrides[c];
    s.m_dims.reserve(w.m_shape.size() - c);
    s.m_dims.push_back(static_cast<std::size_t>(s.m_length));
    s.m_count = s.m_length;
    for (std::size_t k = c + 1; k < w.m_shape.size(); ++k) {
        s.m_outerShape.push_back(w.m_shape[k]);
        s.m_outerStrides.push_back(w.m_bytewiseStrides[k]);
        s.m_dims.push_back(static_cast<std::size_t>(w.m_shape[k]));
        s.m_count *= w.m_shape[k];  // at most the element count: no overflow
    }
    return s;
}

namespace {

// Copies `bytes` bytes from `from` into `out`, and into `copy` too with
// Twice, in one pass over the source; with Truth every byte becomes its
// truth (0 or 1), as a logical element is read. None of the blocks may
// overlap.
template <bool Truth, bool Twice>
void copyBytes(char* __restrict out, char* __restrict copy, const char* __restrict from,
               std::size_t bytes) noexcept {
    std::size_t done = 0;
#if defined(__SSE2__)
    // Each 64 bytes are loaded once and stored once or twice (ordinary
    // stores: the blocks are read soon after). The truth of a byte is its
    // minimum with 1.
    auto load = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        if constexpr (Truth) {
            return _mm_min_epu8(v, _mm_set1_epi8(1));
        } else {
            return v;
        }
    };
    auto store = [&](std::size_t at, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
        if constexpr (Twice) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), v);
    };
    for (; done + 64 <= bytes; done += 64) {
        const __m128i a = load(done);
        const __m128i b = load(done + 16);
        const __m128i c = load(done + 32);
        const __m128i d = load(done + 48);
        store(done, a);
        store(done + 16, b);
        store(done + 32, c);
        store(done + 48, d);
    }
    if constexpr (Truth) {
        for (; done + 16 <= bytes; done += 16) store(done, load(done));
    }
#endif
    if (done == bytes) return;
    if constexpr (Truth) {
        for (; done < bytes; ++done) {
            const char value = from[done] != 0 ? 1 : 0;
            out[done] = value;
            if constexpr (Twice) copy[done] = value;
        }
    } else {
        std::memcpy(out + done, from + done, bytes - done);
        if constexpr (Twice) std::memcpy(copy + done, from + done, bytes - done);
    }
}

// The gathering into `out`, and into `copy` too with Twice. Runs of adjacent
// elements are block copies; a logical run becomes the truth of its bytes
// in the same pass.
template <typename U, bool Twice>
void gatherInto(const ElementSelection& s, U* out, U* copy) {
    if (s.m_count == 0) return;
    constexpr int64_t size = static_cast<int64_t>(sizeof(U));
    constexpr bool truth = std::is_same_v<U, bool>;
    auto copyRun = [&](const char* from, int64_t count) {
        copyBytes<truth, Twice>(reinterpret_cast<char*>(out), reinterpret_cast<char*>(copy), from,
                                static_cast<std::size_t>(count) * sizeof(U));
        out += count;
        if constexpr (Twice) copy += count;
    };
    if (s.isContiguous(size)) {
        copyRun(s.m_first, s.m_count);
        return;
    }
    RunCursor cursor(s);
    do {
        const char* p = cursor.run();
        if (s.m_innerStep == size || s.m_length == 1) {
            copyRun(p, s.m_length);
        } else {
            for (int64_t i = 0; i < s.m_length; ++i, p += s.m_innerStep) {
                const U value = loadElement<U>(p);
                *out++ = value;
                if constexpr (Twice) *copy++ = value;
            }
        }
    } while (cursor.advance());
}

}  // namespace

void copyIntoBoth(char* __restrict out, char* __restrict copy, const char* __restrict from,
                  std::size_t bytes) noexcept {
    copyBytes<false, true>(out, copy, from, bytes);
}

void copyTruthIntoBoth(char* __restrict out, char* __restrict copy, const char* __restrict from,
                       std::size_t bytes) noexcept {
    copyBytes<true, true>(out, copy, from, bytes);
}

template <typename U>
void gatherSelection(const ElementSelection& s, U* out) {
    gatherInto<U, false>(s, out, nullptr);
}

template <typename U>
void gatherSelection(const ElementSelection& s, U* out, U* copy) {
    gatherInto<U, true>(s, out, copy);
}

#define VEXLAR_ARRAY_ELEMENT_X(T)                                     \
    template void gatherSelection<T>(const ElementSelection&, T*); \
    template void gatherSelection<T>(const ElementSelection&, T*, T*);
VEXLAR_FOR_EACH_ARRAY_ELEMENT_TYPE
#undef VEXLAR_ARRAY_ELEMENT_X

}  // namespace vexlar::python
