/*
 * Holds the keyword name tables of the widget and dialog routines and the thin entry points that
 * send each call to the Qt side. An entry point does no widget work: it passes its argument block,
 * its name and a routine code to one shared helper, which sets the name scope and forwards the
 * call through qt_entry(). The tables are built at compile time from .def lists, so a keyword is
 * added in its list and not here.
 */
#include "widgets/routines/widget_routines.h"

#include "exec/routine_name_scope.h"
#include "graphics/qt_seam.h"

namespace tl {

// Each list entry becomes one quoted string and a comma, so n entries give n + 1 elements with the
// closing null. The # operator takes the name as spelled, without expanding it even if it is also
// a macro. The strings follow the order of the list. The header must stay included above: its
// extern declarations give these const arrays external linkage, which they would otherwise lack.
const char* const kw_widget_base[] = {
#define TL_WIDGET_BASE_KEYWORD(name) #name,
#include "widgets/routines/widget_base_keywords.def"
#undef TL_WIDGET_BASE_KEYWORD
    nullptr};
const char* const kw_widget_button[] = {
#define TL_WIDGET_BUTTON_KEYWORD(name) #name,
#include "widgets/routines/widget_button_keywords.def"
#undef TL_WIDGET_BUTTON_KEYWORD
    nullptr};
// Entries of this list carry a second field, step, which the table drops; the macro must still
// accept it or the include would not compile.
const char* const kw_widget_control[] = {
#define TL_WIDGET_CONTROL_KEYWORD(name, step) #name,
#include "widgets/routines/widget_control_keywords.def"
#undef TL_WIDGET_CONTROL_KEYWORD
    nullptr};
const char* const kw_widget_event[] = {
#define TL_WIDGET_EVENT_KEYWORD(name) #name,
#include "widgets/routines/widget_event_keywords.def"
#undef TL_WIDGET_EVENT_KEYWORD
    nullptr};
const char* const kw_xmanager[] = {
#define TL_XMANAGER_KEYWORD(name) #name,
#include "widgets/routines/xmanager_keywords.def"
#undef TL_XMANAGER_KEYWORD
    nullptr};
const char* const kw_xregistered[] = {
#define TL_XREGISTERED_KEYWORD(name) #name,
#include "widgets/routines/xregistered_keywords.def"
#undef TL_XREGISTERED_KEYWORD
    nullptr};

const char* const kw_widget_text[] = {
#define TL_WIDGET_TEXT_KEYWORD(name) #name,
#include "widgets/routines/widget_text_keywords.def"
#undef TL_WIDGET_TEXT_KEYWORD
    nullptr};
const char* const kw_widget_label[] = {
#define TL_WIDGET_LABEL_KEYWORD(name) #name,
#include "widgets/routines/widget_label_keywords.def"
#undef TL_WIDGET_LABEL_KEYWORD
    nullptr};
const char* const kw_widget_list[] = {
#define TL_WIDGET_LIST_KEYWORD(name) #name,
#include "widgets/routines/widget_list_keywords.def"
#undef TL_WIDGET_LIST_KEYWORD
    nullptr};
const char* const kw_widget_droplist[] = {
#define TL_WIDGET_DROPLIST_KEYWORD(name) #name,
#include "widgets/routines/widget_droplist_keywords.def"
#undef TL_WIDGET_DROPLIST_KEYWORD
    nullptr};
const char* const kw_widget_combobox[] = {
#define TL_WIDGET_COMBOBOX_KEYWORD(name) #name,
#include "widgets/routines/widget_combobox_keywords.def"
#undef TL_WIDGET_COMBOBOX_KEYWORD
    nullptr};
// This list has three fields per entry, and just the name is kept. A field added to the list needs
// a matching parameter here.
const char* const kw_widget_info[] = {
#define TL_WIDGET_INFO_KEYWORD(name, ids, answer) #name,
#include "widgets/routines/widget_info_keywords.def"
#undef TL_WIDGET_INFO_KEYWORD
    nullptr};
const char* const kw_widget_slider[] = {
#define TL_WIDGET_SLIDER_KEYWORD(name) #name,
#include "widgets/routines/widget_slider_keywords.def"
#undef TL_WIDGET_SLIDER_KEYWORD
    nullptr};
const char* const kw_widget_draw[] = {
#define TL_WIDGET_DRAW_KEYWORD(name) #name,
#include "widgets/routines/widget_draw_keywords.def"
#undef TL_WIDGET_DRAW_KEYWORD
    nullptr};
const char* const kw_widget_table[] = {
#define TL_WIDGET_TABLE_KEYWORD(name) #name,
#include "widgets/routines/widget_table_keywords.def"
#undef TL_WIDGET_TABLE_KEYWORD
    nullptr};
const char* const kw_widget_tab[] = {
#define TL_WIDGET_TAB_KEYWORD(name) #name,
#include "widgets/routines/widget_tab_keywords.def"
#undef TL_WIDGET_TAB_KEYWORD
    nullptr};
// The dialog tables follow the same scheme. Each macro is undefined right after its list, so it
// cannot leak into later includes.
const char* const kw_dialog_message[] = {
#define TL_DIALOG_MESSAGE_KEYWORD(name) #name,
#include "widgets/routines/dialog_message_keywords.def"
#undef TL_DIALOG_MESSAGE_KEYWORD
    nullptr};
const char* const kw_dialog_pickcolor[] = {
#define TL_DIALOG_PICKCOLOR_KEYWORD(name) #name,
#include "widgets/routines/dialog_pickcolor_keywords.def"
#undef TL_DIALOG_PICKCOLOR_KEYWORD
    nullptr};
const char* const kw_dialog_pickfile[] = {
#define TL_DIALOG_PICKFILE_KEYWORD(name) #name,
#include "widgets/routines/dialog_pickfile_keywords.def"
#undef TL_DIALOG_PICKFILE_KEYWORD
    nullptr};
const char* const kw_dialog_pickfont[] = {
#define TL_DIALOG_PICKFONT_KEYWORD(name) #name,
#include "widgets/routines/dialog_pickfont_keywords.def"
#undef TL_DIALOG_PICKFONT_KEYWORD
    nullptr};

namespace {

// The scope object has to be a named local: it then lives until the Qt side returns or throws, and
// the routine name stays set for the whole call. The argument block goes on by reference, so
// results written to it reach the caller directly.
void on_qt_side(c_arg& arg, const char* name, e_widget_routine routine) {
    c_routine_name_scope scope(arg, name);
    qt_entry().widget_routine(routine, arg);
}

}  // namespace

// Name and routine code are independent arguments, and the compiler cannot notice a mismatch. When
// copying a line for a new routine, change both.
void sf_widget_base(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_BASE", WIDGET_ROUTINE_BASE); }
void sf_widget_button(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_BUTTON", WIDGET_ROUTINE_BUTTON); }
void sp_widget_control(c_arg& arg) { on_qt_side(arg, "SP_WIDGET_CONTROL", WIDGET_ROUTINE_CONTROL); }
void sf_widget_event(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_EVENT", WIDGET_ROUTINE_EVENT); }
void sp_xmanager(c_arg& arg) { on_qt_side(arg, "SP_XMANAGER", WIDGET_ROUTINE_XMANAGER); }
void sf_xregistered(c_arg& arg) { on_qt_side(arg, "SF_XREGISTERED", WIDGET_ROUTINE_XREGISTERED); }
void sf_widget_text(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_TEXT", WIDGET_ROUTINE_TEXT); }
void sf_widget_label(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_LABEL", WIDGET_ROUTINE_LABEL); }

void sf_widget_list(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_LIST", WIDGET_ROUTINE_LIST); }
void sf_widget_droplist(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_DROPLIST", WIDGET_ROUTINE_DROPLIST); }
void sf_widget_combobox(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_COMBOBOX", WIDGET_ROUTINE_COMBOBOX); }
void sf_widget_info(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_INFO", WIDGET_ROUTINE_INFO); }
void sf_widget_slider(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_SLIDER", WIDGET_ROUTINE_SLIDER); }
void sf_widget_draw(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_DRAW", WIDGET_ROUTINE_DRAW); }
void sf_widget_table(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_TABLE", WIDGET_ROUTINE_TABLE); }
void sf_widget_tab(c_arg& arg) { on_qt_side(arg, "SF_WIDGET_TAB", WIDGET_ROUTINE_TAB); }
// Dialogs take the same road as widgets, with codes from the same enum; dialogs.h declares
// functions of matching names that end in _body.
void sf_dialog_message(c_arg& arg) { on_qt_side(arg, "SF_DIALOG_MESSAGE", WIDGET_ROUTINE_DIALOG_MESSAGE); }
void sf_dialog_pickcolor(c_arg& arg) { on_qt_side(arg, "SF_DIALOG_PICKCOLOR", WIDGET_ROUTINE_DIALOG_PICKCOLOR); }
void sf_dialog_pickfile(c_arg& arg) { on_qt_side(arg, "SF_DIALOG_PICKFILE", WIDGET_ROUTINE_DIALOG_PICKFILE); }
void sf_dialog_pickfont(c_arg& arg) { on_qt_side(arg, "SF_DIALOG_PICKFONT", WIDGET_ROUTINE_DIALOG_PICKFONT); }
}  // namespace tl
