/*
 * Converts between BMP files and bmp_image, whose pixels hold one byte per index or three bytes
 * per 24-bit pixel, without row padding and with the bottom row first. Both readers share
 * parse_header, which extracts fields without judging their ranges; each reader then tests them
 * before use. bmp_read loads the whole file and reports a bad format through bmp_fail, while
 * bmp_read_header reads just the headers and answers false. bmp_write builds the complete file in
 * memory before it opens the path.
 */
#include "image/bmp_codec.h"

#include "image/image_files.h"

#include "core/error.h"
#include "io/c_file.h"

#include <cstdio>
#include <cstring>

namespace tl {

namespace {

constexpr int64_t file_header_size = 14;

// Joining single bytes makes the result independent of the host's byte order and of the alignment
// of p.
uint32_t read_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

[[noreturn]] void bmp_fail(int32_t step) { raise_image_step(IMAGE_BMP, step); }

// Header fields as the file states them, widened to 64 bits for the range sums. height has lost
// its sign, which top_down keeps.
struct s_layout {
    int64_t width, height;
    bool top_down;
    int32_t bits;
    uint32_t compression;
    int64_t info_size;       // 12 for the old core header, else 40 or more
    int64_t palette_entries;
    int64_t data_offset;
};

// Parses the headers of the first bytes of a file; false when they are not a BMP header.
bool parse_header(const uint8_t* b, int64_t n, s_layout& l) {
    // The 26 bytes asked for here cover the core header's fields and both reads at offsets 10 and
    // 14.
    if (n < file_header_size + 12 || b[0] != 'B' || b[1] != 'M') return false;
    l.data_offset = read_u32(b + 10);
    l.info_size = read_u32(b + 14);
    const uint8_t* info = b + file_header_size;
    if (l.info_size == 12) {
        l.width = read_u16(info + 4);
        l.height = read_u16(info + 6);
        l.bits = read_u16(info + 10);
        l.compression = 0;
        // The core header stores no colour count, so the table has its full size: 16 entries at 4
        // bits.
        l.palette_entries = l.bits <= 8 ? int64_t(1) << l.bits : 0;
        l.top_down = false;
        return true;
    }
    // Longer info headers begin with the same 40 bytes, so no more are needed for the fields read
    // here.
    if (l.info_size < 40 || n < file_header_size + 40) return false;
    l.width = int32_t(read_u32(info + 4));
    const int32_t h = int32_t(read_u32(info + 8));
    l.top_down = h < 0;
    // Widened before the negation, because -2147483648 has no positive counterpart in int32_t.
    l.height = h < 0 ? -int64_t(h) : h;
    l.bits = read_u16(info + 14);
    l.compression = read_u32(info + 16);
    const uint32_t used = read_u32(info + 32);
    // A stored count of 0 stands for the full table, 256 entries at 8 bits.
    l.palette_entries = l.bits <= 8 ? (used ? used : int64_t(1) << l.bits) : 0;
    return true;
}

}  // namespace

bool bmp_read_header(const char* path, bmp_header& header) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t b[file_header_size + 40];
    const int64_t n = int64_t(std::fread(b, 1, sizeof b, f));
    // If the seek fails, the size of -1 makes the data_offset test below refuse the file.
    const int64_t size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    s_layout l{};
    if (!parse_header(b, n, l)) return false;
    // The pixel rows the header promises must be in the file.
    const int64_t stride = (l.width * l.bits + 31) / 32 * 4;
    // The limits come before the product, which is evaluated only once they hold. A row is then at
    // most 2^32 bytes and all rows 2^62, which fits in 64 bits.
    if (l.width <= 0 || l.height <= 0 || l.width > (int64_t(1) << 30) || l.height > (int64_t(1) << 30) ||
        l.bits <= 0 || l.bits > 32 || l.data_offset > size || stride * l.height > size - l.data_offset)
        return false;
    // The caller's header is written only after every test has passed.
    header.width = l.width;
    header.height = l.height;
    header.bits = l.bits;
    return true;
}

void bmp_read(const char* path, bmp_image& image) {
    c_file file(path, "rb");
    FILE* f = file.stream();
    if (std::fseek(f, 0, SEEK_END) != 0) bmp_fail(STEP_BMP_TRUNCATED);
    const int64_t size = std::ftell(f);
    std::rewind(f);
    if (size < 2) bmp_fail(STEP_BMP_FOREIGN);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (int64_t(std::fread(data.data(), 1, data.size(), f)) != size) bmp_fail(STEP_BMP_TRUNCATED);
    // Tested apart from parse_header, so that a file of another kind is told from a BMP whose
    // header is cut short.
    if (data[0] != 'B' || data[1] != 'M') bmp_fail(STEP_BMP_FOREIGN);
    s_layout l{};
    if (!parse_header(data.data(), size, l)) bmp_fail(STEP_BMP_TRUNCATED);
    if (l.compression != 0) bmp_fail(STEP_BMP_COMPRESSED);
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24) bmp_fail(STEP_BMP_DEPTH);
    if (l.width <= 0 || l.height <= 0 || l.width > (int64_t(1) << 30) || l.height > (int64_t(1) << 30))
        bmp_fail(STEP_BMP_TRUNCATED);
    // Rows are padded to four bytes: 5 pixels of 24 bits make 120 bits, and (120 + 31) / 32 * 4 =
    // 16 bytes for 15 of data.
    const int64_t stride = (l.width * l.bits + 31) / 32 * 4;
    // Core palettes store three bytes per colour, the later ones four, of which the last is not
    // read.
    const int64_t entry_size = l.info_size == 12 ? 3 : 4;
    const int64_t palette_at = file_header_size + l.info_size;
    // Keeps the index into image.palette below at 255 or less.
    if (l.palette_entries > 256 || l.palette_entries < 0) bmp_fail(STEP_BMP_TRUNCATED);
    if (palette_at + l.palette_entries * entry_size > size) bmp_fail(STEP_BMP_TRUNCATED);
    // The rows must lie wholly inside the file (64-bit sums: no overflow below 2^30 × 2^30 × 4).
    if (l.data_offset < palette_at || l.data_offset > size || stride * l.height > size - l.data_offset)
        bmp_fail(STEP_BMP_TRUNCATED);
    image.width = l.width;
    image.height = l.height;
    image.bits = l.bits;
    image.n_palette = int32_t(l.palette_entries);
    // Entries past the file's own count stay zero.
    std::memset(image.palette, 0, sizeof image.palette);
    for (int64_t i = 0; i < l.palette_entries; ++i) {
        const uint8_t* e = data.data() + palette_at + i * entry_size;
        // The file stores blue, green, red, while the palette's rows run red, green, blue.
        image.palette[2][i] = e[0];
        image.palette[1][i] = e[1];
        image.palette[0][i] = e[2];
    }
    const int64_t row_out = l.bits == 24 ? 3 * l.width : l.width;
    image.pixels.assign(static_cast<size_t>(row_out * l.height), 0);
    for (int64_t y = 0; y < l.height; ++y) {
        const uint8_t* in = data.data() + l.data_offset + y * stride;
        // In a top-down file of height 3, row 0 goes to row 2, so callers see one row order for
        // both kinds.
        const int64_t row = l.top_down ? l.height - 1 - y : y;
        uint8_t* out = image.pixels.data() + row * row_out;
        if (l.bits == 24 || l.bits == 8) {
            // Copies row_out bytes and so drops the padding; 24-bit pixels keep the file's blue,
            // green, red order.
            std::memcpy(out, in, static_cast<size_t>(row_out));
        } else {
            const unsigned mask = (1u << l.bits) - 1;
            for (int64_t x = 0; x < l.width; ++x) {
                const int64_t bit = x * l.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12, so
                // byte 1 and a shift of 8 - 4 - 4 = 0, the low half.
                out[x] = uint8_t((in[bit / 8] >> (8 - l.bits - bit % 8)) & mask);
            }
        }
    }
}

// Expects image.bits to be 8 or 24, and pixels to hold height rows of width or 3 * width bytes.
void bmp_write(const char* path, const bmp_image& image) {
    const bool indexed = image.bits == 8;
    const int64_t stride = (image.width * image.bits + 31) / 32 * 4;
    const int64_t palette_bytes = indexed ? 1024 : 0;
    const int64_t offset = file_header_size + 40 + palette_bytes;
    const int64_t total = offset + stride * image.height;
    // The file's size field has 32 bits, so a larger total cannot be stated.
    if (total > 0xffffffffLL) raise_error(E_FILEOP);
    // The zero fill supplies the row padding, the compression field, the reserved fields and each
    // palette entry's fourth byte.
    std::vector<uint8_t> out(static_cast<size_t>(total), 0);
    uint8_t* b = out.data();
    b[0] = 'B';
    b[1] = 'M';
    put_u32(b + 2, uint32_t(total));
    put_u32(b + 10, uint32_t(offset));
    uint8_t* info = b + file_header_size;
    put_u32(info, 40);
    put_u32(info + 4, uint32_t(image.width));
    // A positive height marks the rows as bottom-up, the order pixels already has.
    put_u32(info + 8, uint32_t(image.height));
    put_u16(info + 12, 1);
    put_u16(info + 14, uint16_t(image.bits));
    put_u32(info + 20, uint32_t(stride * image.height));
    put_u32(info + 24, 2835);
    put_u32(info + 28, 2835);
    put_u32(info + 32, indexed ? 256 : 0);
    if (indexed)
        for (int i = 0; i < 256; ++i) {
            uint8_t* e = b + file_header_size + 40 + 4 * i;
            e[0] = image.palette[2][i];
            e[1] = image.palette[1][i];
            e[2] = image.palette[0][i];
        }
    const int64_t row_in = indexed ? image.width : 3 * image.width;
    for (int64_t y = 0; y < image.height; ++y)
        std::memcpy(b + offset + y * stride, image.pixels.data() + y * row_in, static_cast<size_t>(row_in));
    FILE* f = std::fopen(path, "wb");
    if (!f) raise_error(E_FILEOP);
    const bool written = std::fwrite(b, 1, out.size(), f) == out.size();
    // fclose comes first in the test so that it runs even after a short write. It also flushes
    // buffered bytes, so a full disk may show only here.
    if (std::fclose(f) != 0 || !written) raise_error(E_FILEOP);
}

}  // namespace tl
