// The converter table of COLOR_CONVERT: each entry's keyword, types and arithmetic at the places
// where clamping, wrapping and not-a-number values decide the result.
#include "image/color_models.h"

#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tl::test {
namespace {

const s_color_conversion& conversion(const char* keyword) {
    for (const s_color_conversion& c : color_conversions)
        if (std::strcmp(c.keyword, keyword) == 0) return c;
    ADD_FAILURE() << keyword;
    return color_conversions[0];
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct s_byte_case {
    const char* keyword;
    double in[3];
    int out[3];
};

// Byte outputs: truncation toward zero, then the low 8 bits.
TEST(ColorConversions, ByteOutputsTruncateAndWrap) {
    const s_byte_case cases[] = {
        {"HSV_RGB", {400, 2, 0.5}, {128, 0, 0}},    // read as (359.999, 1, 0.5): sector 5
        {"HSV_RGB", {120, nan, 0.5}, {128, 128, 128}},  // saturation not a number: grey
        {"HSV_RGB", {nan, 1, 1}, {255, 0, 0}},       // hue not a number: the last sector
        {"HLS_RGB", {60, 0.75, 0.5}, {223, 223, 159}},
        {"YCBCR_RGB", {235, 128, 240}, {178, 164, 255}},  // red 434 wraps
        {"YCBCR_RGB", {10, 128, 128}, {0, 0, 0}},          // Y below 16 counts as 0
        {"YUV_RGB", {0, -0.436, 0}, {0, 44, 31}},          // blue -225 wraps
        {"RGB_YCBCR", {255, 255, 255}, {235, 128, 128}},
        {"YPBPR_RGB", {1, 0.5, 0.5}, {178, 120, 225}},     // red 434, blue 481 wrap
    };
    for (const s_byte_case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const s_color_conversion& k = conversion(c.keyword);
        ASSERT_EQ(k.output_type, BYTE);
        double out[3];
        k.convert(c.in, out);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(int(color_byte(out[i])), c.out[i]) << i;
    }
}

TEST(ColorConversions, GreyHasNoHueAndWhiteNoSaturation) {
    double out[3];
    const double grey[3] = {128, 128, 128}, white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    conversion("RGB_HSV").convert(grey, out);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 0);
    conversion("RGB_HLS").convert(white, out);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 1);
    EXPECT_TRUE(std::isnan(out[2]));
    conversion("RGB_HLS").convert(black, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
}

// The hue is single precision and wraps into [0, 360).
TEST(ColorConversions, HueWrapsInSinglePrecision) {
    double out[3];
    const double orange[3] = {255, 128, 0}, pink[3] = {255, 0, 128};
    conversion("RGB_HSV").convert(orange, out);
    EXPECT_EQ(out[0], double(float((128.0 / 255.0) * 60.0 / 1.0 + 360.0) - 360.0f));
    conversion("RGB_HSV").convert(pink, out);
    EXPECT_EQ(out[0], double(float((0 - 128.0 / 255.0) * 60.0 / 1.0 + 360.0)));
}

}  // namespace
}  // namespace tl::test
