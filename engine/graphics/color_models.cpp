/*
 * Turns hue, saturation and value or lightness into RGB bytes: inputs are clamped, channels are
 * worked out as fractions from 0 to 1, and a shared step rounds them to bytes.
 */
#include "graphics/color_models.h"

#include <algorithm>

namespace tl {

namespace {

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint8_t channel_byte(double x) { return uint8_t(int32_t(x * 255.0 + 0.5)); }

// t is the hue in turns, moved by at most a third, so one wrap is enough. The channel climbs from
// m1 to m2 in the first sixth, holds to a half, falls until two thirds and then rests at m1.
double hls_channel(double m1, double m2, double t) {
    if (t < 0.0) t += 1.0;
    if (t > 1.0) t -= 1.0;
    if (t < 1.0 / 6.0) return m1 + 6.0 * (m2 - m1) * t;
    if (t < 0.5) return m2;
    if (t < 2.0 / 3.0) return m1 + 6.0 * (m2 - m1) * (2.0 / 3.0 - t);
    return m1;
}

}  // namespace

void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue) {
    hue = clamp(hue, 0.0, 359.999);
    const double s = clamp(saturation, 0.0, 1.0);
    const double v = clamp(value, 0.0, 1.0);
    double r = v, g = v, b = v;
    if (s != 0.0) {
        // Hue 90 with s and v at 1 gives sector 1 and f 0.5, so q is 0.5 and the bytes are 128,
        // 255, 0.
        const double h = hue / 60.0;
        const int i = int(h);
        const double f = h - i;
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    red = channel_byte(r);
    green = channel_byte(g);
    blue = channel_byte(b);
}

void hls_to_rgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue) {
    hue = clamp(hue, 0.0, 359.999);
    const double l = clamp(lightness, 0.0, 1.0);
    const double s = clamp(saturation, 0.0, 1.0);
    const double m2 = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    const double h = hue / 360.0;
    red = channel_byte(hls_channel(m1, m2, h + 1.0 / 3.0));
    green = channel_byte(hls_channel(m1, m2, h));
    blue = channel_byte(hls_channel(m1, m2, h - 1.0 / 3.0));
}

}  // namespace tl
