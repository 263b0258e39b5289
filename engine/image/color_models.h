// The ten colour-model converters between RGB and HLS, HSV, YUV, YCbCr and YPbPr, one table for
// COLOR_CONVERT, and the HSV and HLS forms into bytes that TVLCT and the predefined tables use.
#pragma once

#include <cstdint>

namespace tl {

// One pixel: three input components as doubles (bytes as 0 to 255, reals as given), three
// outputs as doubles before they are stored: a FLOAT output is rounded to single precision, a
// BYTE output truncated to a 32-bit integer and stored as its low 8 bits.
using color_converter = void (*)(const double in[3], double out[3]);

struct s_color_conversion {
    const char* keyword;  // upper case, as the routine's keyword
    color_converter convert;
    int32_t input_type;   // BYTE or FLOAT
    int32_t output_type;  // BYTE or FLOAT
};

// In the order of COLOR_CONVERT's sorted keyword list, less INTERLEAVE.
inline constexpr int32_t color_conversion_count = 10;
extern const s_color_conversion color_conversions[color_conversion_count];

// The BYTE store of a converter's output: truncation toward zero, then the low 8 bits.
uint8_t color_byte(double x);

// Hue in degrees clamped to [0, 359.999], the others to [0, 1].
void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue);
void hls_to_rgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue);

}  // namespace tl
