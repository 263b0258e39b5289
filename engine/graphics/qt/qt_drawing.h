// What the WIN and Z devices share on the Qt side: colours, pens, paths, the placement and
// filling of TV images and the read-back of pixels into BYTE arrays.
#pragma once

#include "graphics/path_buffer.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>

#include <cstdint>

namespace tl {

class c_data;
class c_device;

// A colour value as an opaque Qt colour (decomposed RGB or the colour table's entry).
QColor device_color(const c_device& d, int32_t color);
// The widest pen Qt takes, in pixels: a wider one it refuses with a message, keeping the pen's
// old width.
constexpr int qt_widest_pen = 32767;
// The whole pixels of a pen for a thickness of 0 up, at most the widest pen: every wider line
// of the window and Z devices is drawn this wide.
int pen_width(double thickness);
// The pen's dashes for line styles 0..5: 1 dots (the window's wide dots or Qt's own), 2 dashes,
// 3 dash-dot, 4 dash-dot-dot, 5 dashes as 2 (the screen's table has no long dash).
void set_pen_line_style(QPen& pen, int32_t style, bool wide_dots);

// Where the dash pattern stands along the curve being drawn, so that a curve split into several
// polylines (a full path buffer) keeps its pattern across the joins.
struct s_dash_phase {
    bool drawn = false;  // a polyline of this curve was drawn; `end` is its last point
    QPointF end;
    double along = 0.0;  // pattern units drawn so far
    void restart() {
        drawn = false;
        along = 0.0;
    }
};
// Draws n points (x, y interleaved) as one polyline; one that starts where the last one ended
// goes on with its dash pattern. One smaller than a pixel both ways lights the pixel under its
// centre.
void draw_polyline_in_phase(QPainter& painter, const double* xy, int32_t n, s_dash_phase& phase);

// A device's path as the WIN and Z devices draw it: connected segments collected into polylines
// drawn in one dash pattern, so a dashed curve keeps its pattern.
class c_qt_path {
public:
    // Empties the buffer without drawing; the pattern starts afresh.
    void clear();
    // Opens the device's path; the outermost opening starts an empty one.
    void begin(c_device& d);
    // Closes the device's path; the outermost closing draws it (when there is a painter).
    void end(c_device& d, QPainter* painter);
    // Adds a segment (y already flipped) after the device's last path point.
    void add_segment(c_device& d, QPainter& painter, double x0, double y0, double x1, double y1);
    // Draws what is held (when there is a painter), then clears.
    void flush(QPainter* painter);

private:
    c_path_buffer buffer_;
    s_dash_phase phase_;
};

// The plot window as the painter masks it, in window rows (y downwards) of a device y_size
// rows high: the rectangle with corners (x0, y0) and (x1, y1), or a polygon of n corners, in
// device units; corners past the device range are moved into it.
QRect window_mask_rect(int32_t y_size, double x0, double y0, double x1, double y1);
QPolygon window_mask_polygon(int32_t y_size, int64_t n, const double* x, const double* y);

// Draws the polygon with the brush and the pen; a polygon smaller than a pixel both ways (a
// plotted dot) lights the pixel under its centre, which the rasteriser alone may leave dark.
void draw_polygon_lit(QPainter& painter, const QPolygonF& polygon);
// Draws one line with the pen.
void draw_segment(QPainter& painter, const QPointF& a, const QPointF& b);

// How far from the origin, in the painter's units, Qt rasterises filled shapes (fills and lines
// of a pen wider than a pixel) exactly: beyond it Qt cuts them itself, rounding their edges by
// up to many pixels. Farther shapes are cut here to a box just around the painter's area; lines
// of a one-pixel pen are exact at any distance and reach Qt whole.
constexpr double qt_exact_limit = 16384.0;

// E_INTERN for an image channel outside those a device has, naming it.
[[noreturn]] void raise_channel_error(int32_t channel);

// Where an image lands and what of it shows: the start (device units, y upwards) after
// clipping, the visible size, the rows and columns skipped, and the bottom row b in window rows.
struct s_image_place {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t skip_x = 0, skip_y = 0;
    int32_t bottom_row = 0;
};
// Position (>= 0: grid cell), start and size against the device's size; false when nothing
// shows.
bool place_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t area_width,
                 int32_t area_height, s_image_place& place);

// The visible part of TV data as an RGB888 image of w x h pixels; data row skip_y (or, with
// ORDER, rows - 1 - skip_y) is the bottom row.
QImage image_from_data(const c_device& d, const uint8_t* data, int32_t columns, int32_t rows, int32_t true_color,
                       int32_t order, int32_t w, int32_t h, int32_t skip_x, int32_t skip_y);
// Replaces one channel (1 red, 2 green, 3 blue) of `image` by the bytes of the data (E_INTERN
// for another channel).
void replace_channel(const c_device& d, QImage& image, const uint8_t* data, int32_t columns, int32_t order,
                     int32_t rows, int32_t w, int32_t h, int32_t skip_x, int32_t skip_y, int32_t channel);

// The pixels of an image (rows from the top) as BYTE [3, w, h] or, for true 0, [w, h] of the
// brightest channel (channel 0) or the channel asked for; rows reversed unless order is set.
// A single row keeps its trailing extent of 1.
void image_to_bytes(const QImage& image, int32_t true_color, int32_t order, int32_t channel, c_data& result);
// The same for a rectangle of the image, read where it lies.
void image_rect_to_bytes(const QImage& image, const QRect& rect, int32_t true_color, int32_t order, int32_t channel,
                         c_data& result);

}  // namespace tl
