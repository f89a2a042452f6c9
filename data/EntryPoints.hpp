// Resolution of the runtime's numbered entry points, the release check, and
// the deleters of runtime objects.
//
// Every operation that calls an entry point keeps the resolved pointer in a
// function-local static of its own, e.g.
//     static const auto fn = resolve_entry_point<QueryTypeFn>(RuntimeEntry::QueryType);
// so a lookup happens once per operation for the life of the process. When
// resolution throws, the static stays uninitialised and the next call of the
// operation resolves again. Optional entry points are looked up once with
// lookup_optional_entry (a null result is kept too) and replaced by their
// older fallback.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/Exceptions.hpp"
#include "runtime/RuntimeEntry.hpp"

namespace vexlar::data {

namespace detail {

// True when entry number `entry` lies at or beyond the first entry of a release.
constexpr bool release_at_least(int entry, int firstEntryOfRelease) noexcept {
    return entry >= firstEntryOfRelease;
}

template <typename FnT>
FnT entry_cast(void* p) noexcept {
    return reinterpret_cast<FnT>(p);
}

// Writes one line naming the entry point to stderr and ends the process.
// Used where an operation declared not to throw cannot obtain an entry point
// of the first runtime release (or meets another runtime failure): the
// failure cannot reach the caller, so the process ends with a diagnostic
// instead of a bare std::terminate.
[[noreturn]] void fatal_entry_failure(int entry, const char* what) noexcept;

}  // namespace detail

// Returns entry point `entry`, never null. When the runtime in the process
// lacks it, throws ArrayExceptionOf<22> "This feature requires <release>",
// naming the runtime release that introduced the entry number.
template <typename FnT>
FnT resolve_entry_point(int entry) {
    if (void* p = get_function_ptr(entry)) {
        return detail::entry_cast<FnT>(p);
    }
    // Built on the first miss of this instance only.
    static const std::vector<std::pair<int, std::string>> release_table = {
        {0, "Era1"}, {109, "Era2"}, {110, "Era3"}, {118, "Era4"}, {123, "Era5"},
    };
    for (auto row = release_table.rbegin(); row != release_table.rend(); ++row) {
        if (detail::release_at_least(entry, row->first)) {
            throw ArrayExceptionOf<22>("This feature requires " + row->second);
        }
    }
    throw ArrayExceptionOf<22>("This feature requires " + release_table.front().second);
}

template <typename FnT>
FnT resolve_entry_point(RuntimeEntry entry) {
    return resolve_entry_point<FnT>(static_cast<int>(entry));
}

// For operations declared not to throw: as resolve_entry_point, but a missing
// entry point ends the process after one line on stderr naming the entry.
template <typename FnT>
FnT resolve_entry_point_or_exit(RuntimeEntry entry) noexcept {
    try {
        return resolve_entry_point<FnT>(static_cast<int>(entry));
    } catch (const std::exception& e) {
        detail::fatal_entry_failure(static_cast<int>(entry), e.what());
    } catch (...) {
        detail::fatal_entry_failure(static_cast<int>(entry), "unknown failure");
    }
}

// An optional entry point: the runtime's answer, null included, without the
// release check.
template <typename FnT>
FnT lookup_optional_entry(RuntimeEntry entry) noexcept {
    return detail::entry_cast<FnT>(get_function_ptr(static_cast<int>(entry)));
}

// Deleters of the runtime objects, for the shared pointers that hold them.
// Each resolves its destroy entry once and passes the pointer on unchanged.
// They never throw: when the destroy entry cannot be resolved the object is
// left alive (a leak) rather than ending the process, and the next call
// tries the resolution again.
void deleteArrayImpl(impl::ArrayImpl* p) noexcept;
void deleteIteratorImpl(detail::IteratorImpl* p) noexcept;
void deleteReferenceImpl(detail::ReferenceImpl* p) noexcept;
void deleteArrayFactoryImpl(impl::ArrayFactoryImpl* p) noexcept;

}  // namespace vexlar::data
