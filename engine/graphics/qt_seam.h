// The one seam between the engine and its Qt side (lib/libtamrel_qt.so): the window and Z
// devices, the Qt application and its screens, windows and pixmaps. The library is opened on
// first use, so a session that never needs Qt never loads it.
#pragma once

#include "graphics/screen_info.h"

#include <cstdint>

namespace tl {

class c_arg;
class c_data;
class c_device;
class c_session;
class c_xwin_ops;

enum e_window_routine : int32_t { WINDOW_ROUTINE_WINDOW, WINDOW_ROUTINE_WSET, WINDOW_ROUTINE_WDELETE, WINDOW_ROUTINE_WSHOW };
enum e_widget_routine : int32_t {
    WIDGET_ROUTINE_BASE,
    WIDGET_ROUTINE_BUTTON,
    WIDGET_ROUTINE_CONTROL,
    WIDGET_ROUTINE_EVENT,
    WIDGET_ROUTINE_XMANAGER,
    WIDGET_ROUTINE_XREGISTERED,
    WIDGET_ROUTINE_TEXT,
    WIDGET_ROUTINE_LABEL,
    WIDGET_ROUTINE_LIST,
    WIDGET_ROUTINE_DROPLIST,
    WIDGET_ROUTINE_COMBOBOX,
    WIDGET_ROUTINE_INFO,
    WIDGET_ROUTINE_SLIDER,
    WIDGET_ROUTINE_DRAW,
    WIDGET_ROUTINE_TABLE,
    WIDGET_ROUTINE_TAB,
    WIDGET_ROUTINE_DIALOG_MESSAGE,
    WIDGET_ROUTINE_DIALOG_PICKCOLOR,
    WIDGET_ROUTINE_DIALOG_PICKFILE,
    WIDGET_ROUTINE_DIALOG_PICKFONT,
};

struct s_qt_entry {
    c_device* (*make_device)(c_session& session, int32_t kind);  // DEVICE_Z
    c_xwin_ops* xwin_ops;                                        // the WIN device's drawing
    void (*start_application)(int32_t mode);                     // 0 start, 1 shut down
    int32_t (*application_started)();
    void (*process_events)(double seconds);                      // never nests
    const s_screen_info* (*screen_table)(int32_t& count, int32_t& primary);
    void (*delete_all_windows)(c_session& session);
    void (*window_routine)(int32_t routine, c_arg& arg);
    // Installed font names containing the upper-cased pattern (all for null) into result.
    int32_t (*font_list)(c_data& result, const char* pattern);
    int32_t (*drawable_exists)(c_session& session, int32_t index);
    void (*widget_routine)(int32_t routine, c_arg& arg);
};

// Loads the library on first call; E_INTERN with the loader's text when it cannot.
const s_qt_entry& qt_entry();
// Null until something has loaded it.
const s_qt_entry* loaded_qt_entry();

// The primary screen, starting the application when needed.
const s_screen_info& primary_screen_info();

}  // namespace tl
