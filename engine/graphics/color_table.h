// The colour table all devices share: 256 entries of red, green and blue, the grey ramp until
// something loads another table. Main thread only.
#pragma once

#include <cstdint>

namespace tl {

class c_device;

// Writes the grey ramp the first time it is called in the process.
void color_table_init();
// Entries start .. start + count - 1 into the buffers (E_RANGE outside 0..256).
void color_table_get(c_device* device, int32_t start, int32_t count, uint8_t* red, uint8_t* green, uint8_t* blue);
// The same into the table; the device's line and fill colours become unset.
void color_table_set(c_device* device, int32_t start, int32_t count, const uint8_t* red, const uint8_t* green,
                     const uint8_t* blue);
// Entry i's channels (0 red, 1 green, 2 blue).
uint8_t color_table_entry(int32_t channel, uint8_t index);

// A colour value as red, green and blue: 24-bit RGB (red in the low byte) when decomposed, else
// the table's entry of its low byte.
void color_value_rgb(int32_t decomposed, int32_t color, uint8_t& red, uint8_t& green, uint8_t& blue);

}  // namespace tl
