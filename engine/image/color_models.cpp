/*
 * Converts single pixels between RGB and five other colour models, as stateless functions from
 * three doubles to three doubles. Converters from RGB first scale the components from 0 to 255
 * down to 0 to 1, and those towards RGB clamp their input before calculating. Every converter
 * whose output is stored as bytes adds 0.5, so that the truncation in color_byte rounds positive
 * values to the nearest integer. The table pairs each converter with its storage types, while
 * hsv_to_rgb and hls_to_rgb reach two of them directly through model_bytes.
 */
#include "image/color_models.h"

#include "convert/float_to_int.h"
#include "core/type_table.h"

#include <algorithm>

namespace tl {

namespace {

// A NaN stays a NaN.
double clamp_double(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Fractions of a full turn of hue: 120, 60 and 240 degrees.
constexpr double third = 0.3333333333333333;
constexpr double sixth = 0.16666666666666666;
constexpr double two_thirds = 0.6666666666666666;

// The hue of an RGB pixel from its largest component, in single precision.
double rgb_hue(double r, double g, double b, double max, double delta) {
    float h;
    // The added 360 keeps hues just below red positive: (255, 0, 51) gives -0.2 * 60 + 360 = 348.
    // On the other side of red, (255, 51, 0) gives 372, which the wrap below brings to 12.
    if (r >= max) h = float((g - b) * 60.0 / delta + 360.0);
    else if (g >= max) h = float((b - r) * 60.0 / delta + 120.0);
    else h = float((r - g) * 60.0 / delta + 240.0);
    if (h < 0.0f) h += 360.0f;
    else if (h >= 360.0f) h -= 360.0f;
    return h;
}

void rgb_to_hsv(const double in[3], double out[3]) {
    const double max = std::max({in[0], in[1], in[2]});
    // Black has no hue or saturation, and going on would divide by a zero maximum.
    if (max == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const double v = max / 255.0;
    const double delta = v - std::min({in[0], in[1], in[2]}) / 255.0;
    // The components are divided by 255 exactly as the maximum was, so the largest one still
    // equals v and rgb_hue finds it by comparison.
    out[0] = rgb_hue(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, v, delta);
    out[1] = delta / v;
    out[2] = v;
}

void rgb_to_hls(const double in[3], double out[3]) {
    const double max = std::max({in[0], in[1], in[2]});
    if (max == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const double mx = max / 255.0, mn = std::min({in[0], in[1], in[2]}) / 255.0, delta = mx - mn;
    out[0] = rgb_hue(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, mx, delta);
    const float l = float(0.5 * (mn + mx));
    out[1] = l;
    // The divisor is the widest spread possible at this lightness. For (255, 51, 51) the extremes
    // are 1 and 0.2, lightness is 0.6 and saturation is 0.8 / (2 - 1.2) = 1.
    out[2] = l <= 0.5f ? delta / (mn + mx) : delta / (2.0 - (mn + mx));
}

// Y runs from 0 to 1, U to about 0.436 and V to about 0.615 either side of zero, the same limits
// yuv_to_rgb clamps to.
void rgb_to_yuv(const double in[3], double out[3]) {
    const double r = in[0] / 255.0, g = in[1] / 255.0, b = in[2] / 255.0;
    out[0] = 0.299 * r + 0.587 * g + 0.114 * b;
    out[1] = -0.14713 * r - 0.28886 * g + 0.436 * b;
    out[2] = 0.615 * r - 0.51499 * g - 0.10001 * b;
}

void rgb_to_ypbpr(const double in[3], double out[3]) {
    const double r = in[0] / 255.0, g = in[1] / 255.0, b = in[2] / 255.0;
    out[0] = 0.299 * r + 0.587 * g + 0.114 * b;
    out[1] = -0.168736 * r - 0.331264 * g + 0.5 * b;
    out[2] = 0.5 * r - 0.418688 * g - 0.081312 * b;
}

// The results are byte codes: black gives Y 16.5, stored as 16, and white 235.5, stored as 235.
// Greys have both chroma values at 128.
void rgb_to_ycbcr(const double in[3], double out[3]) {
    const double r = in[0] / 255.0, g = in[1] / 255.0, b = in[2] / 255.0;
    out[0] = 65.481 * r + 128.553 * g + 24.966 * b + 16 + 0.5;
    out[1] = -37.797 * r - 74.203 * g + 112 * b + 128 + 0.5;
    out[2] = 112 * r - 93.786 * g - 18.214 * b + 128 + 0.5;
}

void hsv_model(const double in[3], double out[3]) {
    const double h = clamp_double(in[0], 0.0, 359.999);
    const double s = clamp_double(in[1], 0.0, 1.0);
    const double v = clamp_double(in[2], 0.0, 1.0);
    // Written as a negation so that a saturation that is not a number also takes the grey path.
    if (!(s > 0)) {
        out[0] = out[1] = out[2] = v * 255 + 0.5;
        return;
    }
    const double sector = h / 60.0;
    const int32_t i = trunc32(sector);
    const double f = sector - i;
    // The value itself, the floor, and the falling and rising edges within the sector. Hue 90 at
    // full saturation and value gives sector 1 and f = 0.5, so pick[1] selects 0.5, 1 and 0,
    // stored as 128, 255 and 0.
    const double c[4] = {v, (1 - s) * v, (1 - s * f) * v, (1 - (1 - f) * s) * v};
    // Candidates for R, G and B by sector; a hue that is not a number falls to the last.
    static constexpr int8_t pick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
    const int8_t* p = pick[i >= 0 && i < 5 ? i : 5];
    for (int k = 0; k < 3; ++k) out[k] = c[p[k]] * 255 + 0.5;
}

// One channel's level at position t of the turn: it climbs from m1 to m2 over the first sixth,
// stays until a half, falls back by two thirds and then rests at m1.
double hls_channel(double m1, double m2, double t) {
    // The callers shift a hue below 1 by a third at most, so a single step brings t back into
    // range.
    if (t < 0.0) t += 1.0;
    if (t > 1.0) t -= 1.0;
    if (t < sixth) return m1 + (m2 - m1) * 6 * t;
    if (t < 0.5) return m2;
    if (t < two_thirds) return m1 + (m2 - m1) * 6 * (two_thirds - t);
    return m1;
}

void hls_model(const double in[3], double out[3]) {
    const double h = clamp_double(in[0], 0.0, 359.999);
    const double l = clamp_double(in[1], 0.0, 1.0);
    const double s = clamp_double(in[2], 0.0, 1.0);
    // m2 and m1 are the highest and lowest channel levels and average to l. Lightness 0.5 with
    // saturation 1 gives 1 and 0; saturation 0 makes both equal to l, a grey.
    const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    const double e = h / 360.0;
    out[0] = hls_channel(m1, m2, e + third) * 255 + 0.5;
    out[1] = hls_channel(m1, m2, e) * 255 + 0.5;
    out[2] = hls_channel(m1, m2, e - third) * 255 + 0.5;
}

void yuv_to_rgb(const double in[3], double out[3]) {
    const double y = clamp_double(in[0], 0.0, 1.0);
    const double u = clamp_double(in[1], -0.436, 0.436);
    const double v = clamp_double(in[2], -0.615, 0.615);
    out[0] = (y - 1.2e-05 * u + 1.139835 * v) * 255 + 0.5;
    out[1] = (y - 0.394646 * u - 0.580594 * v) * 255 + 0.5;
    out[2] = (2.032112 * u + y - 1.5e-05 * v) * 255 + 0.5;
}

void ypbpr_to_rgb(const double in[3], double out[3]) {
    const double y = clamp_double(in[0], 0.0, 1.0);
    const double pb = clamp_double(in[1], -0.5, 0.5);
    const double pr = clamp_double(in[2], -0.5, 0.5);
    out[0] = (1.402 * pr + y) * 255 + 0.5;
    out[1] = (y - 0.344136 * pb - 0.714136 * pr) * 255 + 0.5;
    out[2] = (1.772 * pb + y) * 255 + 0.5;
}

// Luma codes under 16 count as black and those over 235 as white: (235 - 16) * 1.16439 is about
// 255. Chroma is limited to 16 to 240 and centred on 128.
void ycbcr_to_rgb(const double in[3], double out[3]) {
    const double y = std::min(in[0], 235.0);
    const double yy = y < 16 ? 0 : (y - 16) * 1.16439;
    const double cb = clamp_double(in[1], 16, 240) - 128;
    const double cr = clamp_double(in[2], 16, 240) - 128;
    out[0] = 1.596027 * cr + yy + 0.5;
    out[1] = yy - 0.3917625 * cb - 0.812968 * cr + 0.5;
    out[2] = 2.01723 * cb + yy + 0.5;
}

}  // namespace

// sp_color_convert derives the row from the keyword's slot, so reordering rows changes which
// converter a keyword runs. The types also select the pixel loop that reads and stores the data.
const s_color_conversion color_conversions[color_conversion_count] = {
    {"HLS_RGB", hls_model, FLOAT, BYTE},      {"HSV_RGB", hsv_model, FLOAT, BYTE},
    {"RGB_HLS", rgb_to_hls, BYTE, FLOAT},     {"RGB_HSV", rgb_to_hsv, BYTE, FLOAT},
    {"RGB_YCBCR", rgb_to_ycbcr, BYTE, BYTE},  {"RGB_YPBPR", rgb_to_ypbpr, BYTE, FLOAT},
    {"RGB_YUV", rgb_to_yuv, BYTE, FLOAT},     {"YCBCR_RGB", ycbcr_to_rgb, BYTE, BYTE},
    {"YPBPR_RGB", ypbpr_to_rgb, FLOAT, BYTE}, {"YUV_RGB", yuv_to_rgb, FLOAT, BYTE},
};

// Values outside the byte range wrap and do not saturate: 300.7 truncates to 300 and is stored as
// 44.
uint8_t color_byte(double x) { return uint8_t(uint32_t(trunc32(x)) & 0xffu); }

namespace {

// Uses the same store as COLOR_CONVERT's byte outputs, so equal inputs give equal colours by
// either route.
void model_bytes(color_converter model, double a, double b, double c, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const double in[3] = {a, b, c};
    double out[3];
    model(in, out);
    red = color_byte(out[0]);
    green = color_byte(out[1]);
    blue = color_byte(out[2]);
}

}  // namespace

void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue) {
    model_bytes(hsv_model, hue, saturation, value, red, green, blue);
}

void hls_to_rgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue) {
    model_bytes(hls_model, hue, lightness, saturation, red, green, blue);
}

}  // namespace tl
