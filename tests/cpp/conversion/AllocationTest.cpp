// The common conversions allocate nothing: no text, no Python object.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/cpp/support/ConversionTestSupport.hpp"
#include "conversion/PyObjectToElement.hpp"

namespace {
// Measures how many allocations a conversion makes. The replaced operator new and the hooks that
// PythonAllocationCounter installs in the interpreter add to this one counter, and allocationsOf
// returns its growth while a body runs. One test expects no growth for accepted conversions, and
// the other expects some for a refusal, which shows that the zero means something.
std::atomic<long> g_allocations{0};
}  // namespace

// Every C++ allocation of this program goes through here.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete have to hand them to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vexlar::test {
namespace {

using python::convertPyObject;

// Counts the interpreter's allocations too, while installed.
class PythonAllocationCounter {
public:
    // Saves each domain's allocator before replacing it and passes the saved copy's address as the
    // hook's context, so a hook can forward to it. The hook itself may be a local because
    // PyMem_SetAllocator copies the structure.
    PythonAllocationCounter() {
        for (int i = 0; i < 3; ++i) {
            PyMem_GetAllocator(kDomains[i], &m_original[i]);
            PyMemAllocatorEx hook{&m_original[i], &countedMalloc, &countedCalloc, &countedRealloc, &forwardFree};
            PyMem_SetAllocator(kDomains[i], &hook);
        }
    }
    // Blocks obtained while the hooks were in place can still be freed afterwards, since the hooks
    // forward pointers unchanged and add no header.
    ~PythonAllocationCounter() {
        for (int i = 0; i < 3; ++i) PyMem_SetAllocator(kDomains[i], &m_original[i]);
    }
    // The installed hooks point into m_original of this very object, so a copy would restore the
    // allocators a second time, at a moment of its own.
    PythonAllocationCounter(const PythonAllocationCounter&) = delete;
    PythonAllocationCounter& operator=(const PythonAllocationCounter&) = delete;

private:
    static constexpr PyMemAllocatorDomain kDomains[3] = {PYMEM_DOMAIN_RAW, PYMEM_DOMAIN_MEM, PYMEM_DOMAIN_OBJ};
    static PyMemAllocatorEx* original(void* ctx) { return static_cast<PyMemAllocatorEx*>(ctx); }
    static void* countedMalloc(void* ctx, size_t size) {
        // The raw domain may be called without the GIL, which the atomic counter allows for.
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return original(ctx)->malloc(original(ctx)->ctx, size);
    }
    static void* countedCalloc(void* ctx, size_t count, size_t size) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return original(ctx)->calloc(original(ctx)->ctx, count, size);
    }
    static void* countedRealloc(void* ctx, void* p, size_t size) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return original(ctx)->realloc(original(ctx)->ctx, p, size);
    }
    // Frees are not subtracted, so a block that is allocated and released within the body still
    // counts.
    static void forwardFree(void* ctx, void* p) { original(ctx)->free(original(ctx)->ctx, p); }

    PyMemAllocatorEx m_original[3];
};

// Allocations made by `body`, C++ and interpreter together.
template <typename F>
long allocationsOf(F&& body) {
    // The hooks go in before the starting value is read, and the difference is computed before the
    // destructor takes them out.
    PythonAllocationCounter counter;
    const long before = g_allocations.load();
    body();
    return g_allocations.load() - before;
}

TEST(ConversionCost, SuccessfulCommonConversionsAllocateNothing) {
    // Evaluating an expression allocates, so the objects are made before measuring starts.
    PyRef aFloat = eval("2.5");
    PyRef aNegativeInt = eval("-100");
    PyRef aLargeInt = eval("2**40");
    PyRef aBool = eval("True");
    PyRef theTopOfSingle = eval("3.4028235e38");  // rounds down to the largest single
    PyRef theLowestInt64 = eval("-2.0**63");
    ASSERT_TRUE(aFloat && aNegativeInt && aLargeInt && aBool && theTopOfSingle && theLowestInt64);
    bool allAccepted = true;
    const long allocations = allocationsOf([&] {
        // Unlike &&, &= does not short-circuit, so every conversion runs even after one was
        // refused. The outcome is checked outside the body, where the test macros may allocate
        // freely.
        allAccepted &= convertPyObject<double>(aFloat.get()).hasValue();
        allAccepted &= convertPyObject<double>(aLargeInt.get()).hasValue();
        allAccepted &= convertPyObject<float>(aFloat.get()).hasValue();
        allAccepted &= convertPyObject<int8_t>(aNegativeInt.get()).hasValue();
        allAccepted &= convertPyObject<uint16_t>(aBool.get()).hasValue();
        allAccepted &= convertPyObject<int32_t>(aNegativeInt.get()).hasValue();
        allAccepted &= convertPyObject<int64_t>(aLargeInt.get()).hasValue();
        allAccepted &= convertPyObject<uint64_t>(aLargeInt.get()).hasValue();
        allAccepted &= convertPyObject<std::complex<double>>(aFloat.get()).hasValue();
        allAccepted &= convertPyObject<std::complex<int16_t>>(aNegativeInt.get()).hasValue();
        // 2.5 is accepted here and truncated to (2, 0), while a plain int8_t target refuses it in
        // the next test.
        allAccepted &= convertPyObject<std::complex<int16_t>>(aFloat.get()).hasValue();
        allAccepted &= convertPyObject<float>(theTopOfSingle.get()).hasValue();
        allAccepted &= convertPyObject<std::complex<float>>(theTopOfSingle.get()).hasValue();
        allAccepted &= convertPyObject<std::complex<int64_t>>(theLowestInt64.get()).hasValue();
        allAccepted &= convertPyObject<bool>(aFloat.get(), true).hasValue();
    });
    EXPECT_TRUE(allAccepted);
    EXPECT_EQ(allocations, 0);
}

TEST(ConversionCost, TheCounterSeesMessagesBeingBuilt) {
    // The counter itself works: a refusal composes its text.
    PyRef aFloat = eval("2.5");
    ASSERT_TRUE(aFloat);
    EXPECT_GT(allocationsOf([&] { (void)convertPyObject<int8_t>(aFloat.get()); }), 0);
}

}  // namespace
}  // namespace vexlar::test
