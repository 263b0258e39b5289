/*
 * Shows a plot window or draw widget and brings drawing jobs and mouse input to it.
 * window_paint_call paints a job into the backing image and repaints the touched part, or, when
 * there is no such image, leaves the job for paintEvent and waits for it. resizeEvent makes and
 * replaces the backing image of a retained window. The mouse and key handlers only record state,
 * which read_cursor polls while it keeps Qt's events running. Sizes and positions are in Qt's
 * logical pixels, and scaled_pixels takes them to the image's device pixels.
 */
#include "graphics/qt/window.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "graphics/color_table.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/image_memory.h"
#include "session/current_session.h"
#include "widgets/qt_application.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace tl {

namespace {

QScreen* table_screen(int32_t index) {
    int32_t count = 0, primary = 0;
    const s_screen_info* table = qt_screen_table(count, primary);
    // An index outside the table, or an entry without a screen, falls back to the primary screen.
    if (index >= 0 && index < count && table[index].screen) return table[index].screen;
    return QGuiApplication::primaryScreen();
}

// Qt's button numbers (1 left, 2 right, 4 middle) in the language's (1 left, 2 middle, 4 right).
int32_t language_button(int32_t qt_button) {
    switch (qt_button) {
        case 1: return 1;
        case 2: return 4;
        case 4: return 2;
        default: return 0;
    }
}

}  // namespace

c_window::c_window(int32_t index, int32_t screen, int32_t retain_flag, int32_t px, int32_t py, int32_t width,
                   int32_t height, int32_t background, const std::string& window_title)
    : QWidget(nullptr) {
    kind = DRAWABLE_WINDOW;
    window_index = index;
    screen_index = screen;
    // Set, like the pixel ratio below, before the window gets its geometry and is shown:
    // resizeEvent reads both to decide on and size the backing image.
    retain = retain_flag;
    pos_x = px;
    pos_y = py;
    device_pixel_ratio = devicePixelRatio();
    // An empty title becomes the index with a prefix, such as "TL3" for window 3.
    title = window_title.empty() ? "TL" + std::to_string(index) : window_title;
    QScreen* qscreen = table_screen(screen);
    setScreen(qscreen);
    setCursor(Qt::CrossCursor);
    QPalette palette = this->palette();
    // The background value carries red in its lowest byte, so 0x0000FF is pure red.
    palette.setBrush(QPalette::All, QPalette::Window,
                     QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
    setPalette(palette);
    setWindowTitle(QString::fromUtf8(title.c_str()));
    // Qt does not erase the window before a paint event, so paintEvent has to fill newly shown
    // areas itself. With static contents, growing the window exposes only the new strips, and what
    // is already painted stays.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setGeometry(px, py, width, height);
    connect(qscreen, &QScreen::geometryChanged, this, &c_window::screen_geometry_changed);
    move(px, py);
    // Events are run before and after showing, so resize and paint events can already arrive
    // inside this constructor.
    process_gui_events(0.0);
    showNormal();
    process_gui_events(0.0);
}

c_window::c_window(int32_t index, QWidget* parent, int32_t screen, int32_t px, int32_t py, int32_t width,
                   int32_t height)
    : QWidget(parent) {
    kind = DRAWABLE_DRAW_WIDGET;
    window_index = index;
    screen_index = screen;
    // A draw widget is always retained. Unlike the window above, it is not shown here and no
    // events are run.
    retain = 1;
    pos_x = px;
    pos_y = py;
    device_pixel_ratio = devicePixelRatio();
    title = "TL" + std::to_string(index);
    QScreen* qscreen = table_screen(screen);
    setScreen(qscreen);
    setGeometry(px, py, width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::CrossCursor);
    connect(qscreen, &QScreen::geometryChanged, this, &c_window::screen_geometry_changed);
}

// The window owns its backing image; the places that replace or drop it delete the old one
// themselves.
c_window::~c_window() { delete backing_image; }

int32_t window_language_button(int32_t qt_button) { return language_button(qt_button); }

void c_window::screen_geometry_changed(const QRect&) {
    const double r = screen() ? screen()->devicePixelRatio() : device_pixel_ratio;
    // Only a new pixel ratio matters; a mere change of the screen's size or place keeps the
    // picture.
    if (r == device_pixel_ratio) return;
    device_pixel_ratio = r;
    // The picture was sized for the old ratio. Until a resize makes a new one, window_paint_call
    // sends its jobs through paint events.
    delete backing_image;
    backing_image = nullptr;
}

void c_window::mousePressEvent(QMouseEvent* event) {
    mouse_x = int32_t(event->position().x());
    mouse_y = int32_t(event->position().y());
    // The position is stored in every mode, but a press counts only in modes 1 to 3; in the others
    // it neither ends a wait nor sets the button.
    if (wait_mode >= 1 && wait_mode <= 3) {
        button_down = 1;
        event_flag = 1;
        button = int32_t(event->button());
    }
}

void c_window::mouseReleaseEvent(QMouseEvent* event) {
    mouse_x = int32_t(event->position().x());
    mouse_y = int32_t(event->position().y());
    // A release is recorded in modes 0, 2 and 4. Mode 2 therefore reacts to presses, releases and
    // moves alike.
    if (wait_mode == 0 || wait_mode == 2 || wait_mode == 4) {
        button_down = 0;
        event_flag = 1;
        button = int32_t(event->button());
    }
}

void c_window::mouseMoveEvent(QMouseEvent* event) {
    mouse_x = int32_t(event->position().x());
    mouse_y = int32_t(event->position().y());
    button_down = 0;
    button = 0;
    if (wait_mode == 2) event_flag = 1;
}

// Any key ends a wait in read_cursor, whatever its mode, and leaves the button as it is.
void c_window::keyPressEvent(QKeyEvent*) { event_flag = 1; }

void c_window::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    const int32_t x0 = exposed.left(), y0 = exposed.top(), w = exposed.width(), h = exposed.height();
    // Without memory for the window's own surface nothing can be painted: a job waiting for
    // this event is told so instead of drawing on an inactive painter.
    QBackingStore* store = backingStore();
    const bool surface = !store || (store->paintDevice() && store->paintDevice()->paintEngine());
    std::optional<QPainter> painter_on_surface;
    // The painter is made only once the surface is known to exist, and it lives in the optional
    // until the event ends.
    if (surface) painter_on_surface.emplace(this);
    if (!surface || !painter_on_surface->isActive()) {
        if (pending_job && job_done == 0)
            paint_shortfall = qt_image_bytes(scaled_pixels(width(), device_pixel_ratio),
                                             scaled_pixels(height(), device_pixel_ratio), 32);
        job_done = 1;
        return;
    }
    QPainter& p = *painter_on_surface;
    if (full_refresh_pending || partial_refresh_pending) {
        if (backing_image) {
            // The first paint after a resize draws the whole picture, not just the exposed part.
            p.drawImage(QPointF(0, 0), *backing_image, QRectF(0, 0, backing_image->width(), backing_image->height()));
        } else if (full_refresh_pending) {
            p.fillRect(rect(), Qt::black);
        } else {
            // Keeps what was painted before and blackens only the strips beyond it. With 300 x 200
            // painted and the window now 400 x 250, these are the 100 columns on the right and the
            // 50 rows at the bottom.
            const int32_t right = std::max(x0, painted_extent[0]);
            const int32_t bottom = std::max(y0, painted_extent[1]);
            p.fillRect(QRect(right, 0, width() - right, height()), Qt::black);
            p.fillRect(QRect(0, bottom, width(), height() - bottom), Qt::black);
        }
        full_refresh_pending = 0;
        partial_refresh_pending = 0;
    }
    if (backing_image) {
        const double r = device_pixel_ratio;
        // The target is in logical pixels and the source in the image's device pixels, so the
        // exposed rectangle is scaled by the ratio.
        const QRectF source(scaled_pixels(x0, r), scaled_pixels(y0, r), scaled_pixels(w, r), scaled_pixels(h, r));
        p.drawImage(QRectF(exposed), *backing_image, source);
    } else if (pending_job && job_done == 0) {
        // Marked done before it runs, so that another paint event arriving during the job does not
        // start it a second time.
        job_done = 1;
        painter = &p;
        try {
            pending_job();
        } catch (...) {
            // Jobs keep their own errors; nothing may pass through Qt's frames.
        }
        // The painter lives only as long as this event, so the pointer to it must not outlast the
        // job.
        painter = nullptr;
    }
    // Set even when no job was waiting.
    job_done = 1;
    painted_extent[0] = std::max(painted_extent[0], x0 + w);
    painted_extent[1] = std::max(painted_extent[1], y0 + h);
}

void c_window::resizeEvent(QResizeEvent* event) {
    pos_x = pos().x();
    pos_y = pos().y();
    const int32_t w = event->size().width(), h = event->size().height();
    if (retain) {
        c_session& s = *global_session;
        c_device& d = current_device(s);
        const int32_t background = sysvar_long(s, "!P", "BACKGROUND");
        uint8_t red, green, blue;
        color_value_rgb(d.decomposed, background, red, green, blue);
        const double r = device_pixel_ratio;
        const int32_t pw = scaled_pixels(w, r), ph = scaled_pixels(h, r);
        // The size is checked against the machine's memory before anything is allocated; a refused
        // size gives a null image, which the test below treats like a failed allocation.
        auto* image = within_machine_memory(pw, ph, 32) ? new QImage(pw, ph, QImage::Format_RGB32) : new QImage();
        if (image->isNull() && pw > 0 && ph > 0) {
            // No memory for the picture: the window keeps none (the old one no longer fits) and
            // draws in its paint events; WINDOW reports the shortfall of a new window.
            delete image;
            delete backing_image;
            backing_image = nullptr;
            backing_shortfall = qt_image_bytes(pw, ph, 32);
        } else {
            // Painted in device pixels before the ratio is set: the image is never shared, so
            // setting the ratio copies nothing.
            image->fill(QColor(red, green, blue));
            if (backing_image) {
                // On a first resize Qt reports an old size of -1 x -1, hence the floor of 0 in the
                // two lines below.
                const QSize old = event->oldSize();
                const int32_t cw = std::min(image->width(), scaled_pixels(std::max(old.width(), 0), r));
                const int32_t ch = std::min(image->height(), scaled_pixels(std::max(old.height(), 0), r));
                // Keeps the top left part common to both sizes: going from 300 x 200 to 400 x 150
                // at ratio 1 keeps 300 x 150, and the rest shows the background.
                QImage part = backing_image->copy(0, 0, cw, ch);
                // With the ratio at 1 on both images, the old pixels are copied one to one instead
                // of being scaled.
                part.setDevicePixelRatio(1.0);
                {
                    // The inner block ends this painter before the ratio of the image it paints on
                    // is changed.
                    QPainter copy(image);
                    copy.drawImage(0, 0, part);
                }
                delete backing_image;
            }
            image->setDevicePixelRatio(r);
            backing_image = image;
            backing_shortfall = 0;
        }
    }
    partial_refresh_pending = 1;
    // Shrinking forgets what was painted outside the new size, so growing again blackens that area
    // instead of taking it as painted.
    painted_extent[0] = std::min(painted_extent[0], w);
    painted_extent[1] = std::min(painted_extent[1], h);
}

void c_window::closeEvent(QCloseEvent* event) {
    // The index may be gone or belong to another window by now; the list entry is deleted only
    // while it still points to this one.
    if (global_session && drawable_index(*global_session, window_index) >= 0 &&
        drawable_by_window_index(*global_session, window_index) == this)
        window_delete(*global_session, window_index, 1);
    event->accept();
}

void c_window::read_cursor(int32_t& x_out, int32_t& y_out, int32_t mode) {
    c_session& s = *global_session;
    wait_mode = mode;
    if (mode != 0) {
        // Clears what earlier events left, so that the wait ends on a new one; a button still
        // marked as down ends it after the first slice all the same.
        event_flag = 0;
        // Without tracking, Qt reports moves only while a button is held, and mode 2 also waits
        // for plain moves.
        setAttribute(Qt::WA_MouseTracking, true);
        // Short slices, no busy loop; the window may be closed meanwhile, so it is looked up by
        // its index after each slice and never touched once gone.
        const int32_t index = window_index;
        const c_window* self = this;
        for (;;) {
            process_gui_events(0.01);
            // Only the pointer's value is compared here, nothing is read through it, and `s` and
            // `index` are locals, so this works after the window has been destroyed.
            if (drawable_by_window_index(s, index) != self) {
                x_out = y_out = -1;
                set_sysvar_long(s, "!MOUSE", "X", -1);
                set_sysvar_long(s, "!MOUSE", "Y", -1);
                set_sysvar_long(s, "!MOUSE", "BUTTON", 0);
                return;
            }
            if (event_flag || button_down) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        setAttribute(Qt::WA_MouseTracking, false);
    } else {
        // Mode 0 does not wait: it asks for the pointer's place directly, which needs no mouse
        // event to have reached the window.
        process_gui_events(0.0);
        const QPoint p = mapFromGlobal(QCursor::pos());
        mouse_x = p.x();
        mouse_y = p.y();
    }
    const int32_t w = width(), h = height();
    if (mouse_x >= 0 && mouse_x < w && mouse_y >= 0 && mouse_y < h) {
        x_out = mouse_x;
        // Turned to count upwards from the bottom: in a window 200 high, the top row 0 gives 199.
        // Outside the window both results are -1.
        y_out = h - mouse_y - 1;
    } else {
        x_out = y_out = -1;
    }
    const int32_t b = button ? language_button(button) : 0;
    set_sysvar_long(s, "!MOUSE", "X", x_out);
    set_sysvar_long(s, "!MOUSE", "Y", y_out);
    set_sysvar_long(s, "!MOUSE", "BUTTON", b);
    // Forgotten once reported, so that the next call does not return the same button again.
    button = 0;
}

QImage c_window::grab_image(int32_t gx, int32_t gy, int32_t w, int32_t h) {
    if (backing_image) {
        const double r = device_pixel_ratio;
        const int32_t pw = scaled_pixels(w, r), ph = scaled_pixels(h, r);
        // gx and gy count from the top left corner in logical pixels; the part returned is in
        // device pixels, so at a ratio above 1 it is larger than w x h.
        QImage part = backing_image->copy(scaled_pixels(gx, r), scaled_pixels(gy, r), pw, ph);
        require_image(part, pw, ph, backing_image->depth());
        return part;
    }
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a backing image the pixels are read from the window on the screen.
    return s->grabWindow(winId(), gx, gy, w, h).toImage();
}

void window_paint_call(c_window& window, const std::function<void()>& job, c_device& device) {
    if (window.backing_image) {
        QPainter p(window.backing_image);
        window.painter = &p;
        try {
            job();
        } catch (...) {
            // The painter is a local that goes away as the error passes on, so the window's
            // pointer to it is cleared first. Unlike in paintEvent, a job's error reaches the
            // caller here.
            window.painter = nullptr;
            p.end();
            throw;
        }
        int32_t* t = device.touched;
        // Widens the touched area by a pixel on each side, in the device's own record. A record of
        // 10, 20, 30, 40 becomes 9, 19, 31, 41, which repaints 23 x 23 pixels from (9, 19).
        if (t[0] > 0) --t[0];
        if (t[1] > 0) --t[1];
        if (t[2] < device.x_size) ++t[2];
        if (t[3] < device.y_size) ++t[3];
        window.painter = nullptr;
        // Painting on the image ends before the repaint, whose paint event reads from that same
        // image.
        p.end();
        int32_t x0 = std::clamp(t[0], 0, device.x_size), x1 = std::clamp(t[2], 0, device.x_size);
        int32_t y0 = std::clamp(t[1], 0, device.y_size), y1 = std::clamp(t[3], 0, device.y_size);
        // Corners in reverse order are swapped, so the repainted width and height are at least 1.
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        window.repaint(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        process_gui_events(1.0);
    } else {
        // The job and the cleared mark must be in place before repaint, as paintEvent runs a job
        // only while job_done is 0.
        window.pending_job = job;
        window.job_done = 0;
        window.paint_shortfall = 0;
        window.repaint();
        process_gui_events(1.0);
        // Gives the paint event about a second more, 100 rounds of 10 ms, since a window that is
        // not visible may get none.
        for (int i = 0; i < 100 && window.job_done == 0; ++i) {
            process_gui_events(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    window.job_done = 1;
    // A job that was not run in time is dropped, so that a later paint event cannot run it after
    // this call has returned.
    window.pending_job = nullptr;
    if (const int64_t bytes = window.paint_shortfall) {
        window.paint_shortfall = 0;
        // The shortage noted in paintEvent is raised here, outside Qt's frames, and cleared first
        // so that it is reported once.
        raise_error_number(E_OOM, bytes);
    }
}

}  // namespace tl
