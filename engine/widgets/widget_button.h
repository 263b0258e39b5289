// c_widget_button: a push button with a text or an image, a radio button (in an EXCLUSIVE
// base), a check box (in a NONEXCLUSIVE base) or a menu entry (in a menu bar or under a button).
#pragma once

#include "widgets/widget.h"

#include <QString>

#include <string>

class QMenu;

namespace tl {

class c_native_button_text;
class c_native_button_image;
class c_native_button_radio;
class c_native_button_check;
class c_native_button_menu;

enum e_button_image_mode : int32_t { IMAGE_NONE = 0, IMAGE_FILE = 1, IMAGE_ARRAY = 2 };

class c_widget_button : public c_widget {
    Q_OBJECT

public:
    c_native_button_text* text_peer = nullptr;
    c_native_button_menu* menu_entry = nullptr;
    c_native_button_image* image_peer = nullptr;
    c_native_button_radio* radio_peer = nullptr;
    c_native_button_check* check_peer = nullptr;
    int32_t image_mode = IMAGE_NONE;
    int32_t separator = 0;
    int32_t menu = 0;
    int32_t no_release = 0;
    int32_t bitmap = 0;
    int32_t checkable = 0;
    int32_t checked = 0;
    int32_t image_width = 0;
    int32_t image_height = 0;
    std::string accelerator;
    std::string tooltip;
    QMenu* popup = nullptr;

    c_widget_button(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);

    void set_value(c_data& v) override;
    void realize() override;
    void unrealize() override;
    QWidget* native_widget() const override;
    // Buttons have no default size.
    void default_size(int32_t&, int32_t&) override {}
    void set_checkable(int32_t flag);

public Q_SLOTS:
    void clicked_slot();
    void pressed_slot();
    void released_slot();
    void popup_slot();

private:
    void queue_select(int32_t id, int32_t top, int32_t select);
    void realize_text_form();
    void realize_image_form();
    // A realized push button whose value changed form gets a peer of the new form in its place.
    void replace_push_peer();
};

// The label a button shows: its value text ("button" when empty).
QString button_text(const c_widget_button& b);
// The entries and submenus of a menu from the owner's child buttons (recursive).
void button_build_menu(c_widget& owner, QMenu* menu);

void sf_widget_button_body(c_arg& arg);

}  // namespace tl
