// Our BMP codec: uncompressed 1-, 4-, 8- and 24-bit files, bottom-up and top-down, read with
// every size and offset checked against the file; 8- and 24-bit files written bottom-up.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

struct bmp_image {
    int64_t width = 0, height = 0;
    int32_t bits = 0;                 // 1, 4, 8 or 24
    // Rows from the bottom of the picture up: one index per pixel up to 8 bits, blue, green and
    // red bytes per pixel for 24 bits.
    std::vector<uint8_t> pixels;
    uint8_t palette[3][256] = {};     // red, green, blue; entries past the file's table are 0
    int32_t n_palette = 0;
};

struct bmp_header {
    int64_t width = 0, height = 0;
    int32_t bits = 0;
};

// The size and depth when the file starts with the BMP signature and a whole header; false
// otherwise (a file that cannot be opened included).
bool bmp_read_header(const char* path, bmp_header& header);
// The whole image. E_NOFILE when the file does not open; E_INTERN with a short text for a foreign,
// compressed, truncated or unsupported file.
void bmp_read(const char* path, bmp_image& image);
// An 8-bit file with the 256-entry palette, or a 24-bit file. E_FILEOP when it cannot be written.
void bmp_write(const char* path, const bmp_image& image);

}  // namespace tl
