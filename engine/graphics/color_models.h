// Colour-model conversions into RGB bytes (TVLCT's HSV and HLS and the predefined tables).
#pragma once

#include <cstdint>

namespace tl {

// Hue in degrees clamped to [0, 359.999], the others to [0, 1]; bytes are trunc(x * 255 + 0.5).
void hsv_to_rgb(double hue, double saturation, double value, uint8_t& red, uint8_t& green, uint8_t& blue);
void hls_to_rgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue);

}  // namespace tl
