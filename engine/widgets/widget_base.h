// c_widget_base: the container widget. A top-level base is a window; bases inside it arrange
// their children in rows, columns or at their own positions; a menu-bar base holds the menus.
#pragma once

#include "widgets/widget.h"

namespace tl {

class c_native_base_main;
class c_native_base_child;
class c_native_base_tab;

enum e_base_layout : int32_t { LAYOUT_FREE = 0, LAYOUT_COLUMN = 1, LAYOUT_ROW = 2 };

class c_widget_base : public c_widget {
    Q_OBJECT

public:
    c_native_base_main* main_peer = nullptr;
    c_native_base_child* child_peer = nullptr;
    c_native_base_tab* tab_peer = nullptr;
    int32_t screen_index = 0;
    int32_t child_align_h = 1;
    int32_t child_align_v = 4;
    int32_t layout_kind = LAYOUT_FREE;
    int32_t line_count = 0;
    int32_t modal = 0;
    int32_t menubar_id = 0;
    int32_t context_menu = 0;
    int32_t selected_button = 0;
    int32_t selected_button_top = 0;

    c_widget_base(int32_t sub_kind, int32_t id, int32_t screen_index, int32_t parent_id,
                  const s_widget_geometry& geometry);

    void realize() override;
    void unrealize() override;
    QWidget* native_widget() const override;
    // WIDGET_CONTROL, SET_BUTTON on a base.
    void set_buttons(int32_t flag);

private:
    void build_lines(QWidget* holder);
    void realize_menubar();
};

void sf_widget_base_body(c_arg& arg);

}  // namespace tl
