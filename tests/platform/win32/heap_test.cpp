/*
 * Checks the Win32-style heap calls: HeapReAlloc with HEAP_REALLOC_IN_PLACE_ONLY must shrink a
 * block without moving it, keep its leading bytes, report the new size and refuse to grow past the
 * room it has. A parameterised suite runs this for a small block and a large one of 256 × 8448
 * bytes, each cut to a smaller size and to 0, plus a same-size case. Other tests show that a
 * shrunk large block unmaps its tail pages, and that an ordinary reallocation may move a block and
 * zero the grown part.
 */
#include "platform/win32/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct ShrinkCase {
    SIZE_T from;
    SIZE_T to;
};

// Lets gtest print a case in its failure output as, for example, "7424 to 300".
inline void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.from << " to " << c.to; }

class HeapShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(HeapShrinkTest, ShrinksInPlaceKeepingTheBytes) {
    const ShrinkCase c = GetParam();
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<unsigned char*>(HeapAlloc(heap, 0, c.from));
    ASSERT_NE(p, nullptr);
    // Each byte holds i*7 truncated to a byte, so every kept byte can be checked after the shrink.
    for (SIZE_T i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, c.to), p);
    EXPECT_EQ(HeapSize(heap, 0, p), c.to);
    for (SIZE_T i = 0; i < c.to; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7));
#if defined(__SANITIZE_ADDRESS__)
    // Bytes past the new end of a malloc block are poisoned (a mapped block unmaps them).
    if (c.to < c.from && c.from < 65536) {
        EXPECT_TRUE(__asan_address_is_poisoned(p + c.to));
    }
#endif
    // Growing back within the room the block still has works in place; beyond it, not.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, c.from * 4 + 4096), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), c.to);
    EXPECT_TRUE(HeapFree(heap, 0, p));
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeapShrinkTest,
                         ::testing::Values(ShrinkCase{7424, 300}, ShrinkCase{7424, 0},
                                           ShrinkCase{256 * 8448, 1000}, ShrinkCase{256 * 8448, 0},
                                           ShrinkCase{100, 100}));

TEST(HeapTest, LargeBlockGivesItsTailPagesBack) {
    HANDLE heap = GetProcessHeap();
    // Page size comes from the system, not a constant, because the tail address below is rounded
    // to it.
    const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 256 * 8448));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[256 * 8448 - 1], 0);
    ASSERT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
    // mincore fails with ENOMEM for a range that is no longer mapped.
    char* tail =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + 16 * page) & ~(page - 1));
    unsigned char vec[4];
    EXPECT_EQ(::mincore(tail, page, vec), -1);
    EXPECT_EQ(errno, ENOMEM);
    HeapFree(heap, 0, p);
}

TEST(HeapTest, ReAllocWithoutInPlaceMovesWhenItMust) {
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<char*>(HeapAlloc(heap, 0, 16));
    std::memcpy(p, "fifteen chars..", 16);
    // Without the in-place flag a grow may move the block; HEAP_ZERO_MEMORY zeroes everything past
    // the old 16 bytes, checked at the last byte, 99999.
    auto* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 100000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "fifteen chars..");
    EXPECT_EQ(q[99999], 0);
    EXPECT_TRUE(HeapFree(heap, 0, q));
    // Freeing null succeeds, while allocating from a null heap returns null.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 10), nullptr);
}

}  // namespace
