// Large counted blocks: mapped areas, the cache of freed ones and its bounds, the retry before an
// out-of-memory report.
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace tl {
namespace {

constexpr size_t mib = size_t(1) << 20;
// What a block of n bytes maps: the data after a 64-byte head, in whole 4 KiB pages.
constexpr int64_t mapped(size_t n) { return int64_t((n + 64 + 4095) / 4096 * 4096); }

class LargeBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mem_large_cache_enabled()) GTEST_SKIP() << "large blocks come from the C library here";
        mem_large_cache_set_limits(4, int64_t(64 * mib));
    }
    void TearDown() override {
        mem_fail_next_mappings(0);
        mem_large_cache_set_limits(4, -1);
    }
};

TEST_F(LargeBlocks, AreHugePageAlignedAndAlignTheirData) {
    char* p = mem_alloc<char>(5 * mib);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p - 64) % (2 * mib), 0u);
    EXPECT_EQ(mem_block_size(p), 5 * mib);
    std::memset(p, 1, 5 * mib);
    mem_free(p);
}

TEST_F(LargeBlocks, AFreedBlockServesTheNextAllocationOfACloseSize) {
    const s_mem_stats before = mem_stats_read();
    char* p = mem_alloc<char>(8 * mib);
    std::memset(p, 7, 8 * mib);
    mem_free(p);
    // Kept, yet counted as freed.
    const s_mem_stats freed = mem_stats_read();
    EXPECT_EQ(freed.current_bytes, before.current_bytes);
    EXPECT_EQ(freed.frees - before.frees, 1);
    s_mem_cache_stats c = mem_large_cache_stats();
    EXPECT_EQ(c.blocks, 1);
    EXPECT_EQ(c.bytes, mapped(8 * mib));
    const int64_t hits = c.hits;

    char* q = mem_alloc<char>(8 * mib - 1000);
    EXPECT_EQ(q, p);
    EXPECT_EQ(mem_block_size(q), 8 * mib - 1000);
    c = mem_large_cache_stats();
    EXPECT_EQ(c.hits, hits + 1);
    EXPECT_EQ(c.blocks, 0);
    const s_mem_stats taken = mem_stats_read();
    EXPECT_EQ(taken.current_bytes - before.current_bytes, int64_t(8 * mib - 1000 + mem_header_size));
    EXPECT_EQ(taken.allocations - freed.allocations, 1);
    mem_free(q);

    // Far smaller, or larger than the kept block: a new mapping.
    char* small = mem_alloc<char>(4 * mib);
    char* large = mem_alloc<char>(12 * mib);
    EXPECT_EQ(mem_large_cache_stats().hits, hits + 1);
    EXPECT_EQ(mem_large_cache_stats().blocks, 1);
    mem_free(small);
    mem_free(large);
    mem_large_cache_flush();
    c = mem_large_cache_stats();
    EXPECT_EQ(c.blocks, 0);
    EXPECT_EQ(c.bytes, 0);
    EXPECT_EQ(mem_stats_read().current_bytes, before.current_bytes);
}

TEST_F(LargeBlocks, ZeroFilledAllocationsTakeFreshPages) {
    char* p = mem_alloc<char>(6 * mib);
    std::memset(p, 0x5a, 6 * mib);
    mem_free(p);
    const int64_t hits = mem_large_cache_stats().hits;
    auto* z = static_cast<unsigned char*>(mem_alloc_zeroed(6 * mib));
    size_t nonzero = 0;
    for (size_t i = 0; i < 6 * mib; i += 4096) nonzero += z[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(mem_large_cache_stats().hits, hits);
    EXPECT_EQ(mem_large_cache_stats().blocks, 1);
    mem_free(z);
    mem_large_cache_flush();
}

TEST_F(LargeBlocks, TheCacheLetsTheOldestGoBeyondItsBounds) {
    char* blocks[6];
    for (char*& b : blocks) b = mem_alloc<char>(4 * mib);
    for (char* b : blocks) mem_free(b);
    s_mem_cache_stats c = mem_large_cache_stats();
    EXPECT_EQ(c.blocks, 4);
    EXPECT_EQ(c.bytes, 4 * mapped(4 * mib));
    // The last four freed are the ones kept.
    for (int i = 5; i >= 2; --i) EXPECT_EQ(mem_alloc<char>(4 * mib), blocks[i]) << i;
    EXPECT_EQ(mem_large_cache_stats().blocks, 0);
    for (int i = 2; i < 6; ++i) mem_free(blocks[i]);

    // By bytes: two blocks of 7 MiB do not fit under 12 MiB; one larger than the bound is never kept.
    mem_large_cache_set_limits(4, int64_t(12 * mib));
    char* a = mem_alloc<char>(7 * mib);
    char* b = mem_alloc<char>(7 * mib);
    char* huge = mem_alloc<char>(13 * mib);
    mem_free(a);
    mem_free(b);
    mem_free(huge);
    c = mem_large_cache_stats();
    EXPECT_EQ(c.blocks, 1);
    EXPECT_EQ(c.bytes, mapped(7 * mib));
    EXPECT_EQ(mem_alloc<char>(7 * mib), b);
    mem_free(b);
    mem_large_cache_flush();
}

TEST_F(LargeBlocks, AFailedMappingLetsTheCacheGoAndTriesOnce) {
    char* kept = mem_alloc<char>(16 * mib);
    mem_free(kept);
    ASSERT_EQ(mem_large_cache_stats().blocks, 1);
    mem_fail_next_mappings(1);
    char* p = mem_alloc<char>(5 * mib);  // no kept block fits, the first mapping fails
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_large_cache_stats().blocks, 0);
    mem_free(p);
    mem_large_cache_flush();

    // Both tries fail: E_OOM, nothing counted.
    const s_mem_stats before = mem_stats_read();
    mem_fail_next_mappings(2);
    try {
        mem_alloc_bytes(5 * mib);
        FAIL() << "no E_OOM";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
        EXPECT_EQ(e.number, int64_t(5 * mib));
    }
    EXPECT_EQ(mem_large_cache_stats().blocks, 0);
    const s_mem_stats after = mem_stats_read();
    EXPECT_EQ(after.current_bytes, before.current_bytes);
    EXPECT_EQ(after.allocations, before.allocations);
    mem_large_cache_flush();
}

}  // namespace
}  // namespace tl
