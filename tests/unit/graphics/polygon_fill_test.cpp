/*
 * Runs polygon_scan_fill over small integer polygons and compares the pixel subscripts it returns,
 * where a subscript is y * sx + x.
 */
#include "graphics/polygon_fill.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl::test {
namespace {

using ints = std::vector<int32_t>;

TEST(PolygonScanFill, TableOfPolygons) {
    struct s_case {
        const char* what;
        ints x, y;
        int32_t sx, sy;
        // True asks for pairs of run length and first subscript, false for single subscripts. The
        // square's 5, 10 means five pixels from x 0 on row 1 of a device 10 wide.
        bool runs;
        ints expected;
    };
    const s_case cases[] = {
        {"square: right column in, top row out", {0, 4, 4, 0}, {0, 0, 4, 4}, 10, 10, true, {5, 0, 5, 10, 5, 20, 5, 30}},
        {"one-pixel-wide strip", {2, 2, 2}, {0, 0, 3}, 5, 5, false, {2, 7, 12}},
        {"triangle, shallow and steep edges", {1, 5, 1}, {1, 3, 5}, 10, 10, true, {1, 11, 3, 21, 5, 31, 3, 41}},
        {"walked from the last vertex", {4, 0, 0, 4}, {4, 4, 0, 0}, 10, 10, true, {5, 0, 5, 10, 5, 20, 5, 30}},
        {"flat polygon has no pixels", {0, 5, 9}, {3, 3, 3}, 10, 10, false, {}},
        {"two spans on a line", {0, 2, 4, 6, 6, 0}, {0, 3, 0, 3, 5, 5}, 8, 8, true,
         {1, 0, 1, 4, 2, 8, 3, 11, 2, 16, 3, 19, 7, 24, 7, 32}},
    };
    for (const s_case& c : cases) {
        SCOPED_TRACE(c.what);
        ints out;
        polygon_scan_fill(c.x.data(), c.y.data(), static_cast<int64_t>(c.x.size()), c.sx, c.sy, c.runs, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PolygonScanFill, SubscriptPastALongIsARangeError) {
    // Row 1 starts at subscript 2147483647, the largest 32-bit value, so its pixel at x 1 no
    // longer fits.
    const ints x = {0, 1, 1}, y = {0, 0, 2};
    ints out;
    try {
        polygon_scan_fill(x.data(), y.data(), 3, 2147483647, 3, false, out);
        FAIL() << "no error";
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RANGE);
    }
}

}  // namespace
}  // namespace tl::test
