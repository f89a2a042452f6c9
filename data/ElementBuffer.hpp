// Sole ownership of an element block allocated by the runtime.
#pragma once

#include <utility>

#include "runtime/RuntimeEntry.hpp"

namespace vexlar::data {

// Owns the block at m_data (elements of T, contiguous) and frees it once
// through the free function that came with it. Move-only; a moved-from
// buffer owns nothing. The buffer does not know how many elements it holds.
template <typename T>
class ElementBuffer {
public:
    ElementBuffer() noexcept = default;
    ElementBuffer(BufferDeleterFn deleter, T* data) noexcept : m_deleter(deleter), m_data(data) {}

    ElementBuffer(const ElementBuffer&) = delete;
    ElementBuffer& operator=(const ElementBuffer&) = delete;

    // The source keeps its free function and loses its block.
    ElementBuffer(ElementBuffer&& other) noexcept
        : m_deleter(other.m_deleter), m_data(std::exchange(other.m_data, nullptr)) {}

    ElementBuffer& operator=(ElementBuffer&& other) noexcept {
        if (this != &other) {
            reset();
            m_deleter = other.m_deleter;
            m_data = std::exchange(other.m_data, nullptr);
        }
        return *this;
    }

    ~ElementBuffer() { reset(); }

    // Address of the first element, or null when the buffer owns no block.
    T* data() const noexcept { return m_data; }

    BufferDeleterFn deleter() const noexcept { return m_deleter; }

    // Hands the block out: the buffer owns nothing afterwards.
    T* release() noexcept { return std::exchange(m_data, nullptr); }

private:
    void reset() noexcept {
        if (m_data != nullptr) {
            m_deleter(std::exchange(m_data, nullptr));
        }
    }

    BufferDeleterFn m_deleter = nullptr;
    T* m_data = nullptr;
};

}  // namespace vexlar::data
