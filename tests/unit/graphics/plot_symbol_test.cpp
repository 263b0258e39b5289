#include "graphics/plot_symbol.h"

#include "graphics/device.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tl::test {
namespace {

// Character height 10, factor 1; records lines, fills and attribute changes.
class c_symbol_device final : public c_line_recorder {
public:
    std::vector<int64_t> fills;
    std::vector<int32_t> fill_colors;  // the fill colour at each fill
    c_symbol_device() {
        char_height = 10;
        line_color = 7;
        fill_color = 9;
        thickness = 2;
    }
    void fill_polygon(int64_t n, const double*, const double*, const double*) override {
        fills.push_back(n);
        fill_colors.push_back(fill_color);
    }
    void set_color(int32_t line, int32_t fill) override {
        if (line != -1) line_color = line;
        if (fill != -1) fill_color = fill;
    }
    void set_thickness(double t) override { thickness = t; }
};

TEST(PlotSymbols, BuiltInShapesAroundThePoint) {
    c_symbol_device d;
    draw_plot_symbol(d, 100, 100, 0, 1, 4);
    const std::vector<std::vector<double>> diamond = {
        {97, 100, 100, 104}, {100, 104, 103, 100}, {103, 100, 100, 96}, {100, 96, 97, 100}};
    ASSERT_EQ(d.lines.size(), diamond.size());
    for (size_t i = 0; i < diamond.size(); ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.lines[i][k], diamond[i][k], 1e-12) << i;
    EXPECT_EQ(d.line_color, 7);
    EXPECT_EQ(d.fill_color, 9);
    EXPECT_EQ(d.thickness, 2);

    d.lines.clear();
    draw_plot_symbol(d, 50, 50, 0, 1, 1);  // plus: two strokes of length 8
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_NEAR(d.lines[0][2] - d.lines[0][0], 8, 1e-12);
    EXPECT_NEAR(d.lines[1][3] - d.lines[1][1], 8, 1e-12);

    d.lines.clear();
    draw_plot_symbol(d, 50, 50, 0, 2, 7);  // X at size 2: strokes of 16 in x
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_NEAR(d.lines[0][2] - d.lines[0][0], 16, 1e-12);

    draw_plot_symbol(d, 50, 50, 0, 1, 3);  // dot: one filled square in the line colour
    EXPECT_EQ(d.fills, std::vector<int64_t>{5});
    EXPECT_EQ(d.fill_colors, std::vector<int32_t>{7});
    EXPECT_EQ(d.fill_color, 9);

    d.lines.clear();
    draw_plot_symbol(d, 50, 50, 0, 1, 9);
    draw_plot_symbol(d, 50, 50, 0, 1, 0);
    EXPECT_TRUE(d.lines.empty());
}

TEST(PlotSymbols, UserSymbolOpenOrClosedWithOwnColourAndThickness) {
    c_symbol_device d;
    plot_symbol_table[7] = s_plot_symbol{};
    draw_plot_symbol(d, 0, 0, 0, 1, 8);  // none defined yet
    EXPECT_TRUE(d.lines.empty());

    const double x[] = {-1, 1, 1, -1, -1}, y[] = {-1, -1, 1, 1, -1};
    plot_symbol_define(8, x, y, 4, -1, 0, 5.0);  // without the closing vertex
    d.thickness = 0;
    draw_plot_symbol(d, 0, 0, 0, 1, 8);
    ASSERT_EQ(d.lines.size(), 3u);  // open on the left side
    EXPECT_NEAR(d.lines[0][2] - d.lines[0][0], 6, 1e-12);  // 0.3 x 10 per unit
    EXPECT_EQ(d.thickness, 0);  // restored

    plot_symbol_define(8, x, y, 5, 255, 1, 1.0);
    draw_plot_symbol(d, 0, 0, 0, 1, 8);
    EXPECT_EQ(d.fills, std::vector<int64_t>{5});
    EXPECT_EQ(d.line_color, 7);

    // Filled without a colour of its own: the plot's line colour, not the fill colour left
    // by an earlier fill, which comes back afterwards.
    plot_symbol_define(8, x, y, 5, -1, 1, 1.0);
    draw_plot_symbol(d, 0, 0, 0, 1, 8);
    EXPECT_EQ(d.fill_colors, (std::vector<int32_t>{255, 7}));
    EXPECT_EQ(d.fill_color, 9);
    EXPECT_EQ(d.line_color, 7);
    plot_symbol_table[7] = s_plot_symbol{};
}

}  // namespace
}  // namespace tl::test
