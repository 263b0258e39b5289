/*
 * Hands each of the four routines over to the window code behind qt_entry(), with its own routine
 * code and a name scope that lasts for the call.
 */
#include "graphics/window_routines.h"

#include "exec/routine_name_scope.h"
#include "graphics/qt_seam.h"

namespace tl {

// The closing nullptr marks the end of the list, since the header declares no length for it.
const char* const kw_window[] = {"colors", "free", "pixmap", "retain", "screen", "title",
                                 "xpos",   "xsize", "ypos",  "ysize",  nullptr};
const char* const kw_wshow[] = {"iconic", nullptr};

void sp_window(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_WINDOW");
    qt_entry().window_routine(WINDOW_ROUTINE_WINDOW, arg);
}

void sp_wset(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_WSET");
    qt_entry().window_routine(WINDOW_ROUTINE_WSET, arg);
}

void sp_wdelete(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_WDELETE");
    qt_entry().window_routine(WINDOW_ROUTINE_WDELETE, arg);
}

void sp_wshow(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_WSHOW");
    qt_entry().window_routine(WINDOW_ROUTINE_WSHOW, arg);
}

}  // namespace tl
