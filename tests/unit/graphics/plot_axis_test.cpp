/*
 * Checks axis ranges, tick values and default tick labels, and the layout of several plots on one
 * page. plot_axis_tick_values reads the settings in an s_plot_axis and writes its results back
 * into the same object, so the tests fill in the inputs, call it, and then read crange,
 * tick_values, last_tick and minor. The label and panel functions are checked directly against
 * tables.
 */
#include "graphics/plot_axis.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tl::test {
namespace {

struct s_tick_case {
    const char* what;
    double lo, hi;
    // In the cases below, style 0 may round the range outward (0..7 becomes 0..8), 1 keeps it
    // exact and 2 adds a margin at both ends.
    int32_t log, ticks, style;
    std::vector<double> tick_values;  // given TICKV
    // On a log axis these are exponents while the ticks stay data values: 1..1000 gives 0..3 with
    // ticks 0.1 to 10000.
    double crange0, crange1;
    std::vector<double> ticks_out;  // 0..last tick
    int32_t minor;
};

TEST(PlotAxisTicks, RangesTicksAndMinorCounts) {
    // A requested tick count widens the range by a millionth of its length at each end: 1e-5 for
    // 0..10, 1.5e-5 for -5..10.
    const double e5 = 1e-5;
    // Automatic ticks reach beyond the range on both sides, as -2 and 12 do for 0..10. An equal
    // pair such as 3..3 is opened to 3..4, and given tick values set the range themselves, so 0..2
    // becomes 0..5.
    const s_tick_case cases[] = {
        {"0..10", 0, 10, 0, 0, 0, {}, 0, 10, {-2, 0, 2, 4, 6, 8, 10, 12}, 4},
        {"0..7", 0, 7, 0, 0, 0, {}, 0, 8, {-2, 0, 2, 4, 6, 8, 10}, 4},
        {"0..7 exact", 0, 7, 0, 0, 1, {}, 0, 7, {-2, 0, 2, 4, 6, 8, 10}, 4},
        {"3..3", 3, 3, 0, 0, 0, {}, 3, 4, {2.8, 3, 3.2, 3.4, 3.6, 3.8, 4, 4.2}, 4},
        {"reversed", 10, 0, 0, 0, 0, {}, 10, 0, {-2, 0, 2, 4, 6, 8, 10, 12}, 4},
        {"extended", 0, 10, 0, 0, 2, {}, -0.3, 10.3, {-4, -2, 0, 2, 4, 6, 8, 10, 12, 14}, 4},
        {"log 1..1000", 1, 1000, 1, 0, 0, {}, 0, 3, {0.1, 1, 10, 100, 1000, 10000}, 9},
        {"log 0..1000", 0, 1000, 1, 0, 0, {}, -2, 3, {0.001, 0.01, 0.1, 1, 10, 100, 1000, 10000}, 9},
        {"ticks 4", 0, 10, 0, 4, 0, {}, -e5, 10 + e5, {0, 2.5, 5, 7.5, 10}, 5},
        {"ticks 3", 0, 10, 0, 3, 0, {}, -5 - 1.5e-5, 10 + 1.5e-5, {-5, 0, 5, 10}, 5},
        {"ticks 1", 0, 10, 0, 1, 0, {}, 0, 10, {}, 4},
        {"tickv", 0, 2, 0, 2, 0, {0, 1, 5}, 0, 5, {0, 1, 5}, 7},
        {"5..6", 5, 6, 0, 0, 0, {}, 5, 6, {4.8, 5, 5.2, 5.4, 5.6, 5.8, 6, 6.2}, 4},
    };
    for (const s_tick_case& c : cases) {
        s_plot_axis axis;
        axis.ticks = c.ticks;
        axis.style = c.style;
        // Only the case with given tick values keeps this 7; the others must replace it with a
        // computed count.
        axis.minor = 7;
        for (size_t i = 0; i < c.tick_values.size(); ++i) axis.tick_values[i] = c.tick_values[i];
        double request[2] = {c.lo, c.hi};
        plot_axis_tick_values(axis, c.log, request, nullptr);
        EXPECT_NEAR(axis.crange[0], c.crange0, 1e-12) << c.what;
        EXPECT_NEAR(axis.crange[1], c.crange1, 1e-12) << c.what;
        // last_tick is an index, so the case without ticks expects -1. The assertion also stops
        // the loop below from running over a wrong count.
        ASSERT_EQ(axis.last_tick + 1, static_cast<int32_t>(c.ticks_out.size())) << c.what;
        for (size_t i = 0; i < c.ticks_out.size(); ++i)
            EXPECT_NEAR(axis.tick_values[i], c.ticks_out[i], 1e-9 * std::max(1.0, std::fabs(c.ticks_out[i])))
                << c.what << " tick " << i;
        EXPECT_EQ(axis.minor, c.minor) << c.what;
    }
}

TEST(PlotAxisTicks, LogRangeDataUnitsAndErrors) {
    s_plot_axis axis;
    double request[2] = {1, 1000};
    plot_axis_tick_values(axis, 1, request, nullptr);
    // range holds data units even on a log axis, where crange would hold 0 and 3.
    EXPECT_DOUBLE_EQ(axis.range[0], 1);
    EXPECT_DOUBLE_EQ(axis.range[1], 1000);
    EXPECT_EQ(axis.log, 1);

    // Neither end has a logarithm, so no range can be formed.
    double negative[2] = {-5, -1};
    try {
        plot_axis_tick_values(axis, 1, negative, nullptr);
        FAIL();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_RANGE);
        EXPECT_STREQ(error_message_text(e, nullptr), "range error: Z axis");
    }
    // An explicit range wins over the default one.
    s_plot_axis other;
    double wanted[2] = {0, 100};
    plot_axis_tick_values(other, 0, request, wanted);
    EXPECT_DOUBLE_EQ(other.crange[1], 100);
}

// Labels carry at most three significant digits, so 1234567 becomes 1.23e+06.
TEST(PlotAxisLabels, DefaultTexts) {
    const std::pair<double, const char*> cases[] = {
        {250, "250"}, {0.001, "0.001"}, {1234567, "1.23e+06"}, {-2.5, "-2.5"}, {0.5, "0.5"},
        {1000000, "1e+06"}, {12, "12"}, {0, "0"}, {-0.00001, "-1e-05"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(plot_default_tick_label(v), text) << v;
}

TEST(PlotPanels, RegionsAndCharacterFactor) {
    EXPECT_DOUBLE_EQ(plot_multi_charsize_factor(2, 2), 1.0);
    // Three panels one way shrink characters to about 0.577; two by two leaves them at full size.
    EXPECT_DOUBLE_EQ(plot_multi_charsize_factor(3, 1), 1.0 / std::sqrt(3.0));
    const double no_margins[4] = {0, 0, 0, 0};
    struct {
        // The first element counts the panels still to come: with 2 by 2 panels, 3 selects the
        // second and 1 the last, while 0 starts again at the first. The last element switches to
        // column order.
        int32_t multi[5];
        // Lower left corner, then upper right, as fractions of the page with y pointing up.
        double region[4];
    } cases[] = {
        {{0, 2, 2, 0, 0}, {0, 0.5, 0.5, 1}},    // panel 0: top left
        {{3, 2, 2, 0, 0}, {0.5, 0.5, 1, 1}},    // one plotted: top right
        {{1, 2, 2, 0, 0}, {0.5, 0, 1, 0.5}},    // last: bottom right
        {{3, 2, 2, 0, 1}, {0, 0, 0.5, 0.5}},    // column order: second panel below the first
        {{0, 0, 0, 0, 0}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        double region[4];
        plot_panel_region(c.multi, no_margins, region);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(region[i], c.region[i]) << c.multi[0] << " " << i;
    }
    // The first two margins narrow x to 0.1..0.9; the third lifts the bottom to 0.2, and the
    // fourth leaves the top at 1.
    const double outer[4] = {0.1, 0.1, 0.2, 0};
    double region[4];
    const int32_t single[5] = {0, 1, 1, 0, 0};
    plot_panel_region(single, outer, region);
    EXPECT_DOUBLE_EQ(region[0], 0.1);
    EXPECT_DOUBLE_EQ(region[2], 0.9);
    EXPECT_DOUBLE_EQ(region[1], 0.2);
    EXPECT_DOUBLE_EQ(region[3], 1.0);
}

}  // namespace
}  // namespace tl::test
