// The Qt peers of bases: the top-level window, the widget that holds a base's children and a
// tab page. Each points back to its base until the base is unrealized.
#pragma once

#include <QMainWindow>
#include <QWidget>

#include <cstdint>

namespace tl {

class c_widget_base;

class c_native_base_main : public QMainWindow {
    Q_OBJECT

public:
    explicit c_native_base_main(c_widget_base* widget);
    c_widget_base* widget;
    bool closing = false;
    bool minimized = false;  // hidden by minimizing; its return is ICONIFIED 0

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void queue(int32_t type, int32_t v1, int32_t v2);
};

class c_native_base_child : public QWidget {
    Q_OBJECT

public:
    c_native_base_child(c_widget_base* widget, QWidget* parent);
    c_widget_base* widget;
};

class c_native_base_tab : public QWidget {
    Q_OBJECT

public:
    explicit c_native_base_tab(c_widget_base* widget);
    c_widget_base* widget;
};

}  // namespace tl
