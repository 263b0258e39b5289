/*
 * Turns colours, line styles, polylines, polygons and image bytes into QPainter calls and QImage
 * pixels, and reads pixels back into BYTE arrays. Shapes within qt_exact_limit go to Qt as they
 * are, while farther fills and wide lines are first cut to a box around the painter's area. A path
 * runs from begin through add_segment to the outermost end; its buffer hands polylines to
 * draw_polyline_in_phase, which carries the dash phase from one to the next. For images,
 * place_image clips against the device, and its skips and visible sizes fit the arguments of
 * image_from_data and replace_channel.
 */
#include "graphics/qt/qt_drawing.h"

#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/type_table.h"
#include "graphics/color_table.h"
#include "graphics/device.h"
#include "graphics/device_range.h"
#include "graphics/qt/image_memory.h"
#include "graphics/window_clip.h"

#include <algorithm>
#include <cmath>

namespace tl {

QColor device_color(const c_device& d, int32_t color) {
    uint8_t r, g, b;
    color_value_rgb(d.decomposed, color, r, g, b);
    return QColor(r, g, b);
}

int pen_width(double thickness) {
    // The limit is applied while the value is still a double, and the cast then drops the
    // fraction: a thickness of 2.9 gives 2 and 0.5 gives 0.
    return static_cast<int>(std::min(clamp_to_device_range(thickness), double(qt_widest_pen)));
}

void set_pen_line_style(QPen& pen, int32_t style, bool wide_dots) {
    static constexpr Qt::PenStyle styles[6] = {Qt::SolidLine,   Qt::DotLine,        Qt::DashLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::DashLine};
    // Styles outside 0..5 take the nearest end, which keeps the index inside the table: -1 draws
    // solid, 9 draws as style 5.
    const int32_t s = style < 0 ? 0 : (style > 5 ? 5 : style);
    if (s == 1 && wide_dots)
        pen.setDashPattern({1.0, 5.0});
    else
        pen.setStyle(styles[s]);
}

namespace {

double polyline_length(const QPolygonF& line) {
    // Summed in the units of the points given; a line of one point or none has length 0.
    double length = 0.0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF d = line[i] - line[i - 1];
        length += std::hypot(d.x(), d.y());
    }
    return length;
}

// A shape smaller than a pixel both ways (a plotted dot, a symbol at a small SYMSIZE) lights
// the pixel under its centre, which the rasteriser alone may leave dark.
void light_tiny(QPainter& painter, const QPolygonF& shape, const QColor& color) {
    const QRectF box = shape.boundingRect();
    // Either side reaching a whole pixel ends it here, so a thin but long line gets no extra
    // pixel.
    if (shape.isEmpty() || box.width() >= 1.0 || box.height() >= 1.0) return;
    const QPointF c = box.center();
    // Floor, not a cast, picks the pixel: a centre at -0.3 belongs to pixel -1, where truncation
    // would give 0.
    painter.fillRect(QRectF(std::floor(c.x()), std::floor(c.y()), 1.0, 1.0), color);
}

bool beyond_exact(const QPointF& p) {
    // Written as a negated "within" test so that a NaN coordinate, for which every comparison is
    // false, counts as beyond and takes the cutting route.
    return !(std::fabs(p.x()) <= qt_exact_limit && std::fabs(p.y()) <= qt_exact_limit);
}

bool any_beyond_exact(const QPolygonF& points) { return std::any_of(points.begin(), points.end(), beyond_exact); }

// A pen whose lines Qt fills as shapes.
bool wide_pen(const QPen& pen) { return pen.style() != Qt::NoPen && !pen.isCosmetic() && pen.widthF() > 1.0; }

// The painter's area grown by more than a line of its pen reaches past its middle, so that
// what is cut away and the cuts themselves stay out of sight.
c_window_clip cut_box(const QPainter& painter) {
    const QRect area = painter.window();
    // With a pen 10 wide the box reaches 84 units past the area on each side, while the line
    // itself reaches only 5 from its middle.
    const double reach = 64.0 + 2.0 * painter.pen().widthF();
    c_window_clip box;
    // Left plus width is used because QRect::right() is one less than that.
    box.set_rect(area.left() - reach, area.top() - reach, area.left() + area.width() + reach,
                 area.top() + area.height() + reach);
    return box;
}

// Strokes the line through the points (back to the first when closed) with the painter's wide
// pen, cut to the box: each piece left starts its dashes where the whole line, `along` pattern
// units in, has them there, and a closed solid line's pieces meeting at its first point stay
// one line, joined there as before.
void stroke_cut(QPainter& painter, const QPolygonF& line, bool closed, double along) {
    const QPen pen = painter.pen();
    const bool dashed = pen.style() != Qt::SolidLine;
    // Dash offsets count in pen widths, so distances are divided by this before they are added to
    // `along`.
    const double unit = std::max(1.0, pen.widthF());
    const c_window_clip box = cut_box(painter);
    struct s_piece {
        QPolygonF points;
        double offset;
        bool from_start, to_end;
    };
    std::vector<s_piece> pieces;
    // A closed line has one more edge than an open one, from the last point back to the first; the
    // modulo below supplies its end point.
    const qsizetype n = line.size(), edges = closed ? n : n - 1;
    double walked = 0.0;
    bool open = false;
    for (qsizetype i = 0; i < edges; ++i) {
        const QPointF a = line[i], b = line[(i + 1) % n];
        c_window_clip::s_segment s{a.x(), a.y(), 0, b.x(), b.y(), 0};
        if (box.cut_segment(s)) {
            // A new piece starts after a gap, or when the box cut off this edge's start; otherwise
            // the edge goes on from the end of the piece before it, so their join is kept.
            if (!open || s.start_cut) {
                // The offset is the distance from the line's first point to the piece's start,
                // hidden parts included. With a pen 4 wide, a piece starting 200 units along has
                // an offset of 50 more than `along`.
                const double offset = along + (walked + std::hypot(s.x0 - a.x(), s.y0 - a.y())) / unit;
                pieces.push_back({QPolygonF{QPointF(s.x0, s.y0)}, offset, i == 0 && !s.start_cut, false});
                open = true;
            }
            pieces.back().points << QPointF(s.x1, s.y1);
            open = !s.end_cut;
            // Stays true only when the last edge is reached uncut, so the piece ends at the line's
            // very last point.
            pieces.back().to_end = open && i == edges - 1;
        } else {
            open = false;
        }
        // Counts the full edge whether or not any of it showed, since later offsets are measured
        // along the whole line.
        walked += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    if (closed && !dashed && pieces.size() > 1 && pieces.front().from_start && pieces.back().to_end) {
        // The last piece ends at the point where the first one starts, so that point is left out
        // when the two are put together. Dashed pieces stay apart because each has its own offset.
        pieces.back().points.append(pieces.front().points.mid(1));
        pieces.erase(pieces.begin());
    }
    for (const s_piece& piece : pieces) {
        // The offset goes on a copy, since setting it turns a pen's style into CustomDashLine; the
        // painter gets its own pen back after the loop.
        QPen shifted = pen;
        if (dashed) shifted.setDashOffset(piece.offset);
        painter.setPen(shifted);
        painter.drawPolyline(piece.points);
    }
    painter.setPen(pen);
}

// A polygon beyond Qt's exact range: filled cut to the box; outlined whole by a one-pixel pen,
// else cut along its edges.
void draw_far_polygon(QPainter& painter, const QPolygonF& polygon) {
    const qsizetype n = polygon.size();
    std::vector<double> x, y;
    x.reserve(static_cast<size_t>(n));
    y.reserve(static_cast<size_t>(n));
    for (const QPointF& p : polygon) x.push_back(p.x()), y.push_back(p.y());
    c_window_clip::s_polygon part;
    cut_box(painter).cut_polygon(n, x.data(), y.data(), nullptr, part);
    const QPen pen = painter.pen();
    // Fewer than three corners left means that nothing of the fill lies in the box; the outline is
    // still handled below.
    if (part.x.size() >= 3) {
        QPolygonF cut;
        for (size_t i = 0; i < part.x.size(); ++i) cut << QPointF(part.x[i], part.y[i]);
        // Filled without a pen, because the cut polygon has edges along the box that do not belong
        // to the outline.
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(cut, Qt::OddEvenFill);
        painter.setPen(pen);
    }
    if (pen.style() == Qt::NoPen) return;
    if (wide_pen(pen)) {
        stroke_cut(painter, polygon, true, 0.0);
        return;
    }
    const QBrush brush = painter.brush();
    // The brush is taken off so that the whole polygon is only outlined here and Qt does not fill
    // it again beyond its exact range.
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    painter.setBrush(brush);
}

}  // namespace

// Draws the polyline with the pen, a wide pen's beyond Qt's exact range cut.
void draw_polyline(QPainter& painter, const QPolygonF& line, double along) {
    if (wide_pen(painter.pen()) && any_beyond_exact(line))
        stroke_cut(painter, line, false, along);
    else
        painter.drawPolyline(line);
}

void draw_segment(QPainter& painter, const QPointF& a, const QPointF& b) {
    if (wide_pen(painter.pen()) && (beyond_exact(a) || beyond_exact(b)))
        draw_polyline(painter, QPolygonF{a, b}, 0.0);
    else
        painter.drawLine(a, b);
}

void draw_polyline_in_phase(QPainter& painter, const double* xy, int32_t n, s_dash_phase& phase) {
    QPolygonF line;
    line.reserve(n);
    for (int32_t i = 0; i < n; ++i) line << QPointF(xy[2 * i], xy[2 * i + 1]);
    // The pattern carries on only if this polyline starts at exactly the point where the last one
    // ended; any other start begins the pattern again. The line needs at least one point, as its
    // last point is stored below.
    if (!phase.drawn || line.first() != phase.end) phase.along = 0.0;
    const QPen pen = painter.pen();
    const bool dashed = pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen;
    if (pen.style() == Qt::SolidLine) light_tiny(painter, line, pen.color());
    if (!dashed) {
        // A solid line has no pattern to keep.
        draw_polyline(painter, line, 0.0);
        phase.drawn = true;
        phase.end = line.last();
        return;
    }
    // The cut route takes the phase as a starting distance and adds each piece's own offset to it;
    // the uncut route needs just one shift of the pen.
    if (wide_pen(pen) && any_beyond_exact(line)) {
        stroke_cut(painter, line, false, phase.along);
    } else if (phase.along != 0.0) {
        QPen shifted = pen;
        shifted.setDashOffset(phase.along);
        painter.setPen(shifted);
        painter.drawPolyline(line);
        painter.setPen(pen);
    } else {
        painter.drawPolyline(line);
    }
    // Dash lengths count in pen widths (a width below 1 counts as 1), on the device for a
    // cosmetic pen.
    const double unit = pen.widthF() < 1.0 ? 1.0 : pen.widthF();
    // A cosmetic pen keeps its width and dashes under the painter's transform, so its length is
    // measured in device pixels, not in the line's own units.
    const double length = polyline_length(pen.isCosmetic() ? painter.deviceTransform().map(line) : line);
    // A polyline 30 long drawn with a pen 3 wide moves the phase on by 10 units.
    phase.along += length / unit;
    phase.drawn = true;
    phase.end = line.last();
}

void c_qt_path::clear() {
    buffer_.clear();
    phase_.restart();
}

void c_qt_path::begin(c_device& d) {
    // Only the outermost opening empties the buffer; a nested one adds to the path already
    // collected, though it too resets the last point to (-1, -1).
    if (d.path_depth == 0) clear();
    ++d.path_depth;
    d.last_path_point[0] = d.last_path_point[1] = -1.0;
}

void c_qt_path::end(c_device& d, QPainter* painter) {
    // A closing without an opening is ignored, so the depth does not go below zero.
    if (d.path_depth <= 0) return;
    if (--d.path_depth == 0) flush(painter);
}

void c_qt_path::add_segment(c_device& d, QPainter& painter, double x0, double y0, double x1, double y1) {
    // A dashed curve stays one polyline: the rasteriser steps its pattern by whole pixels, which
    // no dash offset carried from one polyline to the next can match for dense points.
    const Qt::PenStyle style = painter.pen().style();
    const bool dashed = style != Qt::SolidLine && style != Qt::NoPen;
    // The buffer may draw through the callback while segments are still coming in; phase_ is
    // passed by reference so that the next polyline can take up the pattern.
    buffer_.add_segment(
        x0, y0, x1, y1, d.last_path_point,
        [&](const double* xy, int32_t n) { draw_polyline_in_phase(painter, xy, n, phase_); }, dashed);
}

void c_qt_path::flush(QPainter* painter) {
    if (painter)
        buffer_.flush([&](const double* xy, int32_t n) { draw_polyline_in_phase(*painter, xy, n, phase_); });
    // Runs without a painter too: the held segments are then dropped undrawn, and the next path
    // starts with a fresh pattern.
    clear();
}

namespace {

// Clamped before the cast, because converting a double that does not fit an int is undefined.
int pixel_of(double v) { return static_cast<int>(clamp_to_device_range(v)); }

}  // namespace

QRect window_mask_rect(int32_t y_size, double x0, double y0, double x1, double y1) {
    const double top = double(y_size) - 1;
    // Flipping y swaps the corners' roles: the upper edge y1 gives the top row. On a device 100
    // rows high, y 10..20 becomes rows 79..89, and QRect built from two points includes both, 11
    // rows in all.
    return QRect(QPoint(pixel_of(x0), pixel_of(top - y1)), QPoint(pixel_of(x1), pixel_of(top - y0)));
}

QPolygon window_mask_polygon(int32_t y_size, int64_t n, const double* x, const double* y) {
    QPolygon polygon;
    // Here the clamp comes before the flip, so the subtraction works on integers already in range;
    // y = 0 lands on the last row, y_size - 1.
    for (int64_t i = 0; i < n; ++i) polygon << QPoint(pixel_of(x[i]), y_size - pixel_of(y[i]) - 1);
    return polygon;
}

void draw_polygon_lit(QPainter& painter, const QPolygonF& polygon) {
    if (any_beyond_exact(polygon)) {
        draw_far_polygon(painter, polygon);
        return;
    }
    painter.drawPolygon(polygon, Qt::OddEvenFill);
    const QBrush& brush = painter.brush();
    // The dot takes the fill colour when there is a brush, else the colour of the outline.
    light_tiny(painter, polygon, brush.style() != Qt::NoBrush ? brush.color() : painter.pen().color());
}

void raise_channel_error(int32_t channel) {
    c_error e = c_error::with_text(E_INTERN, "image channel");
    e.arg_flags |= ERROR_ARG_NUMBER;
    e.number = channel;
    throw e;
}

namespace {

// One axis: start s and length against size; the skipped part and the visible length.
void clip_axis(int32_t& s, int32_t length, int32_t size, int32_t& skip, int32_t& visible) {
    if (s < 0) {
        skip = -s;
        s = 0;
        visible = std::min(size, length - skip);
    } else {
        skip = 0;
        visible = std::min(length, size - s);
    }
}

}  // namespace

bool place_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t area_width,
                 int32_t area_height, s_image_place& p) {
    if (xsize <= 0 || ysize <= 0) return false;
    if (position >= 0) {
        int32_t n = area_width / xsize;
        if (n < 1) n = 1;  // an image wider than the area takes a row of its own
        // Cells run left to right from the top left corner, then downwards. In an area 100 wide
        // with images 30 wide, n is 3, so position 4 is the second cell of the second row, at x =
        // 30.
        x = xsize * (position % n);
        y = area_height - ysize * (position / n + 1);
    }
    clip_axis(x, xsize, area_width, p.skip_x, p.width);
    clip_axis(y, ysize, area_height, p.skip_y, p.height);
    p.x = x;
    p.y = y;
    // Uses y after clipping, so an image starting below the device has its bottom visible row on
    // the device's last row.
    p.bottom_row = (area_height - 1) - y;
    return p.width > 0 && p.height > 0;
}

namespace {

// Data row of visible row k (k = 0 the bottom row shown).
int64_t data_row(int32_t k, int32_t rows, int32_t order, int32_t skip_y) {
    // With 10 rows and 2 skipped, k = 0 reads row 2, or row 7 when order is set, and k then counts
    // up or down from there.
    return order ? int64_t(rows - 1 - skip_y) - k : int64_t(skip_y) + k;
}

}  // namespace

QImage image_from_data(const c_device& d, const uint8_t* data, int32_t columns, int32_t rows, int32_t true_color,
                       int32_t order, int32_t w, int32_t h, int32_t skip_x, int32_t skip_y) {
    QImage image(w, h, QImage::Format_RGB888);
    require_image(image, w, h, 24);
    // Widened to 64 bits before multiplying, as the offsets into large data can exceed an int32_t.
    const int64_t plane = int64_t(columns) * rows;
    uint8_t table[3][256];
    // The colour table is read once into a local copy instead of three times for each pixel; the
    // copy is filled, and read, only for indexed data without decomposed colour.
    if (true_color == 0 && !d.decomposed)
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t v = 0; v < 256; ++v) table[c][v] = color_table_entry(c, uint8_t(v));
    for (int32_t k = 0; k < h; ++k) {
        const int64_t row = data_row(k, rows, order, skip_y);
        // Rows are visited from the bottom up while QImage stores the top row first. Each row is
        // fetched by scanLine, since RGB888 lines may be padded to a multiple of four bytes.
        uint8_t* out = image.scanLine(h - 1 - k);
        switch (true_color) {
            case 0: {
                const uint8_t* p = data + row * columns + skip_x;
                for (int32_t i = 0; i < w; ++i) {
                    const uint8_t v = p[i];
                    out[3 * i] = d.decomposed ? v : table[0][v];
                    out[3 * i + 1] = d.decomposed ? v : table[1][v];
                    out[3 * i + 2] = d.decomposed ? v : table[2][v];
                }
                break;
            }
            case 1:
                // The three colours of a pixel lie side by side, [3, columns, rows], which is
                // already the layout of an RGB888 line.
                std::copy_n(data + 3 * (row * columns + skip_x), 3 * w, out);
                break;
            case 2: {
                // Each data row holds a full line of red, then of green, then of blue: [columns,
                // 3, rows].
                const uint8_t* p = data + 3 * row * columns + skip_x;
                for (int32_t i = 0; i < w; ++i) {
                    out[3 * i] = p[i];
                    out[3 * i + 1] = p[i + columns];
                    out[3 * i + 2] = p[i + 2 * columns];
                }
                break;
            }
            default: {
                // Any other value reads three whole planes one after the other: [columns, rows,
                // 3].
                const uint8_t* p = data + row * columns + skip_x;
                for (int32_t i = 0; i < w; ++i) {
                    out[3 * i] = p[i];
                    out[3 * i + 1] = p[i + plane];
                    out[3 * i + 2] = p[i + 2 * plane];
                }
                break;
            }
        }
    }
    return image;
}

void replace_channel(const c_device& d, QImage& image, const uint8_t* data, int32_t columns, int32_t order,
                     int32_t rows, int32_t w, int32_t h, int32_t skip_x, int32_t skip_y, int32_t channel) {
    if (channel < 1 || channel > 3) raise_channel_error(channel);
    if (image.format() != QImage::Format_RGB32) {
        // The size is noted before the conversion replaces the image, so that the result can be
        // checked against it.
        const int32_t iw = image.width(), ih = image.height();
        image = image.convertToFormat(QImage::Format_RGB32);
        require_image(image, iw, ih, 32);
    }
    // Only the part common to the image and the data is changed; pixels outside it keep all their
    // channels.
    const int32_t shown_h = std::min(image.height(), h);
    const int32_t shown_w = std::min(image.width(), w);
    // RGB32 pixels are 0xffRRGGBB words.
    const int shift = channel == 1 ? 16 : (channel == 2 ? 8 : 0);
    for (int32_t k = 0; k < shown_h; ++k) {
        const int64_t row = data_row(k, rows, order, skip_y);
        const uint8_t* p = data + row * columns + skip_x;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(shown_h - 1 - k));
        for (int32_t i = 0; i < shown_w; ++i) {
            const uint8_t v = d.decomposed ? p[i] : color_table_entry(channel - 1, p[i]);
            // Clears the channel's byte, then puts the new one in: for channel 2, the value 0x40
            // turns 0xFF102030 into 0xFF104030.
            out[i] = (out[i] & ~(QRgb(0xFF) << shift)) | (QRgb(v) << shift);
        }
    }
}

void image_to_bytes(const QImage& source, int32_t true_color, int32_t order, int32_t channel, c_data& result) {
    // The rectangle reader steps three bytes per pixel, so any other format is converted first; an
    // image already in RGB888 is only shared.
    const QImage image = source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    require_image(image, source.width(), source.height(), 24);
    image_rect_to_bytes(image, image.rect(), true_color, order, channel, result);
}

void image_rect_to_bytes(const QImage& image, const QRect& rect, int32_t true_color, int32_t order, int32_t channel,
                         c_data& result) {
    const int32_t w = rect.width(), h = rect.height();
    // Checked before anything is allocated; with true_color set the channel is not looked at.
    if (true_color == 0 && (channel < 0 || channel > 3)) raise_channel_error(channel);
    c_data cell;
    int64_t extents[3];
    uint32_t n_dims;
    if (true_color == 0) {
        extents[0] = w;
        extents[1] = h;
        n_dims = 2;
    } else {
        extents[0] = 3;
        extents[1] = w;
        extents[2] = h;
        n_dims = 3;
    }
    cell.make_array_extents(BYTE, n_dims, extents, true);
    cell.dims->set_extents(n_dims, extents, cell.n_elements());
    auto* out = static_cast<uint8_t*>(cell.address());
    for (int32_t r = 0; r < h; ++r) {
        // Without order the result's first row is the rectangle's bottom one: for h = 4, r = 0
        // reads line top + 3. The rectangle must lie inside the image, as nothing is clipped here.
        const uint8_t* in = image.constScanLine(rect.top() + (order ? r : h - 1 - r)) + 3 * rect.left();
        if (true_color == 0) {
            uint8_t* o = out + int64_t(r) * w;
            for (int32_t i = 0; i < w; ++i) {
                const uint8_t* px = in + 3 * i;
                // For a pixel (10, 200, 30), channel 0 gives 200 and channel 1 gives 10.
                o[i] = channel == 0 ? std::max({px[0], px[1], px[2]}) : px[channel - 1];
            }
        } else {
            std::copy_n(in, 3 * w, out + int64_t(r) * 3 * w);
        }
    }
    // The array is built in a local cell and handed over only when complete, so an error thrown
    // earlier leaves `result` as it was.
    result.move(cell);
}

}  // namespace tl
