// c_widget_slider: an integer slider with an optional title and a spin box showing its value.
#pragma once

#include "widgets/widget.h"

#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

namespace tl {

class c_widget_slider;

class c_native_slider : public QWidget {
    Q_OBJECT

public:
    c_native_slider(c_widget_slider* widget, QWidget* parent) : QWidget(parent), widget(widget) {}
    c_widget_slider* widget;
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};

class c_widget_slider : public c_widget {
    Q_OBJECT

public:
    c_native_slider* peer = nullptr;
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t vertical = 0;
    int32_t drag = 0;
    int32_t suppress = 0;
    int32_t page_step = -1;
    int32_t last_reported = 50;
    int32_t last_set = 50;
    int32_t connected = 0;

    c_widget_slider(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);
    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    QWidget* native_widget() const override { return peer; }
    // E_RANGE for a maximum below the minimum; completes a realize that stopped on one.
    void set_range();
    void set_page_step(int32_t step);

public Q_SLOTS:
    void changed_slot(int position);
    void released_slot();
    void spinbox_slot(int v);

private:
    int32_t position_of(int32_t v) const;
    void report(int32_t v);
    void show_value(int32_t v);
    void finish_realize();
};

void sf_widget_slider_body(c_arg& arg);

}  // namespace tl
