// The Qt peers of buttons; each points back to its button until the button is unrealized.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

class QLabel;

namespace tl {

class c_data;
class c_widget_button;

class c_native_button_text : public QPushButton {
    Q_OBJECT

public:
    c_native_button_text(c_widget_button* widget, QWidget* parent) : QPushButton(parent), widget(widget) {}
    c_widget_button* widget;
};

class c_native_button_image : public QPushButton {
    Q_OBJECT

public:
    c_native_button_image(c_widget_button* widget, QWidget* parent);
    c_widget_button* widget;
    QLabel* label;
    // Draws the picture from the value: a bitmap, an RGB array or an image file's name.
    void set_image(const c_data& value);
};

class c_native_button_radio : public QRadioButton {
    Q_OBJECT

public:
    c_native_button_radio(c_widget_button* widget, QWidget* parent) : QRadioButton(parent), widget(widget) {}
    c_widget_button* widget;
};

class c_native_button_check : public QCheckBox {
    Q_OBJECT

public:
    c_native_button_check(c_widget_button* widget, QWidget* parent) : QCheckBox(parent), widget(widget) {}
    c_widget_button* widget;
};

class c_native_button_menu : public QAction {
    Q_OBJECT

public:
    c_native_button_menu(c_widget_button* widget, const QString& text, QObject* parent)
        : QAction(text, parent), widget(widget) {}
    c_widget_button* widget;
};

}  // namespace tl
