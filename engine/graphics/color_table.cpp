/*
 * Holds one process-wide table behind get, set and lookup functions. Each of them first makes sure
 * the grey ramp is there, so callers need no set-up step.
 */
#include "graphics/color_table.h"

#include "core/error.h"
#include "graphics/device.h"

#include <cstring>

namespace tl {

namespace {

uint8_t table[3][256];
bool ramp_written = false;

void check_range(int32_t start, int32_t count) {
    // Widened to 64 bits so that the sum cannot overflow. Start 250 with count 6 passes, with
    // count 7 it raises.
    if (start < 0 || count < 0 || int64_t(start) + count > 256) raise_error_text(E_RANGE, "color table index");
}

}  // namespace

void color_table_init() {
    if (ramp_written) return;
    for (int i = 0; i < 256; ++i) table[0][i] = table[1][i] = table[2][i] = uint8_t(i);
    ramp_written = true;
}

void color_table_get(c_device*, int32_t start, int32_t count, uint8_t* red, uint8_t* green, uint8_t* blue) {
    check_range(start, count);
    color_table_init();
    std::memcpy(red, table[0] + start, size_t(count));
    std::memcpy(green, table[1] + start, size_t(count));
    std::memcpy(blue, table[2] + start, size_t(count));
}

void color_table_set(c_device* device, int32_t start, int32_t count, const uint8_t* red, const uint8_t* green,
                     const uint8_t* blue) {
    check_range(start, count);
    // The ramp has to go in before the new entries; written by a later call it would wipe them
    // out.
    color_table_init();
    std::memcpy(table[0] + start, red, size_t(count));
    std::memcpy(table[1] + start, green, size_t(count));
    std::memcpy(table[2] + start, blue, size_t(count));
    if (device) {
        device->line_color = -1;
        device->fill_color = -1;
    }
}

uint8_t color_table_entry(int32_t channel, uint8_t index) {
    color_table_init();
    return table[channel][index];
}

void color_value_rgb(int32_t decomposed, int32_t color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    // For 0x123456, decomposed gives red 0x56, green 0x34 and blue 0x12; otherwise the channels of
    // entry 0x56 are taken.
    if (decomposed) {
        red = uint8_t(color & 0xFF);
        green = uint8_t((color >> 8) & 0xFF);
        blue = uint8_t((color >> 16) & 0xFF);
        return;
    }
    const uint8_t i = uint8_t(color & 0xFF);
    red = color_table_entry(0, i);
    green = color_table_entry(1, i);
    blue = color_table_entry(2, i);
}

}  // namespace tl
