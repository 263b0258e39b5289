/*
 * Feeds line segments to a c_path_buffer and checks which polylines it hands to the draw callback.
 * Segments that join up collect into one polyline, which is drawn when a gap or the point limit
 * ends it, or on flush.
 */
#include "graphics/path_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl::test {
namespace {

struct s_recorder {
    std::vector<std::vector<double>> lines;
    c_path_buffer::draw_fn fn() {
        // n counts points, so 2 * n doubles are copied. The callback holds a pointer to this
        // recorder, which must outlive it.
        return [this](const double* xy, int32_t n) { lines.emplace_back(xy, xy + 2 * n); };
    }
};

TEST(PathBuffer, ConnectedSegmentsBecomePolylinesOfAtMostAThousandPoints) {
    c_path_buffer buffer;
    s_recorder r;
    // No segment here starts at (-1, -1), so the first one cannot pass for a continuation.
    double last[2] = {-1, -1};
    for (int i = 0; i + 1 < 2500; ++i) buffer.add_segment(i, 2 * i, i + 1, 2 * (i + 1), last, r.fn());
    buffer.flush(r.fn());
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].size(), 2000u);
    EXPECT_EQ(r.lines[1].size(), 2000u);
    // The 2500 points split into 0..999, 999..1998 and 1998..2499; the last piece has 502 points,
    // or 1004 numbers.
    EXPECT_EQ(r.lines[2].size(), 1004u);
    // Each polyline starts where the one before ended.
    EXPECT_EQ(r.lines[1][0], r.lines[0][1998]);
    EXPECT_EQ(r.lines[2][0], r.lines[1][1998]);
    EXPECT_EQ(r.lines[2][1002], 2499);
}

TEST(PathBuffer, AWholeCurveIsOnePolylineHoweverLong) {
    c_path_buffer buffer;
    s_recorder r;
    double last[2] = {-1, -1};
    for (int i = 0; i + 1 < 2500; ++i) buffer.add_segment(i, 2 * i, i + 1, 2 * (i + 1), last, r.fn(), true);
    buffer.add_segment(7, 7, 8, 8, last, r.fn(), true);  // a gap still breaks it
    buffer.flush(r.fn());
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].size(), 5000u);
    EXPECT_EQ(r.lines[0][4998], 2499);
    EXPECT_EQ(r.lines[1], (std::vector<double>{7, 7, 8, 8}));
}

TEST(PathBuffer, AGapStartsANewPolylineAndClearDrawsNothing) {
    c_path_buffer buffer;
    s_recorder r;
    double last[2] = {-1, -1};
    buffer.add_segment(0, 0, 1, 1, last, r.fn());
    buffer.add_segment(1, 1, 2, 0, last, r.fn());
    buffer.add_segment(5, 5, 6, 6, last, r.fn());  // does not start at (2, 0)
    // The gap drew the first polyline; (5, 5)-(6, 6) is still pending, and clear drops it.
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], (std::vector<double>{0, 0, 1, 1, 2, 0}));
    buffer.clear();
    buffer.flush(r.fn());
    EXPECT_EQ(r.lines.size(), 1u);
}

}  // namespace
}  // namespace tl::test
