/*
 * Turns drawing and page settings into text for one logical unit. open_output must run before
 * anything is written; the put functions then gather pieces in a block and count the column to
 * break lines, and flush() hands the block over. Whatever bypasses the block flushes it first, so
 * the order of the output holds, and close_output writes the rest before it gives the unit back.
 * Page settings are kept in inches, and size keywords carry them into device units and !D. The
 * functions towards the end prepare strings, image rows, clipping and colours for the devices.
 */
#include "graphics/file_device.h"

#include "convert/cell_access.h"
#include "convert/float_to_int.h"
#include "convert/number_to_text.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "graphics/color_table.h"
#include "graphics/device_keywords.h"
#include "graphics/device_range.h"
#include "graphics/device_sysvars.h"
#include "graphics/font.h"
#include "io/file_unit.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "session/session.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>

namespace tl {

namespace {

constexpr size_t output_buffer_bytes = size_t(1) << 20;
constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

c_device_file::c_device_file(c_session* owner) : c_device(owner) {
    scalable = 1;
    decomposed = 1;
}

// Subclasses finish their document first; a unit still held here is only released.
c_device_file::~c_device_file() {
    if (unit) {
        try {
            close_output();
        } catch (const c_error&) {
            // The destructor cannot report a failed write.
        }
    }
}

int32_t c_device_file::device_units(double size_inches) const {
    // Rounds a positive size to the nearest unit: a product of 2.6 becomes just under 3.1 and
    // gives 3, and 2.4 gives 2.
    return trunc32(double(resolution) * size_inches + 0.499999999999999);
}

void c_device_file::update_device_sizes() {
    x_size = device_units(x_inches);
    y_size = device_units(y_inches);
    set_device_sizes(*session, x_size, y_size);
}

void c_device_file::reset_file_sysvars() {
    c_session& s = *session;
    set_sysvar_text(s, "!D", "NAME", name.c_str());
    set_device_sizes(s, x_size, y_size);
    set_sysvar_long(s, "!D", "X_CH_SIZE", char_width);
    set_sysvar_long(s, "!D", "Y_CH_SIZE", char_height);
    set_sysvar_float(s, "!D", "X_PX_CM", float(double(resolution) / 2.54));
    set_sysvar_float(s, "!D", "Y_PX_CM", float(double(resolution) / 2.54));
    set_sysvar_long(s, "!D", "N_COLORS", 16777216);
    set_sysvar_long(s, "!D", "TABLE_SIZE", 256);
    set_sysvar_long(s, "!D", "WINDOW", -1);
    set_sysvar_long(s, "!D", "FLAGS", 575);
    set_sysvar_double(s, "!D", "SCALE_FACTOR", 1.0);
    set_sysvar_long(s, "!P", "BACKGROUND", 16777215);
    set_sysvar_long(s, "!P", "COLOR", 0);
}

std::string c_device_file::offset_and_size_lines() const {
    auto g = [](double v) {
        c_string<96> t = double_to_text_g(v);
        std::string text(t.text(), t.length());
        t.release();
        return text;
    };
    auto pair_line = [&](const char* label, double x, double y) {
        return std::string(label) + " (" + g(x * 2.54) + "," + g(y * 2.54) + ") cm., (" + g(x) + "," + g(y) +
               ") in.\n";
    };
    return pair_line("    Offset (X,Y):", x_offset, y_offset) + pair_line("    Size (X,Y):", x_inches, y_inches);
}

void c_device_file::open_output() {
    c_session& s = *session;
    const int32_t taken = s.get_free_lun();
    file_unit& u = *s.unit_by_lun(taken);
    // The device's own fields are set only after the open succeeds, so a throw leaves it holding
    // no unit.
    try {
        unit_open(u, file_name.c_str(), UK_FILE_WRITE, 0);
    } catch (...) {
        if (!u.open) u.free = 1;  // an empty name is refused before the record is reset
        throw;
    }
    buffer_.resize(output_buffer_bytes);
    // setvbuf has to come after the open and before the first transfer on the stream, and buffer_
    // must not move or shrink until the unit is closed.
    std::setvbuf(static_cast<FILE*>(u.stream), buffer_.data(), _IOFBF, buffer_.size());
    // The device breaks its own lines, in CR LF: the unit never inserts a line end of its own.
    u.wrap_width = INT32_MAX;
    used_ = 0;
    column_ = 0;
    unit = &u;
    lun = taken;
    set_sysvar_long(s, "!D", "UNIT", taken);
}

void c_device_file::close_output() {
    // The member is cleared first, so the device holds no unit even when the write or the close
    // fails.
    file_unit* u = unit;
    unit = nullptr;
    lun = 0;
    std::exception_ptr failure;
    if (u) {
        try {
            // flush() cannot serve here, because it writes through the member just cleared.
            if (used_) unit_write_text(*u, block_, used_, false);
        } catch (...) {
            failure = std::current_exception();
        }
        // The unit is closed (and freed) even after a failed write, before its buffer goes.
        try {
            unit_close(*u);
        } catch (...) {
            // The first failure is the one reported; a failed close after a failed write is
            // dropped.
            if (!failure) failure = std::current_exception();
        }
    }
    used_ = 0;
    column_ = 0;
    buffer_.clear();
    buffer_.shrink_to_fit();
    // A session reset has already cleared the system variables when it deletes the devices.
    if (session->reset_depth == 0) set_sysvar_long(*session, "!D", "UNIT", 0);
    if (failure) std::rethrow_exception(failure);
}

int32_t c_device_file::device_coord(double value) { return trunc32(clamp_to_device_range(value)); }

void c_device_file::flush() {
    if (used_ == 0) return;
    unit_write_text(*unit, block_, used_, false);
    // column_ stays as it is: handing over the block does not end the line.
    used_ = 0;
}

void c_device_file::put_long(const char* text, uint64_t n) {
    flush();
    // After the flush, a piece of up to block_bytes starts a new block, and a longer one goes
    // straight to the unit. With 65530 bytes used, a piece of 10 sends those out and leaves used_
    // at 10.
    if (n <= block_bytes) {
        std::memcpy(block_, text, n);
        used_ = n;
    } else {
        unit_write_text(*unit, text, n, false);
    }
    column_ += int64_t(n);
}

void c_device_file::put_int(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(digits, uint64_t(end - digits));
}

void c_device_file::append_real(std::string& out, double value) {
    char text[64];
    if (std::isfinite(value)) {
        // Six significant digits in the general format match %g and do not depend on the locale:
        // 0.1234567 becomes 0.123457.
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
        out.append(text, size_t(end - text));
        return;
    }
    c_string<96> t = double_to_text_g(value);
    out.append(t.text(), t.length());
    t.release();
}

void c_device_file::put_real(double value) {
    std::string text;
    append_real(text, value);
    put(text);
}

void c_device_file::put_raw(const char* bytes, uint64_t n) {
    // Pending pieces go first, or these bytes would overtake them in the file.
    flush();
    unit_write_bytes(*unit, bytes, n);
    if (n > 0 && bytes[n - 1] == '\n') column_ = 0, unit->column = 0;
}

void c_device_file::put_with_line_feed(const char* text, uint64_t n) {
    put(text, n);
    column_ = 0;
}

void c_device_file::put_vertices(const s_device_polygon& p, const s_path_words& w) {
    for (int64_t i = 0; i < p.n; ++i) {
        put_coord(p.x[i]);
        put(" ");
        put_coord(p.y[i]);
        put_cstr(i == 0 ? w.move : w.line);
    }
}

void c_device_file::put_segment(double x0, double y0, double x1, double y1, const s_path_words& w) {
    if (!cut_to_device_range(x0, y0, x1, y1)) return;
    // The truncated coordinates are compared below, as they are the ones written. In a path,
    // (0,0)-(100,0) followed by (100,0)-(100,50) needs no second move.
    const int32_t ix0 = device_coord(x0), iy0 = device_coord(y0);
    const int32_t ix1 = device_coord(x1), iy1 = device_coord(y1);
    // Inside a path a connected segment goes on without a move: a move starts a new subpath, and
    // with it the dash pattern again.
    if (path_depth < 1 || ix0 != int32_t(last_path_point[0]) || iy0 != int32_t(last_path_point[1])) {
        put_int(ix0);
        put(" ");
        put_int(iy0);
        put_cstr(w.move);
    }
    put_int(ix1);
    put(" ");
    put_int(iy1);
    last_path_point[0] = ix1;
    last_path_point[1] = iy1;
    put_cstr(path_depth > 0 ? w.line : w.line_stroke);
}

void c_device_file::put_line_width(double t, const s_path_words& w) {
    const double width = 25.0 * t;
    // No thickness (below 0, or not a number) is 0; a wider line is drawn the widest.
    const int32_t units = std::isgreater(width, 0.0) ? device_coord(std::min(width, file_widest_line)) : 0;
    // Thickness 2 gives 50 units. Thickness 0.01 gives 0.25, which truncates to 0 and is written
    // as 25, the width of thickness 1.
    put_int(units == 0 ? 25 : units);
    put_cstr(w.width);
}

namespace {

// The dashes and gaps of line styles 0..5 in device units: the dash arrays written and, summed,
// the length of each pattern.
struct s_dash_pattern {
    int32_t count;
    int32_t lengths[8];
};
constexpr s_dash_pattern dash_patterns[] = {
    {0, {}},
    {2, {75, 75}},
    {2, {250, 150}},
    {4, {250, 150, 50, 150}},
    {8, {250, 150, 50, 150, 50, 150, 50, 150}},
    {2, {500, 200}},
};

constexpr double dash_period(int32_t style) {
    double sum = 0;
    for (int32_t i = 0; i < dash_patterns[style].count; ++i) sum += dash_patterns[style].lengths[i];
    return sum;
}

}  // namespace

// style indexes the table unchecked, so it must be 0..5. Style 1 with offset 40 and the operator
// setdash writes [75 75] 40 setdash.
void c_device_file::put_dash(int32_t style, double offset, const char* op) {
    std::string text = " [";
    const s_dash_pattern& pattern = dash_patterns[style];
    for (int32_t i = 0; i < pattern.count; ++i) text += (i ? " " : "") + std::to_string(pattern.lengths[i]);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, int64_t(offset)).ptr;
    // One piece, so that lines break where they did before phases were written.
    put(text + "] " + std::string(digits, end) + " " + op + " ");
}

bool c_device_file::put_dash_phase(const char* op) {
    const double along = dash_phase_;
    // Cleared before the tests, so a phase that is not used here cannot shift a later path.
    dash_phase_ = 0;
    if (line_style < 1 || line_style > 5 || !(along > 0) || !std::isfinite(along)) return false;
    // The nearest whole unit, within one pattern.
    const double period = dash_period(line_style);
    // Style 2 repeats every 400 units, so 1030 along leaves 230. A remainder of 399.7 rounds to
    // 400, a whole pattern, which is the same as no shift.
    double offset = std::nearbyint(std::fmod(along, period));
    if (offset >= period) offset = 0;
    if (offset == 0) return false;
    put_dash(line_style, offset, op);
    return true;
}

int64_t c_device_file::position() {
    flush();
    return unit_tell(*unit);
}

// ---- keywords ----

namespace {

// An absent value reads as 0, which set_size refuses and the offsets accept. Errors name keyword
// index k as position -(k + 1).
double keyword_real(c_data* cell, int32_t index) { return cell ? to_f8(*cell, -(index + 1)) : 0.0; }
int32_t keyword_flag(c_data* cell) { return cell && cell->is_set() ? 1 : 0; }

void set_size(c_device_file& d, int32_t index, double& size, c_data* cell) {
    const double v = keyword_real(cell, index);
    // The negated test refuses NaN as well as 0 and negative sizes.
    if (!(v > 0.0)) raise_error_arg(E_RANGE, -(index + 1));
    // Stored in inches by the unit in force at this moment: 17.78 in centimetres gives 7. A later
    // change of unit does not convert it.
    size = d.inches ? v : v / 2.54;
    d.update_device_sizes();
}

// Truncates to whole points of 1/72 inch: 2 cm is 56.69 points and is kept as 56/72 inch.
double whole_points(double inches) { return std::trunc(inches * 72.0) / 72.0; }

}  // namespace

bool file_device_keyword(c_device_file& d, int32_t index, c_data* cell) {
    switch (index) {
        case DK_CENTIMETERS:
            // CENTIMETERS and INCHES set one flag in opposite senses, so CENTIMETERS=0 selects
            // inches.
            d.inches = !keyword_flag(cell);
            return true;
        case DK_INCHES:
            d.inches = keyword_flag(cell);
            return true;
        case DK_CLOSE_FILE:
            d.close_document();
            return true;
        case DK_COLOR:
            d.decomposed = 0;
            return true;
        case DK_DECOMPOSED:
            d.decomposed = keyword_flag(cell);
            return true;
        case DK_LANDSCAPE:
            d.landscape = keyword_flag(cell);
            // Turning landscape on replaces the sizes and offsets, including any set before it;
            // turning it off leaves them alone.
            if (d.landscape) {
                d.x_inches = 9.5, d.y_inches = 7.0, d.x_offset = 0.75, d.y_offset = 10.25;
            }
            d.update_device_sizes();
            return true;
        case DK_PORTRAIT:
            d.landscape = !keyword_flag(cell);
            if (!d.landscape) {
                d.x_inches = 7.0, d.y_inches = 5.0, d.x_offset = 0.75, d.y_offset = 5.0;
            }
            d.update_device_sizes();
            return true;
        case DK_XOFFSET:
        case DK_YOFFSET: {
            const double v = keyword_real(cell, index);
            (index == DK_XOFFSET ? d.x_offset : d.y_offset) = whole_points(d.inches ? v : v / 2.54);
            return true;
        }
        case DK_XSIZE:
            set_size(d, index, d.x_inches, cell);
            return true;
        case DK_YSIZE:
            set_size(d, index, d.y_inches, cell);
            return true;
        default:
            return false;
    }
}

bool device_font_keyword_index(c_device& d, int32_t index, c_data* cell) {
    std::string upper = kw_device[index];
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const int32_t value = cell ? to_i4_strict(*cell, -(index + 1)) : 0;
    return device_font_keyword(d, upper.c_str(), value);
}

// ---- texts and images ----

std::string text_string_literal(const c_font& font, const char* text) {
    std::string out = "(";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        // Characters missing from the current map are dropped without a substitute.
        if (font.current_map[c] < 0) continue;
        if (c == '(' || c == ')' || c == '\\' || c >= 128) {
            // Three octal digits: an opening parenthesis is 40 and becomes \050, and byte 200
            // becomes \310.
            const char escape[4] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
            out.append(escape, 4);
        } else {
            out.push_back(char(c));
        }
    }
    out.push_back(')');
    return out;
}

void write_hex_lines(c_device_file& d, const uint8_t* bytes, int64_t n) {
    char digits[72];
    for (int64_t at = 0; at < n; at += 36) {
        // 36 bytes make 72 digits, which fill the array and stay under the 80-column limit. 100
        // bytes give lines of 72, 72 and 56 digits.
        const int64_t k = n - at < 36 ? n - at : 36;
        for (int64_t i = 0; i < k; ++i) {
            digits[2 * i] = hex_digits[bytes[at + i] >> 4];
            digits[2 * i + 1] = hex_digits[bytes[at + i] & 15];
        }
        d.put(digits, uint64_t(2 * k));
        d.line_end();
    }
}

s_image_span clip_image_span(int32_t position, int32_t device_extent, int32_t image_extent, int32_t display_extent) {
    s_image_span s{position, 0, image_extent, display_extent};
    const int64_t lo = position < 0 ? 0 : position;
    // Summed in 64 bits, since position plus extent can pass the 32-bit range.
    const int64_t end = int64_t(position) + display_extent;
    const int64_t hi = end > device_extent ? device_extent : end;
    // Nothing is visible. Empty extents also end here, before the scaling below divides by them.
    if (hi <= lo || image_extent <= 0 || display_extent <= 0) {
        s.count = 0;
        s.display = 0;
        return s;
    }
    int64_t before = lo - position, after = end - hi;
    if (display_extent != image_extent) {
        // Take position -10 on a device 100 wide, with 50 image pixels shown over 100 units: the
        // 10 hidden units become 5 hidden pixels, so first is 5, count 45 and display 90. The
        // conversion truncates, so a partly hidden pixel stays.
        const double factor = double(display_extent) / double(image_extent);
        before = int64_t(double(before) / factor);
        after = int64_t(double(after) / factor);
    }
    s.position = int32_t(lo);
    s.first = int32_t(before);
    s.count = int32_t(image_extent - after - before);
    if (s.count < 0) s.count = 0;
    // The visible pixels keep their unclipped size.
    if (s.count != image_extent)
        s.display = int32_t(double(display_extent) * double(s.count) / double(image_extent));
    return s;
}

void image_row_bytes(const s_image_rows& m, int32_t row, std::vector<uint8_t>& out) {
    // The 64-bit copies keep the offset products below from overflowing. The row and columns are
    // not checked here and must lie inside the image.
    const int64_t w = m.width, h = m.height, c0 = m.first_column, nc = m.columns;
    out.clear();
    if (m.interleave == 0) {
        const uint8_t* src = m.data + row * w + c0;
        if (m.grey) {
            out.assign(src, src + nc);
            return;
        }
        out.resize(size_t(3 * nc));
        for (int64_t i = 0; i < nc; ++i)
            for (int32_t ch = 0; ch < 3; ++ch) out[size_t(3 * i + ch)] = color_table_entry(ch, src[i]);
        return;
    }
    out.resize(size_t(3 * nc));
    for (int64_t i = 0; i < nc; ++i) {
        const int64_t c = c0 + i;
        for (int32_t ch = 0; ch < 3; ++ch) {
            int64_t at = 0;
            // In an image 4 wide and 3 high, row 1, column 2, channel 2 lies at 20 by pixel, 22 by
            // row and 30 by plane.
            if (m.interleave == 1) at = (row * w + c) * 3 + ch;
            else if (m.interleave == 2) at = (row * 3 + ch) * w + c;
            else at = ch * w * h + row * w + c;
            out[size_t(3 * i + ch)] = m.data[at];
        }
    }
}

void device_rgb(const c_device& d, int32_t color, double* rgb) {
    uint8_t r = 0, g = 0, b = 0;
    // The device's decomposed flag goes along with the value, because the same number can stand
    // for different colours in the two modes. Each byte is then scaled so that 255 gives 1.
    color_value_rgb(d.decomposed, color, r, g, b);
    rgb[0] = r / 255.0;
    rgb[1] = g / 255.0;
    rgb[2] = b / 255.0;
}

}  // namespace tl
