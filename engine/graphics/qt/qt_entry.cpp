// The one symbol the engine looks up in this library: its entry table.
#include "graphics/device.h"
#include "graphics/qt/device_z.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/window_routine_bodies.h"
#include "graphics/qt/xwin_ops.h"
#include "graphics/qt_seam.h"
#include "session/session.h"
#include "widgets/qt_application.h"
#include "widgets/widget_entry.h"

namespace tl {

namespace {

c_device* make_device(c_session& s, int32_t) { return new c_device_z(&s); }

int32_t drawable_exists(c_session& s, int32_t index) { return drawable_index(s, index) >= 0 ? 1 : 0; }

const s_qt_entry entry = {
    .make_device = make_device,
    .xwin_ops = nullptr,
    .start_application = start_qt_application,
    .application_started = qt_application_started,
    .process_events = process_gui_events,
    .screen_table = qt_screen_table,
    .delete_all_windows = delete_all_windows,
    .window_routine = window_routine,
    .font_list = device_font_list,
    .drawable_exists = drawable_exists,
    .widget_routine = widget_routine,
};

}  // namespace

}  // namespace tl

extern "C" __attribute__((visibility("default"))) const tl::s_qt_entry* tl_qt_entry() {
    static tl::s_qt_entry e = [] {
        tl::s_qt_entry copy = tl::entry;
        copy.xwin_ops = &tl::qt_xwin_ops();
        return copy;
    }();
    return &e;
}
