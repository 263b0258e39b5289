/*
 * Checks the counters of the counted allocator, its out-of-memory errors and the word-wise copy
 * helpers. The counting tests read the statistics before and after an action and compare the
 * differences, so blocks held elsewhere do not disturb them. Reading the statistics also restarts
 * the peak at the current level, which the peak test relies on.
 */
#include "core/error.h"
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tl {
namespace {

TEST(Memory, CountedBlockAddsSizePlusHeader) {
    s_mem_stats before = mem_stats_read();
    double* p = mem_alloc<double>(10);
    s_mem_stats during = mem_stats_read();
    // Ten doubles take 80 bytes and the header 16, which makes 96; mem_block_size reports the 80
    // without the header.
    EXPECT_EQ(during.current_bytes - before.current_bytes, 96);
    EXPECT_EQ(during.allocations - before.allocations, 1);
    EXPECT_EQ(mem_block_size(p), 80u);
    mem_free(p);
    s_mem_stats after = mem_stats_read();
    EXPECT_EQ(after.current_bytes, before.current_bytes);
    EXPECT_EQ(after.frees - during.frees, 1);
}

TEST(Memory, ZeroSizedBlockCountsHeader) {
    s_mem_stats before = mem_stats_read();
    void* p = mem_alloc<double>(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_stats_read().current_bytes - before.current_bytes, 16);
    mem_free(p);
}

TEST(Memory, PeakIsReportedOnceThenReset) {
    // Read only for its side effect: it restarts the peak, so a high mark left by an earlier test
    // cannot satisfy the check on first.
    mem_stats_read();
    char* big = mem_alloc<char>(1 << 20);
    mem_free(big);
    s_mem_stats first = mem_stats_read();
    EXPECT_GE(first.peak_bytes, first.current_bytes + (1 << 20));
    s_mem_stats second = mem_stats_read();
    EXPECT_EQ(second.peak_bytes, second.current_bytes);
    s_mem_stats third = mem_stats_read();
    EXPECT_EQ(third.peak_bytes, second.peak_bytes);
}

TEST(Memory, FailedAllocationRaisesOomAndCountsNothing) {
    s_mem_stats before = mem_stats_read();
    const size_t huge = size_t(1) << 62;
    try {
        mem_alloc_bytes(huge);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_OOM);
        EXPECT_EQ(e.number, int64_t(huge));
    }
    s_mem_stats after = mem_stats_read();
    EXPECT_EQ(after.current_bytes, before.current_bytes);
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.frees, before.frees);
}

TEST(Memory, ElementCountsThatOverflowRaiseOomWithTheLargestCount) {
    const s_mem_stats before = mem_stats_read();
    struct s_case {
        size_t count;
        int64_t number;
    };
    // Each element counts two bytes. 2^61 of them make 2^62, which int64_t holds, so the error
    // carries the exact size; 2^62 + 1 make 2^63 + 2, past INT64_MAX, so the number stays at that
    // limit.
    const s_case cases[] = {
        {size_t(1) << 61, int64_t(1) << 62}, {(size_t(1) << 62) + 1, INT64_MAX}, {SIZE_MAX, INT64_MAX}};
    for (const s_case& c : cases) {
        try {
            mem_alloc<int16_t>(c.count, 2);
            ADD_FAILURE() << c.count;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_OOM) << c.count;
            EXPECT_EQ(e.number, c.number) << c.count;
        }
    }
    EXPECT_EQ(mem_stats_read().allocations, before.allocations);
}

TEST(Memory, CopyHelpersCopyWholeWords) {
    std::vector<unsigned char> src(2048), dst(2048);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 7);
    for (size_t n : {0u, 3u, 250u, 251u, 1000u, 2046u}) {
        std::fill(dst.begin(), dst.end(), 0);
        copy_bytes_tuned(dst.data(), src.data(), n);
        EXPECT_EQ(std::memcmp(dst.data(), src.data(), n), 0) << n;
        std::fill(dst.begin(), dst.end(), 0);
        copy_bytes_by2(dst.data(), src.data(), n | 1);
        EXPECT_EQ(std::memcmp(dst.data(), src.data(), n | 1), 0) << n;
    }
    std::fill(dst.begin(), dst.end(), 0);
    // Twenty bytes hold two whole 8-byte words. The last four bytes are not copied: src[16] is
    // 112, so a 0 in dst[16] shows that the copy stopped at 16.
    EXPECT_EQ(copy_words8(dst.data(), src.data(), 20), 2u);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 16), 0);
    EXPECT_EQ(dst[16], 0);
    std::fill(dst.begin(), dst.end(), 0);
    copy_words4(dst.data(), src.data(), 2000);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), 2000), 0);
}

}  // namespace
}  // namespace tl
