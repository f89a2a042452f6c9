// A pool of runtime objects of one kind. Each object sits behind a cookie
// that names its kind while it lives and is overwritten when it is
// destroyed; the pool never gives memory back, so a handle that comes back
// into the runtime can always be checked by reading its cookie, without a
// registry or a global lock. Freed slots wait in a queue before they are
// reused, so a handle destroyed twice is caught also after a few new objects
// were made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace vexlar::runtime {

// A lock for the few instructions that take or give back a slot.
class SpinLock {
public:
    void lock() noexcept {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() noexcept { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

template <typename T>
class ObjectPool {
public:
    explicit ObjectPool(uint64_t cookie) noexcept : m_cookie(cookie) {}

    // A new object built from args. Throws std::bad_alloc.
    template <typename... Args>
    T* make(Args&&... args) {
        Slot* slot = take();
        T* object = nullptr;
        try {
            object = new (slot->m_storage) T{std::forward<Args>(args)...};
        } catch (...) {
            give(slot);
            throw;
        }
        slot->m_cookie = m_cookie;
        m_live.fetch_add(1, std::memory_order_relaxed);
        return object;
    }

    // True when p is a live object of this pool's kind.
    bool isLive(const T* p) const noexcept {
        return p != nullptr && slotOf(p)->m_cookie == m_cookie;
    }

    // Destroys a live object (the caller has checked it with isLive).
    void destroy(T* p) noexcept {
        Slot* slot = slotOf(p);
        slot->m_cookie = kDeadCookie;
        p->~T();
        give(slot);
        m_live.fetch_sub(1, std::memory_order_relaxed);
    }

    int64_t live() const noexcept { return m_live.load(std::memory_order_relaxed); }

private:
    static constexpr uint64_t kDeadCookie = 0xdeadde57c0ffee00ull;
    static constexpr std::size_t kChunkSlots = 256;
    static constexpr std::size_t kQuarantine = 64;  // freed slots kept out of use

    struct alignas(16) Slot {
        uint64_t m_cookie;
        Slot* m_next;
        alignas(16) unsigned char m_storage[sizeof(T)];
    };

    static Slot* slotOf(const T* p) noexcept {
        return reinterpret_cast<Slot*>(const_cast<unsigned char*>(
            reinterpret_cast<const unsigned char*>(p) - offsetof(Slot, m_storage)));
    }

    struct Chunk {
        Chunk* m_previous;
        Slot m_slots[kChunkSlots];
    };

    Slot* take() {
        std::lock_guard<SpinLock> guard(m_lock);
        if (m_freeCount > kQuarantine) {
            Slot* slot = m_freeHead;
            m_freeHead = slot->m_next;
            if (m_freeHead == nullptr) {
                m_freeTail = nullptr;
            }
            --m_freeCount;
            return slot;
        }
        if (m_chunk == nullptr || m_carved == kChunkSlots) {
            // Chunks are linked from the pool and kept for the life of the process.
            m_chunk = new Chunk{m_chunk, {}};
            m_carved = 0;
        }
        return &m_chunk->m_slots[m_carved++];
    }

    void give(Slot* slot) noexcept {
        slot->m_next = nullptr;
        std::lock_guard<SpinLock> guard(m_lock);
        if (m_freeTail != nullptr) {
            m_freeTail->m_next = slot;
        } else {
            m_freeHead = slot;
        }
        m_freeTail = slot;
        ++m_freeCount;
    }

    const uint64_t m_cookie;
    SpinLock m_lock;
    Chunk* m_chunk = nullptr;
    std::size_t m_carved = 0;
    Slot* m_freeHead = nullptr;
    Slot* m_freeTail = nullptr;
    std::size_t m_freeCount = 0;
    std::atomic<int64_t> m_live{0};
};

}  // namespace vexlar::runtime
