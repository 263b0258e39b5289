/*
 * Checks the conversion of HSV and HLS colors to RGB bytes against a table of known results, and
 * the layout and distinctness of the predefined color tables.
 */
#include "image/color_models.h"
#include "graphics/predefined_tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tl::test {
namespace {

struct s_model_case {
    bool hls;
    double a, b, c;
    uint8_t red, green, blue;
};

// HSV: (hue, saturation, value); HLS: (hue, lightness, saturation).
constexpr s_model_case model_cases[] = {
    {false, 0, 1, 1, 255, 0, 0},      {false, 120, 1, 1, 0, 255, 0},     {false, 240, 1, 1, 0, 0, 255},
    {false, 360, 1, 1, 255, 0, 0},    {false, 30, 0, 0.5, 128, 128, 128}, {false, 60, 2, -1, 0, 0, 0},
    {false, 300, 0.5, 1, 255, 128, 255},
    {true, 120, 0.5, 1, 0, 255, 0},   {true, 0, 0.5, 1, 255, 0, 0},       {true, 240, 0.25, 1, 0, 0, 128},
    {true, 200, 1, 1, 255, 255, 255}, {true, 60, 0.75, 0.5, 223, 223, 159},
};

// Results are rounded to the nearest byte. HLS (60, 0.75, 0.5) has a chroma of 0.25, so its
// channels run from 0.625 to 0.875, which gives 159 and 223. Hue 360 equals hue 0.
TEST(ColorModels, ConversionTable) {
    for (const s_model_case& c : model_cases) {
        uint8_t r, g, b;
        if (c.hls)
            hls_to_rgb(c.a, c.b, c.c, r, g, b);
        else
            hsv_to_rgb(c.a, c.b, c.c, r, g, b);
        // The casts make a failure print numbers, as a uint8_t would be streamed as a character.
        EXPECT_EQ(int(r), c.red) << c.hls << " " << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(int(g), c.green) << c.hls << " " << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(int(b), c.blue) << c.hls << " " << c.a << " " << c.b << " " << c.c;
    }
}

TEST(PredefinedTables, TableZeroIsTheGreyRampAndTheOthersDiffer) {
    // Three planes of 256 bytes, one after the other, not interleaved triples.
    uint8_t grey[768], other[768];
    predefined_table_bytes(0, grey);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(grey[i], i);
        ASSERT_EQ(grey[256 + i], i);
        ASSERT_EQ(grey[512 + i], i);
    }
    for (int n = 1; n < predefined_table_count; ++n) {
        predefined_table_bytes(n, other);
        EXPECT_NE(std::memcmp(grey, other, 768), 0) << n;
    }
    EXPECT_STREQ(predefined_table_name(40), "Rainbow + black");
}

}  // namespace
}  // namespace tl::test
