#include "graphics/segment_chains.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl::test {
namespace {

TEST(SegmentChains, PiecesInAnyOrderAndDirectionJoinIntoLines) {
    // A line 0-1-2-3 given out of order, one piece turned round and one end off by a rounding;
    // and a separate piece 10-11.
    const std::vector<s_device_segment> pieces{
        {1, 0, 0, 2, 0, 0}, {10, 5, 0, 11, 5, 0}, {3, 0, 0, 2, 1e-9, 0}, {0, 0, 0, 1, 0, 0}};
    const auto chains = chain_segments(pieces);
    ASSERT_EQ(chains.size(), 2u);
    ASSERT_EQ(chains[0].size(), 3u);
    const double xs[4] = {0, 1, 2, 3};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(chains[0][k].x0, xs[k]) << k;
        EXPECT_EQ(chains[0][k].x1, xs[k + 1]) << k;
        // Each piece starts exactly where the one before it ends.
        if (k > 0) {
            EXPECT_EQ(chains[0][k].x0, chains[0][k - 1].x1);
            EXPECT_EQ(chains[0][k].y0, chains[0][k - 1].y1);
        }
    }
    ASSERT_EQ(chains[1].size(), 1u);
    EXPECT_EQ(chains[1][0].x0, 10);
}

TEST(SegmentChains, AClosedLoopIsOneChain) {
    const std::vector<s_device_segment> square{
        {0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 0}};
    const auto chains = chain_segments(square);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].size(), 4u);
    EXPECT_TRUE(chain_segments({}).empty());
}

}  // namespace
}  // namespace tl::test
