#include "data/EntryPoints.hpp"

#include <cstdio>
#include <cstdlib>

namespace vexlar::data {

namespace detail {

void fatal_entry_failure(int entry, const char* what) noexcept {
    std::fprintf(stderr, "vexlar: runtime entry point %d failed inside a non-throwing operation: %s\n", entry,
                 what != nullptr ? what : "");
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail

namespace {

// Calls the destroy entry of one kind of runtime object. A failed resolution
// leaves the cache empty (it is retried on the next call) and the object alive.
template <typename FnT, RuntimeEntry Entry, typename Impl>
void destroyWith(Impl* p) noexcept {
    try {
        static const auto destroy = resolve_entry_point<FnT>(Entry);
        destroy(p);
    } catch (...) {
        // Leaking the object is the only safe outcome inside a release.
    }
}

}  // namespace

void deleteArrayImpl(impl::ArrayImpl* p) noexcept {
    destroyWith<DestroyArrayFn, RuntimeEntry::DestroyArray>(p);
}

void deleteIteratorImpl(detail::IteratorImpl* p) noexcept {
    destroyWith<DestroyIteratorFn, RuntimeEntry::DestroyIterator>(p);
}

void deleteReferenceImpl(detail::ReferenceImpl* p) noexcept {
    destroyWith<DestroyReferenceFn, RuntimeEntry::DestroyReference>(p);
}

void deleteArrayFactoryImpl(impl::ArrayFactoryImpl* p) noexcept {
    destroyWith<DestroyFactoryFn, RuntimeEntry::DestroyFactory>(p);
}

}  // namespace vexlar::data
