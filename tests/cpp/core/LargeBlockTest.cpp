// Large blocks: the advice for transparent huge pages covers the whole pages
// inside a block of kLargeBlockBytes and more and nothing else; the element
// copy of a large array and the stand-in runtime's own large blocks get it.
#include <Python.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "core/MDArrayWrapper.hpp"
#include "data/Array.hpp"
#include "runtime/TestControls.h"
#include "tests/cpp/support/MemoryMapSupport.hpp"

namespace vexlar::python {
namespace {

using test::advisedForHugePages;
using test::vmFlagsAt;

// A mapping of its own, so that no other advice can be seen in it.
class FreshMapping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveTransparentHugePages()) GTEST_SKIP() << "no transparent huge pages";
        m_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        m_bytes = 2 * kLargeBlockBytes + 4 * m_page;
        void* p = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        m_base = static_cast<char*>(p);
        ASSERT_FALSE(advisedForHugePages(m_base)) << vmFlagsAt(m_base);
    }
    void TearDown() override {
        if (m_base != nullptr) munmap(m_base, m_bytes);
    }

    char* m_base = nullptr;
    std::size_t m_bytes = 0;
    std::size_t m_page = 0;
};

TEST_F(FreshMapping, BlocksBelowTheThresholdAreLeftAsTheyAre) {
    char* block = m_base + m_page + 16;
    adviseLargeBlock(block, kLargeBlockBytes - 1);
    for (std::size_t offset = 0; offset < kLargeBlockBytes; offset += m_page)
        EXPECT_FALSE(advisedForHugePages(block + offset)) << offset << ": " << vmFlagsAt(block + offset);
}

TEST_F(FreshMapping, LargeBlocksAreAdvisedOnTheWholePagesInsideThem) {
    // A block that starts and ends inside a page, as malloc's blocks do.
    char* block = m_base + m_page + 16;
    const std::size_t bytes = kLargeBlockBytes + 100;
    adviseLargeBlock(block, bytes);
    // The pages the block shares with memory before and after it keep their
    // state; every page wholly inside it is advised.
    EXPECT_FALSE(advisedForHugePages(block)) << vmFlagsAt(block);
    EXPECT_FALSE(advisedForHugePages(block + bytes - 1)) << vmFlagsAt(block + bytes - 1);
    EXPECT_TRUE(advisedForHugePages(block + m_page)) << vmFlagsAt(block + m_page);
    EXPECT_TRUE(advisedForHugePages(block + bytes / 2)) << vmFlagsAt(block + bytes / 2);
    EXPECT_TRUE(advisedForHugePages(block + bytes - 1 - m_page)) << vmFlagsAt(block + bytes - 1 - m_page);
    // Advice only: the memory is used as before.
    block[0] = 1;
    block[bytes - 1] = 2;
    EXPECT_EQ(block[0] + block[bytes - 1], 3);
}

TEST(LargeBlocks, ElementCopiesAndRuntimeBlocksOfLargeArraysAreAdvised) {
    if (!test::haveTransparentHugePages()) GTEST_SKIP() << "no transparent huge pages";
    std::vector<std::size_t> dims{kLargeBlockBytes / sizeof(double) + 1, 1};
    data::Array array(static_cast<data::impl::ArrayImpl*>(vxrt_make_array(3, dims.data(), dims.size())));
    const char* block = static_cast<const char*>(vxrt_array_data(array.getImpl()));
    EXPECT_TRUE(advisedForHugePages(block + kLargeBlockBytes / 2)) << vmFlagsAt(block + kLargeBlockBytes / 2);
    MDArrayWrapper w(std::move(array), 'F');
    EXPECT_TRUE(advisedForHugePages(w.m_buf + kLargeBlockBytes / 2)) << vmFlagsAt(w.m_buf + kLargeBlockBytes / 2);
    ElementCopy copy(static_cast<int64_t>(kLargeBlockBytes));
    EXPECT_TRUE(advisedForHugePages(copy.data() + kLargeBlockBytes / 2));
}

}  // namespace
}  // namespace vexlar::python
