#include "data/Array.hpp"

namespace vexlar::data {

// Array() and Array(impl::ArrayImpl*) are declared not to throw: a missing
// entry 49 ends the process after one line on stderr naming it, and no
// memory for the ownership record ends it through std::terminate (the
// shared pointer has destroyed the handle by then).
Array::Array() noexcept {
    static const auto newEmpty = resolve_entry_point_or_exit<NewEmptyArrayFn>(RuntimeEntry::NewEmptyArray);
    m_impl = detail::own_array(newEmpty());
}

Array::Array(impl::ArrayImpl* impl) noexcept : m_impl(detail::own_array(impl)) {}

Array& Array::operator=(const Array& other) noexcept {
    m_impl = other.m_impl;  // shares first, then releases the former array
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    if (this != &other) {
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

Array::~Array() = default;

// Declared not to throw: a missing entry 51 ends the process after one line
// on stderr naming it.
std::vector<std::size_t> Array::fetchDimensions() const noexcept {
    static const auto queryDims = resolve_entry_point_or_exit<QueryDimsFn>(RuntimeEntry::QueryDims);
    std::size_t count = 0;
    const std::size_t* dims = nullptr;
    queryDims(m_impl.get(), &count, &dims);
    if (count == 0) {
        return {};
    }
    return std::vector<std::size_t>(dims, dims + count);
}

// Declared not to throw: a missing entry 52 ends the process after one line
// on stderr naming it.
std::size_t Array::fetchElementCount() const noexcept {
    static const auto queryCount =
        resolve_entry_point_or_exit<QueryElementCountFn>(RuntimeEntry::QueryElementCount);
    return queryCount(m_impl.get());
}

void Array::markExposed() const noexcept {
    if (auto* ownership = std::get_deleter<detail::ArrayOwnership>(m_impl)) ownership->markExposed();
}

bool Array::isExposed() const noexcept {
    const auto* ownership = std::get_deleter<detail::ArrayOwnership>(m_impl);
    return ownership != nullptr && ownership->isExposed();
}

int32_t Array::fetchArrayType() const {
    static const auto queryType = resolve_entry_point<QueryTypeFn>(RuntimeEntry::QueryType);
    int32_t type = 0;
    throw_for_status(queryType(m_impl.get(), &type));
    return type;
}

namespace detail {

// Declared not to throw: no memory for the record ends the process through
// std::terminate (the shared pointer has destroyed the handle by then).
std::shared_ptr<impl::ArrayImpl> own_array(impl::ArrayImpl* impl) noexcept {
    return std::shared_ptr<impl::ArrayImpl>(impl, ArrayOwnership());
}

void unshare_for_write(std::shared_ptr<impl::ArrayImpl>& holder, UnshareArrayFn unshare) {
    const bool soleHolder = holder && holder.use_count() == 1;
    impl::ArrayImpl* fresh = nullptr;
    if (unshare(holder.get(), soleHolder, &fresh)) {
        // On allocation failure the shared pointer destroys `fresh` itself.
        std::shared_ptr<impl::ArrayImpl> owner(fresh, ArrayOwnership());
        holder = std::move(owner);
    }
}

bool is_convertible_to(const Array& array, int32_t target, CheckConvertibleFn check) {
    const int32_t actual = array.fetchArrayType();
    bool ok = false;
    throw_for_status(check(target, actual, &ok));
    return ok;
}

void throw_not_convertible() {
    throw ArrayExceptionOf<9>("Can't convert the Array to this TypedArray");
}

void take_buffer(const std::shared_ptr<impl::ArrayImpl>& holder, TakeBufferFn take, void** data,
                 BufferDeleterFn* deleter) {
    if (!holder) {
        throw ArrayExceptionOf<28>("Can't release the buffer of an empty Array");
    }
    throw_for_status(take(holder.get(), holder.use_count() == 1, data, deleter));
}

}  // namespace detail

}  // namespace vexlar::data
