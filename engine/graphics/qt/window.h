// c_window: a Qt widget that the WIN device draws into (a top-level window, or a draw widget's
// drawing area), with a backing image of its
// contents when retained, and the mouse and key state CURSOR reads.
#pragma once

#include "graphics/qt/drawable.h"

#include <QWidget>

#include <functional>
#include <string>

namespace tl {

class c_device;

class c_window : public QWidget, public c_drawable {
    Q_OBJECT

public:
    int32_t painted_extent[2] = {0, 0};
    int32_t full_refresh_pending = 1;
    int32_t partial_refresh_pending = 0;
    int32_t wait_mode = 0;
    int32_t event_flag = 0;
    int32_t mouse_x = 0, mouse_y = 0;
    int32_t button_down = 0;
    int32_t button = 0;
    int32_t job_done = 1;
    uint8_t refresh = 1;
    std::string title;
    std::function<void()> pending_job;
    void* draw_widget = nullptr;
    QImage* backing_image = nullptr;  // owned
    int64_t backing_shortfall = 0;  // bytes of a backing image that could not be made, else 0
    int64_t paint_shortfall = 0;  // bytes of a surface the last paint event could not paint on

    c_window(int32_t index, int32_t screen, int32_t retain_flag, int32_t px, int32_t py, int32_t width,
             int32_t height, int32_t background, const std::string& window_title);
    // A draw widget's drawing area: a child of parent at (px, py) in its coordinates.
    c_window(int32_t index, QWidget* parent, int32_t screen, int32_t px, int32_t py, int32_t width, int32_t height);
    ~c_window() override;

    int32_t get_width() override { return width(); }
    int32_t get_height() override { return height(); }
    void read_cursor(int32_t& x_out, int32_t& y_out, int32_t mode) override;
    QImage grab_image(int32_t gx, int32_t gy, int32_t w, int32_t h) override;

public Q_SLOTS:
    void screen_geometry_changed(const QRect& rect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// Qt's button number in the language's numbering (1 left, 2 middle, 4 right).
int32_t window_language_button(int32_t qt_button);

// Runs a drawing job on a window: into the backing image, then repainting what it touched; or,
// without one, inside the window's own paint event.
void window_paint_call(c_window& window, const std::function<void()>& job, c_device& device);

}  // namespace tl
