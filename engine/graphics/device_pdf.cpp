/*
 * Writes drawing operations as a PDF file, page by page. The first drawing after an erase opens a
 * page, and drawing calls append operators to its content stream. Objects 1 and 2 are kept for the
 * catalog and the page tree, which are written at the end; a page takes three numbers when it
 * opens and one for each font when it ends. mark_offset notes where an object starts, and
 * close_document turns these offsets into the cross-reference table. page_pending tells that the
 * next drawing must open a page.
 */
#include "graphics/device_pdf.h"

#include "core/error.h"
#include "graphics/device_keywords.h"
#include "graphics/font.h"
#include "io/file_unit.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace tl {

namespace {

constexpr s_path_words pdf_path_words = {" m ", " l ", " l S ", " w "};

constexpr const char* latin1_glyph_names[] = {
#define TL_LATIN1_GLYPH(name) name,
#include "graphics/latin1_glyph_names.def"
#undef TL_LATIN1_GLYPH
};
// The names cover codes 160 to 255 without a gap; end_page writes them after the single start code
// 160, so one missing name would shift the rest.
static_assert(std::size(latin1_glyph_names) == 96);

constexpr int32_t pdf_fonts = 14;  // the standard fonts 0..13 every PDF reader has
// Added to a font index to mark its ISO Latin 1 form: font 4 becomes 36, and 36 % 32 gives 4 back.
// Both forms fit the 64 bits of unused_fonts.
constexpr int32_t latin1_bit = 32;

// The standard font a PDF page names: the narrow Helvetica is plain Helvetica here.
int32_t pdf_font_index(int32_t k) { return k >= 0 && k < pdf_fonts ? k : 4; }

}  // namespace

c_device* make_device_pdf(c_session& session) { return new c_device_pdf(&session); }

c_device_pdf::c_device_pdf(c_session* owner) : c_device_file(owner) {
    kind = DEVICE_PDF;
    name = "PDF";
    file_name = "tl.pdf";
    resolution = 2540;
    char_width = 220;
    char_height = 350;
    x_size = device_units(x_inches);
    y_size = device_units(y_inches);
}

c_device_pdf::~c_device_pdf() {
    // Closing here, while this object is still a c_device_pdf, matters: in a base destructor the
    // call would no longer reach this class's close_document.
    try {
        close_document();
    } catch (const c_error&) {
        // A destructor cannot report a failed write.
    }
}

std::string c_device_pdf::help_text() {
    std::string t = "Current graphics device: PDF\n    Filename: ";
    t += file_name.empty() ? "<none>" : file_name;
    t += "\n    Mode: ";
    t += landscape ? "Landscape\n" : "Portrait\n";
    t += offset_and_size_lines();
    t += "# bits per image pixel: 24\n";
    return t;
}

void c_device_pdf::set_keyword(int32_t index, c_data* cell) {
    if (common_device_keyword(*this, index, cell)) return;
    if (file_device_keyword(*this, index, cell)) return;
    device_font_keyword_index(*this, index, cell);
}

void c_device_pdf::erase() {
    if (erase_color == 16777215) erase_color = -1;
    // The page is ended but no new one begun, so several erases in a row, or one at the end, add
    // no empty page.
    if (has_output() && !page_pending) {
        end_page();
        page_pending = 1;
    }
}

// ---- pages and the document ----

void c_device_pdf::mark_offset(int32_t object) {
    // Must be called just before the object's number is written, since the current file position
    // is what the cross-reference table will give.
    if (int64_t(object_offsets.size()) <= object) object_offsets.resize(size_t(object) + 1, 0);
    object_offsets[size_t(object)] = position();
}

void c_device_pdf::begin_page() {
    if (!has_output()) {
        page_count = 0;
        path_depth = 0;
        pages.clear();
        object_offsets.clear();
        open_output();
        line("%PDF-1.3");
        next_object = 3;
    }
    ++page_count;
    // The three numbers are the page, its content stream and the stream's length. The first page
    // has 3, 4 and 5, and its fonts start at 6.
    page_base = next_object;
    pages.push_back(page_base);
    unused_fonts = ~uint64_t(0);
    next_object += 3;
    object_offsets.resize(size_t(next_object), 0);
    mark_offset(page_base + 1);
    put_int(page_base + 1);
    // The length is known only when the page ends, so it is given as a reference to a later
    // object.
    put(" 0 obj << /Length ");
    put_int(page_base + 2);
    put(" 0 R >> stream");
    line_end();
    stream_start = position();
    // PDF measures in points, 72 to the inch; at 2540 units to the inch the factor is about
    // 0.0283. The q is undone by the Q in end_page.
    const double scale = 72.0 / double(resolution);
    put("q ");
    put_real(scale);
    put(" 0 0 ");
    put_real(scale);
    put(" 0 0 cm ");
    // A new page starts from PDF's default colours, so the remembered ones are dropped and the
    // next set_color writes its own.
    line_color = fill_color = -1;
    page_pending = 0;
    if (erase_color >= 0) {
        set_color(-1, erase_color);
        put("0 0 ");
        put_int(x_size);
        put(" ");
        put_int(y_size);
        put(" re f ");
        set_color(-1, -1);
    }
}

void c_device_pdf::end_page() {
    if (!has_output() || page_pending) return;
    line("Q");
    // Taken after the Q and before endstream, so that the Q counts as part of the stream.
    const int64_t length = position() - stream_start;
    line("endstream endobj");
    mark_offset(page_base + 2);
    put_int(page_base + 2);
    put(" 0 obj ");
    put_int(length);
    put(" endobj");
    line_end();
    mark_offset(page_base);
    put_int(page_base);
    put(" 0 obj << /Type /Page /Parent 2 0 R");
    line_end();
    put(" /Resources << /ProcSet [/PDF /ImageB /ImageC]");
    // The page's fonts: the standard maps first, then the ISO Latin 1 ones.
    std::vector<int32_t> used;
    for (int32_t map = 0; map < 2; ++map)
        for (int32_t k = 0; k < pdf_fonts; ++k)
            if (!(unused_fonts & (uint64_t(1) << (k + map * latin1_bit)))) used.push_back(k + map * latin1_bit);
    if (!used.empty()) {
        put(" /Font << ");
        // These numbers are given out before the font objects exist. They hold because next_object
        // still stands at page_base + 3 and the loop below numbers the same list in the same
        // order: with base 3, two fonts get 6 and 7.
        int32_t n = page_base + 3;
        for (int32_t f : used) {
            put(std::string("/") + standard_font_names[f % latin1_bit] + (f >= latin1_bit ? "-Latin1 " : "-default "));
            put_int(n++);
            put(" 0 R ");
        }
        put(" >>");
    }
    put(" >>");
    put(" /Contents ");
    put_int(page_base + 1);
    put(" 0 R >> endobj");
    line_end();
    for (int32_t f : used) {
        const int32_t n = next_object++;
        if (int64_t(object_offsets.size()) <= n) object_offsets.resize(size_t(n) + 1, 0);
        mark_offset(n);
        put_int(n);
        put(" 0 obj << /Type /Font /Subtype /Type1 /BaseFont ");
        put(std::string("/") + standard_font_names[f % latin1_bit]);
        if (f >= latin1_bit) {
            put(" /Encoding << /Type /Encoding /Differences [ 160");
            for (const char* glyph : latin1_glyph_names) put(std::string(" /") + glyph);
            put(" ] >>");
        }
        put(" >> endobj");
        line_end();
    }
    unused_fonts = ~uint64_t(0);
    page_pending = 1;
}

void c_device_pdf::close_document() {
    if (!has_output()) return;
    if (page_count > 0) {
        end_page();
        mark_offset(2);
        put("2 0 obj << /Type /Pages /Count ");
        put_int(page_count);
        put(" /MediaBox [ 0 0 ");
        // The page size in whole points, cut down: 8.5 inches gives 612.
        put_int(int32_t(std::trunc(x_inches * 72.0)));
        put(" ");
        put_int(int32_t(std::trunc(72.0 * y_inches)));
        put("]");
        line_end();
        put(" /Kids [ ");
        for (int32_t base : pages) {
            put_int(base);
            put(" 0 R ");
        }
        put("] >> endobj");
        line_end();
        mark_offset(1);
        line("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj");
        const int64_t xref = position();
        line("xref");
        put("0 ");
        put_int(next_object);
        line_end();
        // Cross-reference entries must be 20 bytes long: 10 digits, a space, 5 digits, a space, a
        // letter and two line-end characters.
        put_raw("0000000000 65535 f\r\n", 20);
        char entry[32];
        for (int32_t n = 1; n < next_object; ++n) {
            std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(object_offsets[size_t(n)]));
            put_raw(entry, 20);
        }
        put("trailer << /Size ");
        put_int(next_object);
        put(" /Root 1 0 R >>");
        line_end();
        line("startxref");
        put_int(xref);
        line_end();
        line("%%EOF");
    }
    close_output();
    object_offsets.clear();
    pages.clear();
    page_pending = 1;
}

// ---- drawing ----

// PDF numbers have no exponent: where "%g" would write one, the value is below 1e-4 in size
// (written as 0) or at least 1e6 (written as the nearest integer).
void c_device_pdf::put_number(double value) {
    const double size = std::fabs(value);
    // The limit 9e18 keeps the value within 64 bits, beyond which llround has no defined result.
    if (size < 1e-4) put_int(0);
    else if (size >= 1e6 && size < 9e18) put_int(std::llround(value));
    else put_real(value);
}

void c_device_pdf::put_rgb(int32_t color, const char* op) {
    double rgb[3];
    device_rgb(*this, color, rgb);
    for (int i = 0; i < 3; ++i) {
        if (i) put(" ");
        put_real(rgb[i]);
    }
    put(op);
}

void c_device_pdf::set_color(int32_t line, int32_t fill) {
    // The page comes first because opening one resets line_color and fill_color; comparing earlier
    // could leave out a colour the new page needs.
    begin_page_if_pending();
    if (line >= 0 && line != line_color) {
        put_rgb(line, " RG ");
        line_color = line;
    }
    if (fill >= 0 && fill != fill_color) {
        put_rgb(fill, " rg ");
        fill_color = fill;
    }
}

void c_device_pdf::set_linestyle(int32_t style) {
    begin_page_if_pending();
    if (style >= 0 && style <= 5) put_dash(style, 0, "d");
    line_style = style;
}

void c_device_pdf::set_thickness(double t) {
    begin_page_if_pending();
    put_line_width(t, pdf_path_words);
    thickness = t;
}

void c_device_pdf::path_begin() {
    begin_page_if_pending();
    if (path_depth == 0) dash_shifted = put_dash_phase("d");
    ++path_depth;
    last_path_point[0] = last_path_point[1] = -1.0;
}

void c_device_pdf::path_end() {
    --path_depth;
    // Inner ends only count down, so the whole nest is stroked by one S.
    if (path_depth > 0) return;
    put("S ");
    // The pattern of what follows starts afresh.
    if (dash_shifted) put_dash(line_style, 0, "d");
    dash_shifted = false;
}

void c_device_pdf::draw_line(double x0, double y0, double, double x1, double y1, double) {
    begin_page_if_pending();
    put_segment(x0, y0, x1, y1, pdf_path_words);
}

// Fills go by the even-odd rule (f*, b*), as on every device.
void c_device_pdf::fill_quad(const double* x, const double* y, const double*) {
    begin_page_if_pending();
    s_device_polygon p;
    if (!fit_to_device_range(4, x, y, p)) return;
    put_vertices(p, pdf_path_words);
    // b* closes the path, fills it and also strokes its edge in the current line colour;
    // fill_polygon's f* fills alone.
    put("b* ");
}

void c_device_pdf::fill_polygon(int64_t n, const double* x, const double* y, const double*) {
    begin_page_if_pending();
    s_device_polygon p;
    if (!fit_to_device_range(n, x, y, p)) return;
    put_vertices(p, pdf_path_words);
    put(" h f* ");
}

void c_device_pdf::fill_outlined(int64_t n, const double* x, const double* y, const double*, int32_t fill,
                                 int32_t outline) {
    begin_page_if_pending();
    // One operator paints fill and edge together, in place of the separate lines the base class
    // draws.
    set_color(outline, fill);
    s_device_polygon p;
    if (!fit_to_device_range(n, x, y, p)) return;
    put_vertices(p, pdf_path_words);
    put(" b* ");
}

void c_device_pdf::draw_text(const c_font& font, const char* text, const double* at, double size, double angle) {
    begin_page_if_pending();
    put("BT ");
    if (font.kind == 0) {
        const int32_t k = pdf_font_index(font.standard_index);
        const bool latin1 = font.encoding == 1;
        // Marks the font as used; without this end_page would not list it in the page's resources
        // and the name written next would mean nothing.
        unused_fonts &= ~(uint64_t(1) << (k + (latin1 ? latin1_bit : 0)));
        put(std::string("/") + standard_font_names[k] + (latin1 ? "-Latin1 " : "-default "));
        put_number(size);
        put(" Tf ");
    }
    if (angle != 0.0) {
        const double t = angle * std::numbers::pi / 180.0;
        // For 90 degrees the cosine comes out near 6e-17, which put_number writes as 0, so the
        // matrix reads 0 1 -1 0.
        const double m[4] = {std::cos(t), std::sin(t), -std::sin(t), std::cos(t)};
        for (double v : m) {
            put_number(v);
            put(" ");
        }
        put_coord(at[0]);
        put(" ");
        put_coord(at[1]);
        put(" Tm ");
    } else {
        put_coord(at[0]);
        put(" ");
        put_coord(at[1]);
        put(" Td ");
    }
    put(text_string_literal(font, text));
    put(" Tj ET ");
}

void c_device_pdf::draw_image(int32_t, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                              int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t,
                              const uint8_t* data) {
    // Tested before a page is opened, so a refused call writes nothing.
    if (channel != 0) raise_error(E_CHANNEL);
    begin_page_if_pending();
    const s_image_span sx = clip_image_span(x, x_size, columns, xsize);
    const s_image_span sy = clip_image_span(y, y_size, rows, ysize);
    if (sx.count <= 0 || sy.count <= 0) return;
    const int32_t nc = sx.count, nr = sy.count;
    const bool grey = decomposed && true_color == 0;
    // A PDF image fills a unit square, so the square is moved to its place and then stretched to
    // the display size.
    put("q 1 0 0 1 ");
    put_int(sx.position);
    put(" ");
    put_int(sy.position);
    put(" cm ");
    put_int(sx.display);
    put(" 0 0 ");
    put_int(sy.display);
    put(" 0 0 cm ");
    put("BI /Width ");
    put_int(nc);
    put(" /Height ");
    put_int(nr);
    put(" /BitsPerComponent 8 ");
    line_cstr(grey ? "/ColorSpace /DeviceGray " : "/ColorSpace /DeviceRGB ");
    line(" /Filter [ /ASCIIHexDecode ] ID");
    const s_image_rows image{data, columns, rows, true_color, grey ? 1 : 0, sx.first, nc};
    std::vector<uint8_t> bytes;
    // A PDF image starts with its top row.
    for (int32_t i = nr - 1; i >= 0; --i) {
        const int32_t from_bottom = sy.first + i;
        // With order set, data rows count from the top: of 100 rows, the one 99 from the bottom is
        // row 0.
        image_row_bytes(image, order ? rows - 1 - from_bottom : from_bottom, bytes);
        write_hex_lines(*this, bytes.data(), int64_t(bytes.size()));
    }
    end_line();
    line("EI Q");
}

}  // namespace tl
