// The widget routines of the language; their work lies with the widgets on the Qt side.
#pragma once

namespace tl {

// A forward declaration is enough, since the routines take the block by reference.
class c_arg;

// The arrays are declared without a bound, so sizeof does not work on them outside the defining
// source; a reader walks each one up to its closing null pointer.
extern const char* const kw_widget_base[];
extern const char* const kw_widget_button[];
extern const char* const kw_widget_control[];
extern const char* const kw_widget_event[];
extern const char* const kw_xmanager[];
extern const char* const kw_xregistered[];
extern const char* const kw_widget_text[];
extern const char* const kw_widget_label[];

// These entry points forward to the Qt side and keep no state of their own, which lets this header
// stay free of Qt includes.
void sf_widget_base(c_arg& arg);
void sf_widget_button(c_arg& arg);
void sp_widget_control(c_arg& arg);
void sf_widget_event(c_arg& arg);
void sp_xmanager(c_arg& arg);
void sf_xregistered(c_arg& arg);
void sf_widget_text(c_arg& arg);
void sf_widget_label(c_arg& arg);
// From here on each table stands beside the routine of the same name.
extern const char* const kw_widget_list[];
void sf_widget_list(c_arg& arg);
extern const char* const kw_widget_droplist[];
void sf_widget_droplist(c_arg& arg);
extern const char* const kw_widget_combobox[];
void sf_widget_combobox(c_arg& arg);
extern const char* const kw_widget_info[];
void sf_widget_info(c_arg& arg);
extern const char* const kw_widget_slider[];
void sf_widget_slider(c_arg& arg);
extern const char* const kw_widget_draw[];
void sf_widget_draw(c_arg& arg);
extern const char* const kw_widget_table[];
void sf_widget_table(c_arg& arg);
extern const char* const kw_widget_tab[];
void sf_widget_tab(c_arg& arg);
extern const char* const kw_dialog_message[];
void sf_dialog_message(c_arg& arg);
extern const char* const kw_dialog_pickcolor[];
void sf_dialog_pickcolor(c_arg& arg);
extern const char* const kw_dialog_pickfile[];
void sf_dialog_pickfile(c_arg& arg);
extern const char* const kw_dialog_pickfont[];
void sf_dialog_pickfont(c_arg& arg);

}  // namespace tl
