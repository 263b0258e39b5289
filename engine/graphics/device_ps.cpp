/*
 * Turns drawing calls into PostScript text and keeps track of the document and page they belong
 * to. Nothing is written until a drawing or state call finds page_pending set; begin_document then
 * writes the header if no file is open, and starts a page. An erase ends the current page and
 * leaves the next one pending, while close_document adds the trailer with the totals that the
 * header deferred. The colour, font and re-encoding state held in the object mirrors what the
 * current page has already been told, so it must be reset whenever a page begins or ends.
 */
#include "graphics/device_ps.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "graphics/device_keywords.h"
#include "graphics/font.h"
#include "io/file_unit.h"

#include <cmath>
#include <ctime>
#include <numbers>

namespace tl {

namespace {

// Short names for the operators that the page code writes, so changing one here means changing the
// strings written below. Latin1 takes a new and an existing font name, copies the font's
// dictionary, replaces its Encoding and defines the copy under the new name.
constexpr const char* prolog_lines[] = {
    "%",
    "% tl functions begin",
    "%",
    "/RS { rectstroke } def",
    "/RF { rectfill   } def",
    "/RC { rectclip   } def",
    "%",
    "/N { newpath } def",
    "/M { moveto } def",
    "/L { lineto } def",
    "/C { closepath } def",
    "/S { stroke } def",
    // Every device fills by the even-odd rule.
    "/F { eofill } def",
    "%",
    "/RGB { setrgbcolor } def",
    "%",
    "/Latin1 { << exch findfont {} forall >>",
    "          begin /Encoding ISOLatin1Encoding 256 array copy def currentdict end",
    "          definefont pop } def",
    "%",
    "% tl functions end",
    "%",
};
static_assert(std::size(prolog_lines) == 22);

// The document's first lines, by the kind of document they belong to.
enum e_header_use : int32_t { ALWAYS, FOR_ENCAPSULATED, FOR_PAGES, WITH_DATE, WITH_PROLOG };
struct s_header_line {
    const char* text;
    e_header_use when;
};
// An encapsulated file can state its single page at once. A paged one writes (atend), and
// close_document supplies the count; the bounding box is deferred for both kinds.
constexpr s_header_line header_lines[] = {
    {"%!PS-Adobe-3.0 EPSF-3.0", FOR_ENCAPSULATED},
    {"%!PS-Adobe-3.0", FOR_PAGES},
    {"%%LanguageLevel: 2", ALWAYS},
    {"%%BoundingBox: (atend)", ALWAYS},
    {"%%Title: TL graphics", ALWAYS},
    {"%%Creator: TL " TL_VERSION_TEXT, ALWAYS},
    {"%%CreationDate: ", WITH_DATE},
    {"%%Pages: 1", FOR_ENCAPSULATED},
    {"%%Pages: (atend)", FOR_PAGES},
    {"%%PageOrder: Ascend", FOR_PAGES},
    {"%%DocumentData: Clean7bit", ALWAYS},
    {"%%EndComments", ALWAYS},
    {"%%BeginProlog", ALWAYS},
    {nullptr, WITH_PROLOG},
    {"%%EndProlog", ALWAYS},
};

// The words handed to the shared path writers. The third draws a segment and strokes it at once.
constexpr s_path_words ps_path_words = {" M ", " L ", " L S ", " setlinewidth "};

// A comment line of a box: the label, then the four corners.
void put_box_line(c_device_file& d, const char* label, const int32_t* box) {
    d.put_cstr(label);
    for (int i = 0; i < 4; ++i) {
        if (i) d.put(" ");
        d.put_int(box[i]);
    }
    d.line_end();
}

int32_t near_points(double inches) { return int32_t(std::trunc(inches * 72.0 + 0.499999999999999)); }

}  // namespace

c_device* make_device_ps(c_session& session) { return new c_device_ps(&session); }

c_device_ps::c_device_ps(c_session* owner) : c_device_file(owner) {
    kind = DEVICE_PS;
    name = "PS";
    file_name = "tl.ps";
    resolution = ps_resolution;
    char_width = ps_char_width;
    char_height = ps_char_height;
    x_size = device_units(x_inches);
    y_size = device_units(y_inches);
}

c_device_ps::~c_device_ps() {
    try {
        close_document();
    } catch (const c_error&) {
        // A destructor cannot report a failed write.
    }
}

std::string c_device_ps::help_text() {
    std::string t = "Current graphics device: PS\n    Filename: ";
    t += file_name.empty() ? "<none>" : file_name;
    t += "\n    Mode: ";
    t += landscape ? "Landscape, " : "Portrait, ";
    t += encapsulated ? "Encapsulated\n" : "Non-Encapsulated\n";
    t += "    Input Color Mode: Color\n    Output Color Model: RGB\n";
    t += offset_and_size_lines();
    t += "    # bits per image pixel: 24\n";
    return t;
}

void c_device_ps::reset() { reset_file_sysvars(); }

// The shared handlers get the first chance at a keyword, and only what they decline is compared
// with the PS device's own. An index that matches nothing is ignored.
void c_device_ps::set_keyword(int32_t index, c_data* cell) {
    if (common_device_keyword(*this, index, cell)) return;
    if (file_device_keyword(*this, index, cell)) return;
    if (device_font_keyword_index(*this, index, cell)) return;
    if (index == DK_ENCAPSULATED) {
        const int32_t flag = cell && cell->is_set() ? 1 : 0;
        // A document is wholly of one kind, so a real change closes the open one first. Setting
        // the same value again leaves it open.
        if (flag != encapsulated) {
            close_document();
            encapsulated = flag;
        }
    } else if (index == DK_FONT_INDEX) {
        // Accepts 3 to 20. A null cell counts as 0 and is therefore refused as well.
        const int32_t n = cell ? to_i4_strict(*cell, -(index + 1)) : 0;
        if (n < 3 || n > 20) raise_error_arg(E_RANGE, -(index + 1));
    }
}

void c_device_ps::erase() {
    // White is 16777215, the colour of blank paper, so no background rectangle is needed for it.
    if (erase_color == 16777215) erase_color = -1;
    end_page();
    // The next page starts only when something is drawn, so repeated erases produce no blank
    // pages.
    page_pending = 1;
}

// ---- document and pages ----

void c_device_ps::begin_document() {
    if (!has_output()) start_document();
    start_page();
}

void c_device_ps::start_document() {
    last_font_name.clear();
    last_font_size = 0.0;
    last_font_angle = 0.0;
    reencode_pending = ~uint64_t(0);
    page_count = 0;
    path_depth = 0;
    open_output();
    for (const s_header_line& h : header_lines) {
        if ((h.when == FOR_ENCAPSULATED && !encapsulated) || (h.when == FOR_PAGES && encapsulated)) continue;
        if (h.when == WITH_DATE) {
            // The C library's form keeps its own bare line feed.
            char when[32] = {};
            const std::time_t now = std::time(nullptr);
            put_cstr(h.text);
            if (ctime_r(&now, when)) put_with_line_feed(when, std::char_traits<char>::length(when));
        } else if (h.when == WITH_PROLOG) {
            for (const char* l : prolog_lines) line_cstr(l);
        } else {
            line_cstr(h.text);
        }
    }
    // Starts as an empty box: the lower corner at the largest integer and the upper at 0, so that
    // the first page's box replaces the lower values and later pages can only widen it.
    bounding_box[0] = bounding_box[1] = 2147483647;
    bounding_box[2] = bounding_box[3] = 0;
}

void c_device_ps::start_page() {
    ++page_count;
    if (!encapsulated) {
        put("%%Page: ");
        put_int(page_count);
        put(" ");
        put_int(page_count);
        line_end();
    } else if (page_count > 1) {
        // The page was already ended by the erase that made this one pending, so closing here adds
        // just the trailer. The file is complete before the error is raised.
        close_document();
        raise_error(E_INVDEVOP);  // an encapsulated file holds one page
    }
    line("%");
    line("%");
    line_cstr(landscape ? "%%PageOrientation: Landscape" : "%%PageOrientation: Portrait");
    double xo = x_offset, yo = y_offset;
    const double xs = x_inches, ys = y_inches;
    // In landscape the picture's x axis runs down the sheet, so the lower edge lies x_inches below
    // y_offset, cut to a whole point. With offsets 0.5 and 10.25 and a size of 9.5 by 7 inches, yo
    // is 0.75 and the box is 36 54 540 738.
    if (landscape) yo = std::trunc((yo - xs) * 72.0) / 72.0;
    // An encapsulated picture has its corner at the origin, whatever the offsets are.
    if (encapsulated) xo = yo = 0.0;
    const int32_t box[4] = {near_points(xo), near_points(yo), near_points(landscape ? xo + ys : xs + xo),
                            near_points(landscape ? yo + xs : yo + ys)};
    // Widens the document's box to take in this page, for the trailer.
    for (int i = 0; i < 2; ++i) {
        if (box[i] < bounding_box[i]) bounding_box[i] = box[i];
        if (box[i + 2] > bounding_box[i + 2]) bounding_box[i + 2] = box[i + 2];
    }
    put_box_line(*this, "%%PageBoundingBox: ", box);
    line("%%BeginPageSetup: ");
    // Paired with the restore in end_page, which undoes the page's scaling, colours and font
    // definitions.
    if (!encapsulated) line("/pgsave save def");
    put_int(box[0]);
    put(" ");
    // Landscape puts the origin at the upper left corner, and the 270 degree turn then points x
    // down the page and y to the right. In the example above that is 36 738.
    put_int(landscape ? box[3] : box[1]);
    put(" translate ");
    // Scales device units to points. At 2540 units an inch the factor is 72 / 2540, about 0.02835.
    put_real(72.0 / double(resolution));
    put(" dup scale");
    if (landscape) put(" 270 rotate");
    line_end();
    line("%%EndPageSetup: ");
    // The new page has been given no colour or font, so the remembered ones are dropped and the
    // first use of each is written out again.
    line_color = fill_color = -1;
    last_font_name.clear();
    last_font_size = 0.0;
    last_font_angle = 0.0;
    // Must be cleared before the background is painted, because set_color would otherwise begin
    // another page.
    page_pending = 0;
    if (erase_color >= 0) {
        set_color(-1, erase_color);
        put("0 0 ");
        put_int(x_size);
        put(" ");
        put_int(y_size);
        put(" RF ");
        set_color(-1, -1);
        erase_color = -1;
    }
}

// Does nothing to the file when no page is in progress, so erase followed by close_document writes
// showpage once.
void c_device_ps::end_page() {
    if (has_output() && !page_pending) {
        end_line();
        if (!encapsulated) {
            line("%%PageTrailer");
            line("pgsave restore");
        }
        line("showpage");
    }
    // The restore discards the re-encoded fonts, so each has to be defined again on the next page
    // that uses it.
    reencode_pending = ~uint64_t(0);
    page_pending = 1;
}

// Returns at once when no output is open, so it can be called repeatedly, as the destructor may do
// after an explicit close.
void c_device_ps::close_document() {
    if (!has_output()) return;
    if (page_count > 0) {
        end_page();
        if (!encapsulated) {
            put("%%Pages: ");
            put_int(page_count);
            line_end();
        }
        put_box_line(*this, "%%BoundingBox: ", bounding_box);
        line("%%EOF");
        close_output();
        return;
    }
    // A document without pages leaves an empty file.
    file_unit& u = *unit;
    close_output();
    u.free = 0;
    try {
        unit_open(u, file_name.c_str(), UK_FILE_WRITE, 0);
    } catch (...) {
        // If the reopening failed, the unit goes back to being free; one that did open keeps its
        // state. The error is passed on either way.
        if (!u.open) u.free = 1;
        throw;
    }
    unit_close(u);
}

// ---- drawing ----

void c_device_ps::write_color(int32_t color) {
    if (color == line_color) return;
    double rgb[3];
    device_rgb(*this, color, rgb);
    for (int i = 0; i < 3; ++i) {
        if (i) put(" ");
        put_real(rgb[i]);
    }
    put(" RGB ");
    line_color = fill_color = color;
}

// A negative value leaves that colour alone. When both are given, the fill is written last and
// stays current for strokes too.
void c_device_ps::set_color(int32_t line, int32_t fill) {
    begin_page_if_pending();
    if (line >= 0) write_color(line);
    if (fill >= 0) write_color(fill);
}

void c_device_ps::set_linestyle(int32_t style) {
    begin_page_if_pending();
    // Only styles 0 to 5 write a dash pattern; other values are just remembered.
    if (style >= 0 && style <= 5) put_dash(style, 0, "setdash");
    line_style = style;
}

void c_device_ps::set_thickness(double t) {
    begin_page_if_pending();
    put_line_width(t, ps_path_words);
    thickness = t;
}

// Calls may be nested, and only the outermost pair writes the newpath and the stroke. Each begin,
// nested or not, resets the remembered point.
void c_device_ps::path_begin() {
    begin_page_if_pending();
    if (path_depth == 0) {
        dash_shifted = put_dash_phase("setdash");
        put("N ");
    }
    ++path_depth;
    last_path_point[0] = last_path_point[1] = -1.0;
}

void c_device_ps::path_end() {
    --path_depth;
    if (path_depth > 0) return;
    put("S ");
    // The pattern of what follows starts afresh.
    if (dash_shifted) put_dash(line_style, 0, "setdash");
    dash_shifted = false;
}

void c_device_ps::draw_line(double x0, double y0, double, double x1, double y1, double) {
    begin_page_if_pending();
    // Inside an open path a newpath would throw away the segments collected so far, so it is
    // written only for a line on its own.
    if (path_depth == 0) put(" N ");
    put_segment(x0, y0, x1, y1, ps_path_words);
}

void c_device_ps::fill_quad(const double* x, const double* y, const double*) {
    begin_page_if_pending();
    s_device_polygon p;
    // When the vertices cannot be fitted, the shape is skipped before any path is started.
    if (!fit_to_device_range(4, x, y, p)) return;
    put("N ");
    put_vertices(p, ps_path_words);
    put("C F ");
}

void c_device_ps::fill_polygon(int64_t n, const double* x, const double* y, const double*) {
    begin_page_if_pending();
    s_device_polygon p;
    if (!fit_to_device_range(n, x, y, p)) return;
    put("N ");
    put_vertices(p, ps_path_words);
    put(" C F ");
}

// Writes font definitions and selections only when they differ from what the page already has,
// then moves to the position and shows the string.
void c_device_ps::draw_text(const c_font& font, const char* text, const double* at, double size, double angle) {
    begin_page_if_pending();
    const int32_t k = font.standard_index;
    const bool latin1 = font.encoding == 1;
    // The mask has 64 bits, so an index outside 0 to 63 gets no bit; shifting by it would be
    // undefined.
    const uint64_t bit = k >= 0 && k < 64 ? uint64_t(1) << k : 0;
    if (latin1 && (reencode_pending & bit)) {
        put("/" + font.name + "-Latin1");
        put(" ");
        put("/" + font.name);
        put(" Latin1 ");
        reencode_pending &= ~bit;
        // An impossible size forces the selection below to be written again after the font is
        // defined.
        last_font_size = -1.0;
    }
    const std::string selected = latin1 ? font.name + "-Latin1" : font.name;
    if (size != last_font_size || angle != last_font_angle || selected != last_font_name) {
        put("/" + selected);
        put(" ");
        if (angle != 0.0) {
            const double t = angle * std::numbers::pi / 180.0;
            // Size and rotation go into one font matrix. Size 100 at 30 degrees gives about 86.6
            // 50 -50 86.6 0 0.
            const double m[6] = {size * std::cos(t), size * std::sin(t), -size * std::sin(t), size * std::cos(t), 0, 0};
            put("[");
            for (double v : m) {
                put_real(v);
                put(" ");
            }
            put("] ");
        } else {
            put_real(size);
        }
        put(" selectfont ");
        last_font_name = selected;
        last_font_size = size;
        last_font_angle = angle;
    }
    put_coord(at[0]);
    put(" ");
    put_coord(at[1]);
    put(" M ");
    put(text_string_literal(font, text));
    put(" show ");
}

// Clips the image to the page, maps it to a unit square scaled to its displayed size, and writes
// the samples as hexadecimal behind the image operator. Separate channels are refused before a
// page is started.
void c_device_ps::draw_image(int32_t, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                             int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t,
                             const uint8_t* data) {
    if (channel != 0) raise_error(E_CHANNEL);
    begin_page_if_pending();
    const s_image_span sx = clip_image_span(x, x_size, columns, xsize);
    const s_image_span sy = clip_image_span(y, y_size, rows, ysize);
    // Nothing of the image falls on the page. The test comes before gsave, so no unmatched save is
    // left in the file.
    if (sx.count <= 0 || sy.count <= 0) return;
    const int32_t nc = sx.count, nr = sy.count;
    const bool grey = decomposed && true_color == 0;
    line("gsave ");
    put("/picstr ");
    // The buffer holds one row: one byte a pixel for grey, three for colour.
    put_int(grey ? nc : 3 * nc);
    put(" string def ");
    line_end();
    put_int(sx.position);
    put(" ");
    put_int(sy.position);
    put(" translate ");
    put_int(sx.display);
    put(" ");
    put_int(sy.display);
    put(" scale ");
    put_int(nc);
    put(" ");
    put_int(nr);
    put(" 8 ");
    put("[ ");
    put_int(nc);
    put(" 0 0 ");
    put_int(nr);
    put(" 0 0 ]");
    line_end();
    line("{ currentfile picstr readhexstring pop }");
    // Lines a row takes at 72 hex digits each, rounded up. For 100 columns, grey needs 200 digits
    // and 3 lines, and colour needs 600 digits and 9.
    const int64_t per_row = grey ? nc / 36 + ((2 * nc) % 72 != 0) : nc / 12 + ((6 * nc) % 72 != 0);
    put("%%BeginData: ");
    // The extra 1 counts the operator line, which stands inside the data section. Fifty colour
    // rows of 9 lines give 451. The count must match what is written, so it depends on
    // write_hex_lines breaking at the same width.
    put_int(int64_t(nr) * per_row + 1);
    put(" Hex Lines");
    line_end();
    line_cstr(grey ? "image" : "false 3 colorimage");
    const s_image_rows image{data, columns, rows, true_color, grey ? 1 : 0, sx.first, nc};
    std::vector<uint8_t> bytes;
    // Rows go bottom up; with the order flag the array's first row is the top one.
    for (int32_t i = 0; i < nr; ++i) {
        const int32_t from_bottom = sy.first + i;
        // With order set and 10 rows, the bottom row of the picture comes from array row 9.
        image_row_bytes(image, order ? rows - 1 - from_bottom : from_bottom, bytes);
        write_hex_lines(*this, bytes.data(), int64_t(bytes.size()));
    }
    line("%%EndData");
    line("grestore");
}

}  // namespace tl
