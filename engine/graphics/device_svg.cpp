#include "graphics/device_svg.h"

#include "core/error.h"
#include "graphics/color_table.h"
#include "graphics/device_keywords.h"
#include "graphics/device_ps.h"
#include "io/file_unit.h"

#include <algorithm>

namespace tl {

namespace {

// The header; lines 8 to 10 are completed with the sizes.
constexpr const char* header_lines[] = {
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>",
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\"",
    "  \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">",
    "<svg",
    "  xmlns=\"http://www.w3.org/2000/svg\"",
    "  xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
    "  xml:space=\"preserve\"",
    "  width=\"",
    "  height=\"",
    "  viewBox=\"0 0 ",
    "  zoomAndPan=\"disable\" >",
    "<g stroke=\"rgb(0,0,0)\">",
};
static_assert(std::size(header_lines) == 12);

std::string g_text(double v) {
    std::string s;
    c_device_file::append_real(s, v);
    return s;
}

constexpr int32_t svg_resolution = 72;

// How far around the picture, in device units, lines and cells are cut: renderers draw a line
// toward a coordinate far outside the picture in the wrong direction, while the one-unit strokes
// and the cuts themselves stay out of sight this far out.
constexpr double svg_cut_margin = 64;

// A length in PS units as SVG units, to the nearest.
constexpr int32_t svg_units(int32_t ps_units) {
    return (ps_units * svg_resolution + ps_resolution / 2) / ps_resolution;
}

}  // namespace

c_device* make_device_svg(c_session& session) { return new c_device_svg(&session); }

c_device_svg::c_device_svg(c_session* owner) : c_device_file(owner) {
    kind = DEVICE_SVG;
    name = "SVG";
    // The PS device's default characters, the same fraction of the same page.
    char_width = svg_units(ps_char_width);
    char_height = svg_units(ps_char_height);
}

c_device_svg::~c_device_svg() {
    try {
        close_document();
    } catch (const c_error&) {
        // A destructor cannot report a failed write.
    }
}

void c_device_svg::reset() {
    file_name = "tl.svg";
    x_inches = 7.0, y_inches = 5.0;
    x_offset = 0.75, y_offset = 5.0;
    landscape = 0;
    inches = 1;
    resolution = svg_resolution;
    x_size = device_units(x_inches);
    y_size = device_units(y_inches);
    decomposed = 1;
    reset_file_sysvars();
}

void c_device_svg::set_keyword(int32_t index, c_data* cell) {
    if (common_device_keyword(*this, index, cell)) return;
    file_device_keyword(*this, index, cell);
}

void c_device_svg::begin_job() {
    line_color = fill_color = -1;
    if (!has_output()) write_header();
}

void c_device_svg::end_job() {
    if (has_output())
        for (; open_groups_ > 0; --open_groups_) line("</g>");
    open_groups_ = 0;
    path_depth = 0;
}

void c_device_svg::group_begin() {
    line("<g>");
    ++open_groups_;
}

void c_device_svg::group_end() {
    line("</g>");
    if (open_groups_ > 0) --open_groups_;
}

void c_device_svg::write_header() {
    x_size = device_units(x_inches);
    y_size = device_units(y_inches);
    path_depth = 0;
    page_count = 0;
    open_output();
    for (int i = 0; i < 7; ++i) line_cstr(header_lines[i]);
    line_cstr((header_lines[7] + g_text(x_inches) + "in\"").c_str());
    line_cstr((header_lines[8] + g_text(y_inches) + "in\"").c_str());
    line_cstr((header_lines[9] + std::to_string(x_size) + " " + std::to_string(y_size) + "\"").c_str());
    line_cstr(header_lines[10]);
    line_cstr(header_lines[11]);
    header_end = position();
}

void c_device_svg::erase() {
    if (has_output() && position() != header_end) raise_error(E_INVDEVOP);  // one picture per file
}

c_window_clip c_device_svg::picture_box() const {
    c_window_clip box;
    box.set_rect(-svg_cut_margin, -svg_cut_margin, x_size - 1 + svg_cut_margin, y_size - 1 + svg_cut_margin);
    return box;
}

void c_device_svg::draw_line(double x0, double y0, double, double x1, double y1, double) {
    c_window_clip::s_segment cut{x0, y0, 0, x1, y1, 0};
    if (!picture_box().cut_segment(cut)) return;
    x0 = cut.x0, y0 = cut.y0, x1 = cut.x1, y1 = cut.y1;
    const double top = double(y_size - 1);
    line_text_.assign("  <line x1=\"");
    append_real(line_text_, x0);
    line_text_.append("\" y1=\"");
    append_real(line_text_, top - y0);
    line_text_.append("\" x2=\"");
    append_real(line_text_, x1);
    line_text_.append("\" y2=\"");
    append_real(line_text_, top - y1);
    line_text_.append("\"/>");
    put(line_text_);
    line_end();
}

void c_device_svg::fill_quad(const double* x, const double* y, const double*) {
    s_device_polygon p;
    if (!fit_to_clip(picture_box(), 4, x, y, p)) return;
    line_text_.assign("  <polygon points=\"");
    for (int64_t i = 0; i < p.n; ++i) {
        if (i) line_text_ += ' ';
        line_text_ += std::to_string(device_coord(p.x[i])) + "," +
                      std::to_string(int64_t(y_size) - device_coord(p.y[i]) - 1);
    }
    line_text_ += "\" />";
    put(line_text_);
    line_end();
}

// SVG fills quadrilaterals only. A cell the plot window cut to more corners (a convex piece of a
// convex cell) is filled as a fan of quadrilaterals from its first corner, the last one folded to
// a triangle where the count asks; the outline is the whole piece's.
void c_device_svg::fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                                 int32_t outline) {
    if (n <= 4) {
        c_device::fill_outlined(n, x, y, z, fill, outline);
        return;
    }
    set_color(-1, fill);
    for (int64_t k = 1; k + 1 < n; k += 2) {
        const int64_t corner[4] = {0, k, k + 1, std::min(k + 2, n - 1)};
        double qx[4], qy[4], qz[4];
        for (int i = 0; i < 4; ++i) qx[i] = x[corner[i]], qy[i] = y[corner[i]], qz[i] = z[corner[i]];
        fill_quad(qx, qy, qz);
    }
    outline_corners(n, x, y, z, outline);
}

void c_device_svg::fill_polygon(int64_t, const double*, const double*, const double*) {
    raise_error_text(E_NOTIMP, "filled polygons on the SVG device");
}

void c_device_svg::draw_image(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t, const uint8_t*) {
    raise_error_text(E_NOTIMP, "SVG image");
}

std::string c_device_svg::rgb_text(int32_t color) const {
    uint8_t r = 0, g = 0, b = 0;
    color_value_rgb(decomposed, color, r, g, b);
    return "\"rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")\"";
}

void c_device_svg::set_group_color(int32_t color) {
    line("</g>");
    const std::string rgb = rgb_text(color);
    put("<g stroke=" + rgb + " fill=" + rgb + " stroke-width=\"1\">");
    line_end();
}

void c_device_svg::set_color(int32_t line, int32_t fill) {
    if (line >= 0) {
        set_group_color(line);
        line_color = line;
    }
    if (fill >= 0) {
        set_group_color(fill);
        fill_color = fill;
    }
}

void c_device_svg::close_document() {
    if (!has_output()) return;
    line("</g>");
    line("</svg>");
    close_output();
}

}  // namespace tl
