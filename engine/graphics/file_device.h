// What the PS, PDF and SVG devices share: the page settings, the output through one logical
// unit (CR LF lines of at most 80 columns broken between pieces, "%g" reals), the paths of PS and
// PDF, the DEVICE keywords of file devices, string literals, hexadecimal image rows and image
// clipping.
#pragma once

#include "graphics/device.h"
#include "graphics/device_range.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

class c_font;
struct file_unit;

// The path words of a page-description language (PS, PDF), each written as one piece.
struct s_path_words {
    const char* move;         // after the first point
    const char* line;         // after each further point
    const char* line_stroke;  // after the end of a segment drawn outside a path
    const char* width;        // after the line width
};

// The widest line of the PS and PDF devices, in device units: as wide as their coordinates reach
// (the device range), far wider than any page, which Ghostscript and pdftoppm still draw.
constexpr double file_widest_line = device_range_limit;

class c_device_file : public c_device {
public:
    double x_inches = 7.0, y_inches = 5.0;
    double x_offset = 0.75, y_offset = 5.0;
    int32_t landscape = 0;
    int32_t inches = 0;  // DEVICE sizes and offsets are read in inches, else centimetres
    int32_t page_count = 0;
    int32_t page_pending = 1;
    int32_t lun = 0;  // 0: no unit held
    bool dash_shifted = false;  // the open path's dash pattern was shifted to a phase
    file_unit* unit = nullptr;

    explicit c_device_file(c_session* owner);
    ~c_device_file() override;

    // resolution × inches + 0.499999999999999, truncated.
    int32_t device_units(double size_inches) const;
    void update_device_sizes();  // x_size, y_size from the inch sizes, into !D
    // !D and !P as a file device sets them on selection.
    void reset_file_sysvars();
    // The "    Offset (X,Y): ..." and "    Size (X,Y): ..." lines of HELP, /DEVICE.
    std::string offset_and_size_lines() const;

    // A free logical unit opened for writing on the file name, into !D.UNIT. A failed open
    // frees the unit taken and leaves the device without one, so the next drawing tries again.
    void open_output();
    // Closes the unit (which frees it); the device holds none afterwards.
    void close_output();
    bool has_output() const { return unit != nullptr; }

    // One piece: a line end first when it would pass column 80. Pieces gather in a block that
    // goes to the unit as one text.
    void put(const char* text, uint64_t n) {
        if (column_ > 0 && uint64_t(column_) + n > uint64_t(line_limit)) line_end();
        if (used_ + n > block_bytes) {
            put_long(text, n);
            return;
        }
        std::memcpy(block_ + used_, text, n);
        used_ += n;
        column_ += int64_t(n);
    }
    template <size_t N>
    void put(const char (&text)[N]) {
        put(text, N - 1);
    }
    void put_cstr(const char* text) { put(text, std::char_traits<char>::length(text)); }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void put_int(int64_t value);
    void put_coord(double value) { put_int(device_coord(value)); }
    void put_real(double value);                                    // "%g"
    void put_raw(const char* bytes, uint64_t n);                    // bytes as they are
    // A text holding its own line feed (the C library's date): the column starts again after it.
    void put_with_line_feed(const char* text, uint64_t n);
    void line_end() {
        if (used_ + 2 > block_bytes) flush();
        block_[used_++] = '\r';
        block_[used_++] = '\n';
        column_ = 0;
    }
    void end_line() {
        if (column_ > 0) line_end();
    }
    template <size_t N>
    void line(const char (&text)[N]) {
        put(text, N - 1);
        line_end();
    }
    void line_cstr(const char* text) {
        put_cstr(text);
        line_end();
    }
    // The corners of a polygon fitted to the device range: the first moved to, the others
    // lined to.
    void put_vertices(const s_device_polygon& p, const s_path_words& w);
    // A segment, moved to only when it does not go on from the last one inside a path (so a
    // curve is one subpath and keeps its dash pattern); outside a path it is stroked at once.
    // It is cut to the device range first; nothing of it there writes nothing.
    void put_segment(double x0, double y0, double x1, double y1, const s_path_words& w);
    // The line width of a thickness: 25 device units a unit, 25 for 0 (and below), at most the
    // widest line.
    void put_line_width(double t, const s_path_words& w);
    // The dash array of a line style 0..5 with its offset in device units and the operator
    // ("setdash", "d"), between spaces.
    void put_dash(int32_t style, double offset, const char* op);

    void set_dash_phase(double along) override { dash_phase_ = along; }
    // At the start of a path: the dash pattern shifted to the phase set for it, if any (then
    // true); the phase is used up.
    bool put_dash_phase(const char* op);

    int64_t position();
    int64_t column() const { return column_; }
    void flush();

    // Truncated toward zero, from the value moved into the device range.
    static int32_t device_coord(double value);
    // The "%g" text of a value, appended.
    static void append_real(std::string& out, double value);

private:
    static constexpr int64_t line_limit = 80;
    static constexpr size_t block_bytes = 65536;
    void put_long(const char* text, uint64_t n);  // a piece that does not fit the block
    double dash_phase_ = 0;     // where the next path starts in its dash pattern
    std::vector<char> buffer_;  // the unit's stream buffer, alive while the unit is open
    char block_[block_bytes];   // pieces not yet handed to the unit
    size_t used_ = 0;
    int64_t column_ = 0;
};

// DEVICE keywords that every file device takes (sizes, offsets, orientation, colour mode,
// units, CLOSE_FILE); whether the keyword was one of them.
bool file_device_keyword(c_device_file& device, int32_t index, c_data* cell);

// The font keywords of DEVICE on the PS and PDF devices, by keyword index (a family keyword's
// cell holds the style bits).
bool device_font_keyword_index(c_device& device, int32_t index, c_data* cell);

// "(" + the characters the font's current map holds + ")"; "(", ")", "\" and bytes from 128 up
// as a backslash and three octal digits.
std::string text_string_literal(const c_font& font, const char* text);

// Bytes as upper-case hexadecimal, 36 bytes a line, each line ended.
void write_hex_lines(c_device_file& device, const uint8_t* bytes, int64_t n);

// The visible part of an image along one axis.
struct s_image_span {
    int32_t position;  // clipped onto the device
    int32_t first;     // first visible image pixel
    int32_t count;     // visible image pixels
    int32_t display;   // display extent of the visible pixels
};
s_image_span clip_image_span(int32_t position, int32_t device_extent, int32_t image_extent, int32_t display_extent);

// The bytes of one image row as the file devices write it: grey as it is; colour as red, green
// and blue per pixel (a 2-D image through the colour table, else gathered by the interleave).
struct s_image_rows {
    const uint8_t* data;
    int32_t width, height;
    int32_t interleave;  // 0 two-dimensional; 1, 2, 3 by pixel, row, plane
    int32_t grey;
    int32_t first_column, columns;
};
void image_row_bytes(const s_image_rows& image, int32_t row, std::vector<uint8_t>& out);

// The red, green and blue of a colour value on a device, each in 0..1.
void device_rgb(const c_device& device, int32_t color, double* rgb);

}  // namespace tl
