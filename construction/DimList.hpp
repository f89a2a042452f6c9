// The dimension lists of construction: signed 64-bit entries, outermost
// first. DimList keeps up to eight entries in place (every common nesting), so
// the parser's lists cost no allocation; DimsView reads any list of entries,
// a DimList or a std::vector alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vexlar::python {

class DimList {
public:
    DimList() noexcept = default;
    DimList(std::initializer_list<int64_t> entries) { append(entries.begin(), entries.end()); }
    DimList(const DimList& other) { append(other.begin(), other.end()); }
    DimList& operator=(const DimList& other) {
        if (this != &other) {
            m_size = 0;
            append(other.begin(), other.end());
        }
        return *this;
    }
    ~DimList() = default;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    int64_t* data() noexcept { return m_data; }
    const int64_t* data() const noexcept { return m_data; }
    int64_t* begin() noexcept { return m_data; }
    int64_t* end() noexcept { return m_data + m_size; }
    const int64_t* begin() const noexcept { return m_data; }
    const int64_t* end() const noexcept { return m_data + m_size; }
    int64_t& operator[](std::size_t i) noexcept { return m_data[i]; }
    const int64_t& operator[](std::size_t i) const noexcept { return m_data[i]; }
    int64_t& back() noexcept { return m_data[m_size - 1]; }
    const int64_t& back() const noexcept { return m_data[m_size - 1]; }

    // Throw std::bad_alloc when the entries no longer fit in place and no
    // memory can be had.
    void push_back(int64_t value) {
        if (m_size == m_capacity) grow(m_capacity * 2);
        m_data[m_size++] = value;
    }
    void pop_back() noexcept { --m_size; }
    void assign(std::initializer_list<int64_t> entries) {
        m_size = 0;
        append(entries.begin(), entries.end());
    }
    template <typename It>
    void append(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }

    std::vector<int64_t> toVector() const { return std::vector<int64_t>(begin(), end()); }

    friend bool operator==(const DimList& a, const DimList& b) noexcept {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const DimList& a, const DimList& b) noexcept { return !(a == b); }

private:
    static constexpr std::size_t kInPlace = 8;

    // Out of line: the common lists never get here.
    [[gnu::noinline]] void grow(std::size_t capacity) {
        std::unique_ptr<int64_t[]> bigger(new int64_t[capacity]);
        for (std::size_t i = 0; i < m_size; ++i) bigger[i] = m_data[i];
        m_heap = std::move(bigger);
        m_data = m_heap.get();
        m_capacity = capacity;
    }

    int64_t m_inPlace[kInPlace];
    std::unique_ptr<int64_t[]> m_heap;
    int64_t* m_data = m_inPlace;
    std::size_t m_size = 0;
    std::size_t m_capacity = kInPlace;
};

// A read-only view of a dimension list that outlives the view.
class DimsView {
public:
    DimsView(const DimList& dims) noexcept : m_data(dims.data()), m_size(dims.size()) {}  // NOLINT: implicit
    DimsView(const std::vector<int64_t>& dims) noexcept : m_data(dims.data()), m_size(dims.size()) {}  // NOLINT

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const int64_t* begin() const noexcept { return m_data; }
    const int64_t* end() const noexcept { return m_data + m_size; }
    int64_t operator[](std::size_t i) const noexcept { return m_data[i]; }

private:
    const int64_t* m_data;
    std::size_t m_size;
};

}  // namespace vexlar::python
