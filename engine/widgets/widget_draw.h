// c_widget_draw: a graphics window of the WIN device inside a widget tree. Its peer is a
// c_window made as a child widget, in the drawable list under a window index of its own.
#pragma once

#include "graphics/qt/window.h"
#include "widgets/widget.h"

class QScrollArea;

namespace tl {

class c_widget_draw;

class c_native_draw : public c_window {
    Q_OBJECT

public:
    c_native_draw(c_widget_draw* widget, int32_t index, QWidget* parent, int32_t screen, int32_t x, int32_t y,
                  int32_t width, int32_t height);
    QScrollArea* scroll_area = nullptr;
    c_widget_draw* owner() const { return static_cast<c_widget_draw*>(draw_widget); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void queue(int32_t type, int32_t press, int32_t button);
};

class c_widget_draw : public c_widget {
    Q_OBJECT

public:
    c_native_draw* peer = nullptr;
    int32_t scrolled = 0;

    c_widget_draw(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    void default_size(int32_t& width, int32_t& height) override {
        width = 100;
        height = 100;
    }
    QWidget* native_widget() const override;
    // WIDGET_CONTROL, DRAW_XSIZE and DRAW_YSIZE: -1 for one not given.
    void set_draw_size(int32_t width, int32_t height);

public Q_SLOTS:
    void changed_slot(int position);
};

void sf_widget_draw_body(c_arg& arg);

}  // namespace tl
