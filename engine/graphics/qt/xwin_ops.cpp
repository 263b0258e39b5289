/*
 * Implements the drawing operations of the WIN device with QPainter, on windows and pixmaps alike.
 * begin_job fixes the drawable, its size and its painter in the device, the operations in between
 * use those, and end_job drops them. Callers give y from the bottom, so operations flip it with
 * the job's height before painting. Drawing also widens d.touched, a box in top-down pixels that
 * records what the job changed. Lines drawn while a path is open collect in path_ until path_flush
 * draws or discards them.
 */
#include "graphics/qt/xwin_ops.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "graphics/device_keywords.h"
#include "graphics/device_range.h"
#include "graphics/device_sysvars.h"
#include "graphics/device_xwin.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/image_memory.h"
#include "graphics/qt/pixmap.h"
#include "graphics/qt/qt_drawing.h"
#include "graphics/qt/window.h"
#include "widgets/qt_application.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

// Every drawable that is not a pixmap is a c_window, which covers draw widgets' drawing areas as
// well as top-level windows. Null gives null, so callers test only the result.
c_window* as_window(c_drawable* d) {
    return d && d->kind != DRAWABLE_PIXMAP ? static_cast<c_window*>(d) : nullptr;
}

// Expects y already flipped to count from the top. Coordinates are truncated to whole pixels, so
// callers bring them into the device range first.
void grow_touched(c_device& d, double x, double y) {
    d.touched[0] = std::min(d.touched[0], int32_t(x));
    d.touched[1] = std::min(d.touched[1], int32_t(y));
    d.touched[2] = std::max(d.touched[2], int32_t(x));
    d.touched[3] = std::max(d.touched[3], int32_t(y));
}

void store_int_pair(c_data& out, int32_t a, int32_t b) {
    c_data cell;
    cell.make_vector(INT, 2, false);
    auto* v = static_cast<int16_t*>(cell.address());
    v[0] = int16_t(a);
    v[1] = int16_t(b);
    out.move(cell);
}

// 0: one pixel per device pixel; 1: image pixels cover r x r device pixels; 2: HiDPI off.
int32_t hidpi_mode(const c_device_xwin& d, double r, int32_t hidpi_off) {
    if (r == 1.0) return 0;
    return d.hidpi_disabled || hidpi_off ? 2 : 1;
}

// Holds no per-device state besides the shared path; everything else lives in the c_device_xwin
// passed to each call.
class c_qt_xwin_ops final : public c_xwin_ops {
public:
    void begin_job(c_device_xwin& d) override {
        // -1 marks a colour not yet set in this job; apply_pen then falls back to colour 0.
        d.fill_color = -1;
        d.line_color = -1;
        c_session& s = *d.session;
        d.drawable = ensure_default_window(s);
        d.x_size = d.drawable->get_width();
        d.y_size = d.drawable->get_height();
        // Starts as an inverted, empty box: the minimums at the far edge and the maximums at 0, so
        // the first point drawn sets them all.
        d.touched[0] = d.x_size;
        d.touched[1] = d.y_size;
        d.touched[2] = 0;
        d.touched[3] = 0;
        // The painter can be null, which is why many operations test it before drawing yet still
        // record what they touch.
        d.painter = d.drawable->painter;
        d.path_depth = 0;
        set_device_sizes(s, d.x_size, d.y_size);
        set_sysvar_long(s, "!D", "WINDOW", d.drawable->window_index);
        set_sysvar_double(s, "!D", "SCALE_FACTOR", d.drawable->device_pixel_ratio);
    }

    void end_job(c_device_xwin& d) override {
        d.drawable = nullptr;
        d.painter = nullptr;
        // Comes last because it may throw, and by then the job's pointers must already be cleared.
        raise_pending_qt_message();
    }

    std::string help_text(c_device_xwin& d) override {
        start_qt_application(0);
        return std::string("Current graphics device: WIN\n    Visual Class: TrueColor\n    Bits Per RGB: 8 (8/8/8)\n"
                           "    Graphics pixels: ") +
               (d.decomposed ? "Decomposed" : "Combined") + "\n";
    }

    void set_keyword(c_device_xwin& d, int32_t index, c_data* cell) override {
        c_session& s = *d.session;
        switch (index) {
            case DK_CURSOR_CROSSHAIR:
            case DK_CURSOR_ORIGINAL:
                if (c_window* w = as_window(d.drawable)) w->setCursor(Qt::CrossCursor);
                return;
            case DK_GET_SCREEN_SIZE: {
                start_qt_application(0);
                const s_screen_info screen = primary_screen();
                if (cell) store_int_pair(*cell, screen.available_width, screen.available_height);
                return;
            }
            case DK_GET_WINDOW_POSITION: {
                start_qt_application(0);
                c_drawable* drawable = ensure_default_window(s);
                int32_t px = 0, py = 0;
                if (c_window* w = as_window(drawable)) {
                    int32_t count = 0, primary = 0;
                    const s_screen_info* table = qt_screen_table(count, primary);
                    // A screen index beyond the current table falls back to the primary screen,
                    // which keeps the table lookup in range.
                    const int32_t screen = w->screen_index < count ? w->screen_index : primary;
                    px = w->pos().x();
                    // Gives the bottom edge measured up from the bottom of the screen: height
                    // 1080, y 100 and a window 500 high give 480. A pixmap has no position and
                    // reports 0, 0.
                    py = (count ? table[screen].available_height : 0) - w->pos().y() - w->height();
                }
                if (cell) store_int_pair(*cell, px, py);
                return;
            }
            case DK_SET_GRAPHICS_FUNCTION: {
                start_qt_application(0);
                const int32_t f = to_i4_strict(*cell, -(DK_SET_GRAPHICS_FUNCTION + 1));
                if (f < 0 || f > 15) raise_error_arg(E_RANGE, -(DK_SET_GRAPHICS_FUNCTION + 1));
                d.graphics_function = f;
                return;
            }
            default:
                return;
        }
    }

    int32_t ready(c_device_xwin& d) override {
        d.drawable = ensure_default_window(*d.session);
        c_window* w = as_window(d.drawable);
        if (!w) return 1;
        // Lets Qt handle waiting events first, so that a window just shown can become visible
        // before the test below. A pixmap needs no such wait, and a window with a backing image is
        // ready even while hidden.
        process_gui_events(0.0);
        return w->backing_image || w->isVisible() ? 1 : 0;
    }

    void erase(c_device_xwin& d) override {
        // Marks the whole drawable as touched, even when there is no painter.
        d.touched[0] = 0;
        d.touched[1] = 0;
        d.touched[2] = d.x_size;
        d.touched[3] = d.y_size;
        if (d.painter)
            d.painter->fillRect(0, 0, d.x_size, d.y_size,
                                d.erase_color < 0 ? QColor(Qt::black) : device_color(d, d.erase_color));
    }

    // Copies a w by h block whose lower-left corner is (sx, sy) in the source to (dx, dy) in the
    // current drawable; a negative window number copies within that drawable. It needs a painter,
    // so it must run inside a job.
    void copy_area(c_device_xwin& d, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
                   int32_t window) override {
        c_drawable* dest = d.drawable;
        c_drawable* source = window < 0 ? dest : drawable_by_window_index(*d.session, window);
        if (!source) raise_error_arg(E_RANGE, -(DK_COPY + 1));
        if (source->device_pixel_ratio != dest->device_pixel_ratio)
            raise_error_text(E_NOTIMP, "copying between diff screens");
        const int32_t dw = dest->get_width(), dh = dest->get_height();
        // Cutting the block at the destination's left or bottom edge moves the source start by the
        // same amount: dx -10 with w 100 becomes dx 0, w 90 and sx 10 higher.
        if (dx < 0) {
            sx -= dx;
            w += dx;
            dx = 0;
        }
        if (dy < 0) {
            sy -= dy;
            h += dy;
            dy = 0;
        }
        w = std::min(w, dw - dx);
        h = std::min(h, dh - dy);
        if (dx >= dw || dy >= dh || w < 1 || h < 1) return;
        const int32_t sw = source->get_width(), shh = source->get_height();
        // Now cuts to the source. (ox, oy) is where the part that exists begins inside the block:
        // sx -20 with w 100 gives ox 20 and cw 80.
        int32_t ox = 0, oy = 0, cw = w, ch = h;
        if (sx < 0) {
            ox = -sx;
            cw -= ox;
            sx = 0;
        }
        if (sy < 0) {
            oy = -sy;
            ch -= oy;
            sy = 0;
        }
        cw = std::min(cw, sw - sx);
        ch = std::min(ch, shh - sy);
        QPainter* p = d.painter;
        // Whatever part of the block lies outside the source comes out black.
        if (cw < w || ch < h) p->fillRect(dx, dh - dy - h, w, h, Qt::black);
        grow_touched(d, dx, dh - dy - h);
        grow_touched(d, dx + w, dh - dy);
        // The block may miss the source altogether, which leaves cw or ch at zero or below; then
        // only the black fill remains.
        if (cw >= 1 && ch >= 1) {
            const int32_t top = shh - sy - ch;
            const QPoint to(dx + ox, dh - (dy + oy) - ch);
            if (source->kind == DRAWABLE_PIXMAP) {
                auto* pixmap = static_cast<c_pixmap*>(source);
                const double r = source->device_pixel_ratio;
                // drawPixmap takes its source rectangle in the pixmap's own pixels, so it is
                // scaled by the ratio, while the target stays in logical units.
                p->drawPixmap(QRect(to, QSize(cw, ch)), *pixmap,
                              QRect(scaled_pixels(sx, r), scaled_pixels(top, r), scaled_pixels(cw, r),
                                    scaled_pixels(ch, r)));
            } else {
                QImage part = source->grab_image(sx, top, cw, ch);
                // The grabbed image needs the ratio set, or Qt would draw it r times too large.
                part.setDevicePixelRatio(source->device_pixel_ratio);
                p->drawImage(to, part);
            }
        }
        if (as_window(dest)) process_gui_events(0.1);
    }

    void clip_rect(c_device_xwin& d, double x0, double y0, double x1, double y1) override {
        if (!d.painter) return;
        // Replaces the earlier clip instead of intersecting with it, so successive clip calls do
        // not narrow each other.
        d.painter->setClipRect(window_mask_rect(d.y_size, x0, y0, x1, y1), Qt::ReplaceClip);
        d.painter->setClipping(true);
    }

    void clip_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) override {
        if (!d.painter) return;
        // With the odd-even rule, areas the outline encloses twice are left out of the clip.
        d.painter->setClipRegion(QRegion(window_mask_polygon(d.y_size, n, x, y), Qt::OddEvenFill), Qt::ReplaceClip);
    }

    void clip_off(c_device_xwin& d) override {
        if (d.painter) d.painter->setClipping(false);
    }

    void draw_line(c_device_xwin& d, double x0, double y0, double x1, double y1) override {
        if (!cut_to_device_range(x0, y0, x1, y1)) return;
        // Row 0 is the lowest pixel row, hence the - 1: in a drawable 500 high, y 0 becomes 499.
        const double fy0 = double(d.y_size - 1) - y0, fy1 = double(d.y_size - 1) - y1;
        grow_touched(d, std::min(x0, x1), std::min(fy0, fy1));
        grow_touched(d, std::max(x0, x1), std::max(fy0, fy1));
        if (!d.painter) return;
        // Inside an open path the segment is only stored, and is painted when path_flush is called
        // with draw set.
        if (d.path_depth > 0) {
            path_.add_segment(d, *d.painter, x0, fy0, x1, fy1);
            return;
        }
        draw_segment(*d.painter, QPointF(x0, fy0), QPointF(x1, fy1));
    }

    void fill_polygon(c_device_xwin& d, int64_t n, const double* x, const double* y) override {
        s_device_polygon fitted;
        if (!fit_to_device_range(n, x, y, fitted)) return;
        QPolygonF polygon;
        // Fitting can change the number of corners, so the loop runs over fitted.n and not n.
        for (int64_t i = 0; i < fitted.n; ++i) {
            const double fy = double(d.y_size - 1) - fitted.y[i];
            polygon << QPointF(fitted.x[i], fy);
            grow_touched(d, fitted.x[i], fy);
        }
        if (d.painter) draw_polygon_lit(*d.painter, polygon);
    }

    void draw_image(c_device_xwin& d, int32_t position, int32_t x, int32_t y, int32_t xsize, int32_t ysize,
                    int32_t columns, int32_t rows, int32_t true_color, int32_t order, int32_t channel,
                    int32_t hidpi_off, const uint8_t* data) override {
        const double r = d.drawable ? d.drawable->device_pixel_ratio : 1.0;
        const int32_t mode = hidpi_mode(d, r, hidpi_off);
        if (mode == 2) {
            // With HiDPI off, sizes arrive in device pixels but placement works in logical ones.
            // At ratio 2 an xsize of 400 is placed as 200, and the step after place_image turns
            // the visible part back into 400 image pixels.
            xsize = scaled_pixels(xsize / r, 1.0);
            ysize = scaled_pixels(ysize / r, 1.0);
        }
        s_image_place p;
        if (!place_image(position, x, y, xsize, ysize, d.x_size, d.y_size, p)) return;
        int32_t w = p.width, h = p.height, skip_x = p.skip_x, skip_y = p.skip_y;
        if (mode == 2) {
            w = scaled_pixels(w, r);
            h = scaled_pixels(h, r);
            skip_x = scaled_pixels(skip_x, r);
            skip_y = scaled_pixels(skip_y, r);
        }
        const int32_t b = p.bottom_row;
        QImage image;
        if (true_color == 0 && channel != 0) {
            // Writing a single channel must keep the other channels, so the pixels already there
            // are read back and merged with the new data.
            image = d.drawable->grab_image(p.x, b - p.height + 1, p.width, p.height);
            if (mode == 1) {
                // The grab holds device pixels, while the data has one value per logical pixel, so
                // it is reduced to the placed size before merging.
                image = image.scaled(p.width, p.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                require_image(image, p.width, p.height, 32);
            }
            replace_channel(d, image, data, columns, order, rows, w, h, skip_x, skip_y, channel);
        } else {
            image = image_from_data(d, data, columns, rows, true_color, order, w, h, skip_x, skip_y);
        }
        // At ratio 1 each image pixel covers a logical pixel and Qt enlarges it; at ratio r it
        // lands on one device pixel.
        image.setDevicePixelRatio(mode == 2 ? r : 1.0);
        // bottom_row is the lowest row covered, counted from the top: row 499 with height 100
        // starts at row 400.
        if (d.painter) d.painter->drawImage(QPoint(p.x, b - p.height + 1), image);
        grow_touched(d, p.x, b - p.height);
        grow_touched(d, p.x + p.width, b);
    }

    void read_image(c_device_xwin& d, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t true_color,
                    int32_t order, int32_t channel, int32_t hidpi_off, c_data& result) override {
        const double r = d.drawable->device_pixel_ratio;
        const int32_t mode = hidpi_mode(d, r, hidpi_off);
        QImage image = d.drawable->grab_image(x0, d.y_size - y0 - ny, nx, ny);
        // In mode 1 the result is brought back to nx by ny. In mode 2 the image keeps the size it
        // was grabbed at.
        if (mode == 1) {
            image = image.scaled(nx, ny, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            require_image(image, nx, ny, 32);
        }
        if (image.depth() != 32) raise_error_number(E_INTERN, image.depth());
        // channel is range-checked only when a single plane is asked for.
        if (true_color == 0 && (channel < 0 || channel > 3)) raise_channel_error(channel);
        image_to_bytes(image, true_color, order, channel, result);
    }

    void read_cursor(c_device_xwin& d, int32_t& x, int32_t& y, int32_t wait_mode) override {
        // Also works outside a job, when d.drawable is null, by falling back on the default
        // window.
        c_drawable* drawable = d.drawable ? d.drawable : ensure_default_window(*d.session);
        drawable->read_cursor(x, y, wait_mode);
    }

    void set_cursor(c_device_xwin& d, int32_t show, int32_t x, int32_t y) override {
        c_window* w = as_window(d.drawable ? d.drawable : ensure_default_window(*d.session));
        if (!w) return;
        if (show) {
            w->setCursor(Qt::CrossCursor);
            // A negative coordinate changes the cursor's shape without moving it.
            if (x >= 0 && y >= 0) QCursor::setPos(w->mapToGlobal(QPoint(x, y)));
        } else {
            // Hides the cursor by shrinking it to a single black pixel.
            QPixmap dot(1, 1);
            dot.fill(Qt::black);
            w->setCursor(QCursor(dot, 0, 0));
        }
        process_gui_events(0.0);
    }

    void set_color(c_device_xwin& d, int32_t line, int32_t fill) override {
        // A negative number leaves that colour as it was, so line and fill can be set separately.
        if (line >= 0) {
            d.line_color = line;
            apply_pen(d);
        }
        if (fill >= 0) {
            d.fill_color = fill;
            if (d.painter) d.painter->setBrush(QBrush(device_color(d, fill)));
        }
    }

    void apply_pen(c_device_xwin& d) override {
        if (!d.painter) return;
        QPen pen(device_color(d, d.line_color < 0 ? 0 : d.line_color));
        // Width 0 is Qt's cosmetic pen, one pixel wide whatever the scaling. The pen is built
        // afresh from the device's fields, so a change of thickness or line style shows only after
        // another call.
        pen.setWidth(d.thickness == 1.0 ? 0 : pen_width(d.thickness));
        set_pen_line_style(pen, d.line_style, true);
        d.painter->setPen(pen);
    }

    void path_flush(c_device_xwin& d, bool draw) override {
        if (draw)
            path_.flush(d.painter);
        else
            path_.clear();
    }

    void run_job(c_device_xwin& d, const std::function<void()>& job) override {
        c_drawable* drawable = ensure_default_window(*d.session);
        // A window's job goes through window_paint_call, which arranges the repaint; a pixmap has
        // nothing on screen to refresh, so its job runs directly.
        if (c_window* w = as_window(drawable))
            window_paint_call(*w, job, d);
        else
            job();
        raise_pending_qt_message();
    }

private:
    // The one path of the process: jobs never overlap.
    c_qt_path path_;
};

}  // namespace

// Hands out one instance for the whole process, created on first use, so every WIN device shares
// its path.
c_xwin_ops& qt_xwin_ops() {
    static c_qt_xwin_ops ops;
    return ops;
}

}  // namespace tl
