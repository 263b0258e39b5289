/*
 * Paints lines, polygons and images into an RGB888 image in memory through one QPainter that stays
 * open from job to job. begin_job makes whichever of the two is missing, and the drawing methods
 * use them without making them. Device rows count from the bottom and Qt's from the top, so y is
 * flipped both when drawing and when reading back. The colour, line style and thickness fields
 * hold the wanted pen and brush, and apply_pen rebuilds the whole pen from them.
 */
#include "graphics/qt/device_z.h"

#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "graphics/device_keywords.h"
#include "graphics/device_range.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/device_xwin.h"
#include "graphics/qt/image_memory.h"
#include "graphics/qt/qt_drawing.h"
#include "graphics/qt/qt_flags_kept.h"
#include "graphics/window_clip.h"
#include "session/session.h"

#include <QPolygonF>
#include <QRegion>

#include <vector>

namespace tl {

// The operations that paint with Qt keep the engine's floating-point flags (qt_flags_kept.h).
c_device_z::c_device_z(c_session* owner) : c_device(owner) {
    kind = DEVICE_Z;
    name = "Z";
    char_width = 6;
    char_height = 10;
}

// The painter has to end before its image is freed. Members are destroyed in reverse order of
// declaration, which would take the image first, so the order is spelled out here.
c_device_z::~c_device_z() {
    painter.reset();
    image.reset();
}

std::string c_device_z::help_text() {
    return "Current graphics device: Z\n    Resolution (X,Y): " + std::to_string(x_size) + "x" + std::to_string(y_size) +
           " pixels\n    Z buffering: off (not implemented yet)\n";
}

void c_device_z::reset() {
    reset_device_sysvars(*this);
    // A picture of any size survives device switches: the image's size holds.
    if (image) {
        // flip() and the clip masks work from y_size, so it must equal the height of the image
        // that is kept.
        x_size = image->width();
        y_size = image->height();
        set_device_sizes(*session, x_size, y_size);
    }
}

namespace {

// Three bytes per pixel, matching Format_RGB888 below; the byte counts in the memory checks depend
// on the two agreeing.
constexpr int32_t z_image_bits = 24;

// The memory image of width x height pixels, black; E_OOM when it cannot be made.
std::unique_ptr<QImage> make_z_image(int32_t width, int32_t height) {
    refuse_beyond_memory(width, height, z_image_bits);
    const c_qt_flags_kept kept;
    auto made = std::make_unique<QImage>(width, height, QImage::Format_RGB888);
    require_image(*made, width, height, z_image_bits);
    // QImage's constructor leaves the pixels uninitialised, so the fill is what makes the picture
    // black.
    made->fill(Qt::black);
    return made;
}

}  // namespace

// An image or painter that cannot be made leaves the device without one, so every later use
// raises the same error instead of drawing on nothing.
void c_device_z::begin_job() {
    // x_size and y_size count only when there is no image yet; an existing picture is kept and
    // drawn over by the next job.
    if (!image) image = make_z_image(x_size, y_size);
    if (!painter) {
        const c_qt_flags_kept kept;
        auto made = std::make_unique<QPainter>(image.get());
        require_painter(*made, qt_image_bytes(image->width(), image->height(), z_image_bits));
        painter = std::move(made);
        // A new painter has Qt's default pen and brush: no colour is held yet.
        line_color = fill_color = -1;
    }
    // At depth 0 draw_line paints each segment directly instead of collecting it in path_.
    path_depth = 0;
    path_.clear();
}

// What a failed drawing left in the path buffer is still drawn; a window mask left on by it
// goes.
void c_device_z::end_job() {
    const c_qt_flags_kept kept;
    if (path_depth > 0) path_.flush(painter.get());
    path_depth = 0;
    // Comes after the flush, so left-over segments are still drawn under the mask that was in
    // force.
    if (painter) painter->setClipping(false);
}

// ReplaceClip makes this rectangle the whole mask; it is not intersected with an earlier one.
void c_device_z::clip_rect(double x0, double y0, double x1, double y1) {
    const c_qt_flags_kept kept;
    if (!painter || !device_clips_itself(*this)) return;
    painter->setClipRect(window_mask_rect(y_size, x0, y0, x1, y1), Qt::ReplaceClip);
    painter->setClipping(true);
}

// With OddEvenFill, parts that a self-crossing outline covers twice lie outside the mask.
void c_device_z::clip_polygon(int64_t n, const double* x, const double* y) {
    const c_qt_flags_kept kept;
    if (!painter || !device_clips_itself(*this)) return;
    painter->setClipRegion(QRegion(window_mask_polygon(y_size, n, x, y), Qt::OddEvenFill), Qt::ReplaceClip);
}

// Does not ask device_clips_itself, so a mask can be taken off even when that answer has changed
// since it was set.
void c_device_z::clip_off() {
    const c_qt_flags_kept kept;
    if (painter) painter->setClipping(false);
}

void c_device_z::path_begin() { path_.begin(*this); }

void c_device_z::path_end() {
    const c_qt_flags_kept kept;
    path_.end(*this, painter.get());
}

// The cell is input for the settings and output for the queries: DK_GET_PIXEL_DEPTH writes 24 into
// it. Keywords without a case here go to common_device_keyword.
void c_device_z::set_keyword(int32_t index, c_data* cell) {
    switch (index) {
        case DK_DECOMPOSED:
            decomposed = cell && cell->is_set() ? 1 : 0;
            return;
        case DK_GET_PIXEL_DEPTH:
            if (cell) cell->set_long(24);
            return;
        case DK_SET_PIXEL_DEPTH:
            // Another depth is not an error and changes nothing; it only brings the warning, and
            // that only when the session has an executor.
            if (cell && to_i4_strict(*cell, -(DK_SET_PIXEL_DEPTH + 1)) != 24 && session->executor)
                session->executor->warn("Using 24 bit z-buffer.");
            return;
        case DK_SET_RESOLUTION: {
            // Keyword index k is passed to the checks and errors as -(k + 1), so index 0 also
            // gives a negative number.
            const int32_t p = -(DK_SET_RESOLUTION + 1);
            check_array(*cell, p);
            check_numeric(*cell, p);
            check_n_elements(*cell, 2, p);
            int32_t size[2];
            convert_elements(2, cell->type(), cell->address(), LONG, size);
            // A size below 1 is refused and the previous one kept (an empty image would follow);
            // so is one whose image cannot be made, which is made here for that reason.
            if (size[0] < 1 || size[1] < 1) raise_error_arg(E_RANGE, p);
            // Made before any field changes: if this raises, the old image, painter and sizes all
            // stay as they were.
            std::unique_ptr<QImage> made = make_z_image(size[0], size[1]);
            x_size = size[0];
            y_size = size[1];
            set_device_sizes(*session, x_size, y_size);
            // The old painter must end before the next line frees the image it paints on. The next
            // begin_job opens a painter on the new image and forgets the held colours.
            painter.reset();
            image = std::move(made);
            return;
        }
        default:
            common_device_keyword(*this, index, cell);
    }
}

// A negative erase_color means none is set and gives black. fillRect takes its own colour, so the
// current brush is untouched.
void c_device_z::erase() {
    const c_qt_flags_kept kept;
    if (!painter) return;
    painter->fillRect(image->rect(), erase_color < 0 ? QColor(Qt::black) : device_color(*this, erase_color));
}

void c_device_z::draw_line(double x0, double y0, double, double x1, double y1, double) {
    if (!cut_to_device_range(x0, y0, x1, y1)) return;
    const c_qt_flags_kept kept;
    // Inside a path the segment is handed to path_, already flipped: with y_size 512, y 0 becomes
    // row 511 and y 511 becomes row 0.
    if (path_depth > 0) {
        path_.add_segment(*this, *painter, x0, flip(y0), x1, flip(y1));
        return;
    }
    draw_segment(*painter, QPointF(x0, flip(y0)), QPointF(x1, flip(y1)));
}

void c_device_z::fill_quad(const double* x, const double* y, const double* z) { fill_polygon(4, x, y, z); }

// The fitted polygon can have another number of corners than n, so the loop runs over fitted
// alone. Fill and outline come from the painter's current brush and pen.
void c_device_z::fill_polygon(int64_t n, const double* x, const double* y, const double*) {
    s_device_polygon fitted;
    if (!fit_to_device_range(n, x, y, fitted)) return;
    const c_qt_flags_kept kept;
    QPolygonF polygon;
    polygon.reserve(fitted.n);
    for (int64_t i = 0; i < fitted.n; ++i) polygon << QPointF(fitted.x[i], flip(fitted.y[i]));
    draw_polygon_lit(*painter, polygon);
}

// Each colour is set only when it differs from the held one, which spares rebuilding pen or brush
// for each cell; -1 tells set_color to leave the other alone. This relies on begin_job setting
// both to -1 for a new painter.
void c_device_z::fill_outlined(int64_t n, const double* x, const double* y, const double* z, int32_t fill,
                               int32_t outline) {
    if (fill != fill_color) set_color(-1, fill);
    if (outline != line_color) set_color(outline, -1);
    // Three or four corners of a cell; more where a cell was cut to the plot window.
    fill_polygon(std::max<int64_t>(n, 3), x, y, z);
}

void c_device_z::draw_image(int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize, int32_t columns,
                            int32_t rows, int32_t true_color, int32_t order, int32_t channel, int32_t,
                            const uint8_t* data) {
    const c_qt_flags_kept kept;
    s_image_place p;
    if (!place_image(position, x, y, xsize, ysize, x_size, y_size, p)) return;
    // Qt places an image by its top row: with bottom_row 511 and height 100 that is 412, covering
    // rows 412 to 511.
    const QPoint at(p.x, p.bottom_row - p.height + 1);
    // Only one channel is to change, so the covered pixels are copied out, altered and drawn back.
    // Drawing through the painter keeps the window mask in effect.
    if (true_color == 0 && channel != 0) {
        QImage current = image->copy(at.x(), at.y(), p.width, p.height);
        require_image(current, p.width, p.height, z_image_bits);
        replace_channel(*this, current, data, columns, order, rows, p.width, p.height, p.skip_x, p.skip_y, channel);
        painter->drawImage(at, current);
        return;
    }
    painter->drawImage(at, image_from_data(*this, data, columns, rows, true_color, order, p.width, p.height, p.skip_x,
                                           p.skip_y));
}

void c_device_z::read_image(int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color, int32_t order,
                            int32_t channel, int32_t, c_data& result) {
    const c_qt_flags_kept kept;
    // y0 is the lowest row wanted, the rectangle needs its top one: y_size 512, y0 10 and ny 100
    // give 402, so rows 402 to 501 are read.
    image_rect_to_bytes(*image, QRect(x0, y_size - y0 - ny, nx, ny), true_color, order, channel, result);
}

// Callers store their field first and then call this. Without a painter the fields simply keep
// their values; a negative line_color is drawn as colour 0.
void c_device_z::apply_pen() {
    const c_qt_flags_kept kept;
    if (!painter) return;
    QPen pen(device_color(*this, line_color < 0 ? 0 : line_color));
    set_pen_line_style(pen, line_style, false);
    pen.setWidth(pen_width(thickness));
    painter->setPen(pen);
}

// A negative argument leaves that colour as it is, so line and fill can be set separately.
void c_device_z::set_color(int32_t line, int32_t fill) {
    const c_qt_flags_kept kept;
    if (line >= 0) {
        line_color = line;
        apply_pen();
    }
    if (fill >= 0) {
        fill_color = fill;
        if (painter) painter->setBrush(QBrush(device_color(*this, fill)));
    }
}

void c_device_z::set_linestyle(int32_t style) {
    line_style = clamp_line_style(style);
    apply_pen();
}

// The clamped value is stored, so a pen rebuilt later for a new colour or style keeps this
// thickness.
void c_device_z::set_thickness(double t) {
    thickness = clamp_thickness(t);
    apply_pen();
}

}  // namespace tl
