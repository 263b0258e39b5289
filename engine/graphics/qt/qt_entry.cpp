// The one symbol the engine looks up in this library: its entry table.
#include "graphics/device.h"
#include "graphics/qt/device_z.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/qt_flags_kept.h"
#include "graphics/qt/window_routine_bodies.h"
#include "graphics/qt/xwin_ops.h"
#include "graphics/qt/xwin_ops_kept.h"
#include "graphics/qt_seam.h"
#include "widgets/qt_application.h"
#include "widgets/widget_entry.h"

namespace tl {

namespace {

c_device* make_device(c_session& s, int32_t) { return new c_device_z(&s); }

int32_t drawable_exists(c_session& s, int32_t index) { return drawable_index(s, index) >= 0 ? 1 : 0; }

// Every function keeps the engine's floating-point flags: what Qt raises stays on this side.
const s_qt_entry entry = {
    .make_device = flags_kept<make_device>,
    .xwin_ops = nullptr,
    .start_application = flags_kept<static_cast<void (*)(int32_t)>(start_qt_application)>,
    .application_started = flags_kept<qt_application_started>,
    .process_events = flags_kept<process_gui_events>,
    .screen_table = flags_kept<qt_screen_table>,
    .delete_all_windows = flags_kept<delete_all_windows>,
    .window_routine = flags_kept<window_routine>,
    .font_list = flags_kept<device_font_list>,
    .drawable_exists = flags_kept<drawable_exists>,
    .widget_routine = flags_kept<widget_routine>,
};

}  // namespace

}  // namespace tl

extern "C" __attribute__((visibility("default"))) const tl::s_qt_entry* tl_qt_entry() {
    static tl::s_qt_entry e = [] {
        tl::s_qt_entry copy = tl::entry;
        copy.xwin_ops = &tl::flags_kept_xwin_ops(tl::qt_xwin_ops());
        return copy;
    }();
    return &e;
}
