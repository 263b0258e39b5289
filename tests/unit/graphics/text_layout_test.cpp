#include "graphics/text_layout.h"

#include "core/error.h"
#include "graphics/device.h"
#include "graphics/font.h"
#include "session/session.h"
#include "graphics/null_device_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Records the strokes; their bounding box shows where the text went.
class c_stroke_device final : public c_line_recorder {
public:
    c_stroke_device() {
        kind = DEVICE_Z;
        x_size = 1000;
        y_size = 1000;
    }
    // x min, y min, x max, y max of the strokes from index `from` on.
    std::array<double, 4> box(size_t from = 0) const {
        std::array<double, 4> b = {1e9, 1e9, -1e9, -1e9};
        for (size_t i = from; i < lines.size(); ++i) {
            const auto& l = lines[i];
            b[0] = std::min({b[0], l[0], l[2]});
            b[1] = std::min({b[1], l[1], l[3]});
            b[2] = std::max({b[2], l[0], l[2]});
            b[3] = std::max({b[3], l[1], l[3]});
        }
        return b;
    }
};

class TextLayout : public ::testing::Test {
protected:
    c_session session;
    c_stroke_device d;
    void SetUp() override {
        free_font_list();
        std::string root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
        session.install_dir.assign_cstr(root.c_str());
        d.font_selector = -1;
    }
    void TearDown() override { free_font_list(); }
    // Draws at (500, 500), character height 100, left-aligned on the baseline.
    std::array<double, 4> drawn(const char* text, int32_t alignment = 10) {
        d.lines.clear();
        draw_text_commands(d, 3, 0, text, 500, 500, 0, 0, 0, 100, alignment, 0, nullptr);
        return d.box();
    }
};

TEST_F(TextLayout, SuperscriptIsSmallerAndRaisedAndNormalComesBack) {
    auto h = drawn("H");
    auto all = drawn("H!U2!NH");
    // The second H sits on the baseline again.
    EXPECT_NEAR(all[1], h[1], 1e-9);  // nothing below the baseline of H
    EXPECT_GT(all[3], h[3]);           // the raised 2 reaches above the H
    auto plain = drawn("H2H");
    EXPECT_LT(all[2] - all[0], plain[2] - plain[0]);  // the small 2 is narrower
}

TEST_F(TextLayout, SavedPositionNewLinesAndCentring) {
    auto x = drawn("x");
    auto xy = drawn("!Sx!Ry");
    auto y = drawn("y");
    EXPECT_NEAR(xy[0], std::min(x[0], y[0]), 1e-9);  // y starts where x started
    EXPECT_LT(xy[2], x[2] + (y[2] - y[0]) + 1e-9);

    auto a = drawn("A");
    auto two_lines = drawn("A!CB");
    EXPECT_LT(two_lines[1], a[1] - 50);  // the second line is lower
    // Centred: both lines are centred on the reference x.
    auto centred = drawn("A!CB", 11);
    EXPECT_NEAR((centred[0] + centred[2]) / 2, 500, 10);

    EXPECT_THROW(drawn("!R"), c_error);
    EXPECT_TRUE(d.lines.empty());  // nothing drawn before the error
    auto bang = drawn("a!!qb");
    auto literal = drawn("a!qb");  // "!q" is no command: the "!" stays
    EXPECT_NEAR(bang[2] - bang[0], literal[2] - literal[0], 1e-9);
}

TEST_F(TextLayout, MeasuringOnlyAndAlignmentOutsideTheTable) {
    double w = -1;
    d.lines.clear();
    draw_text_commands(d, 3, 0, "Text", 500, 500, 0, 0, 0, -100, 10, 0, &w);
    EXPECT_TRUE(d.lines.empty());
    EXPECT_GT(w, 0);
    auto left = drawn("Text", 10);
    auto odd = drawn("Text", 13);  // no offset at all: as left on the baseline
    EXPECT_NEAR(odd[0], left[0], 1e-9);
    EXPECT_NEAR(odd[1], left[1], 1e-9);
}

}  // namespace
}  // namespace tl::test
