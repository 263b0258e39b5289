/*
 * Owns the path from a device name to a live device object. A name is looked up in the reset table
 * to get its kind, the kind indexes the session's slots, and an empty slot is filled by
 * make_device. Devices stay in their slots when another is selected, until delete_all_devices
 * frees them. The maker table is shared by all sessions, while slots and current device belong to
 * one session. install_graphics_seams has to run before PS, PDF or SVG is first selected, since it
 * registers their makers.
 */
#include "graphics/device_selection.h"

#include "core/char_tables.h"
#include "core/error.h"
#include "exec/machine_run.h"
#include "graphics/color_table.h"
#include "graphics/device.h"
#include "graphics/device_null.h"
#include "graphics/device_pdf.h"
#include "graphics/device_ps.h"
#include "graphics/device_svg.h"
#include "graphics/device_xwin.h"
#include "graphics/qt_seam.h"
#include "graphics/screen_info.h"
#include "session/session.h"
#include "system/system_info_routines.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

namespace {

// One row per device kind: its name and what reset_device_sysvars passes on to reset_common.
struct s_reset_values {
    int32_t kind;
    const char* name;
    int32_t flags;
    int32_t window_from_session;
};

#define TL_DEVICE_RESET(kind, name, flags, window) s_reset_values{kind, name, flags, window},
// Rows are read by kind as index, in device_kind_name and reset_device_sysvars, so they must stand
// in the order of the kind numbers.
constexpr s_reset_values reset_values[] = {
#include "graphics/device_reset_values.def"
};
#undef TL_DEVICE_RESET
// Compares the count only; a row in the wrong place still compiles.
static_assert(sizeof reset_values / sizeof reset_values[0] == session_device_kinds);

device_maker makers[session_device_kinds] = {};

// NULL and WIN are built directly. For the others a registered maker goes first, so one set for Z
// would win over the Qt entry. The caller owns the result.
c_device* make_device(c_session& s, int32_t kind) {
    if (kind == DEVICE_NULL) return new c_device_null(&s);
    if (kind == DEVICE_WIN) return new c_device_xwin(&s);
    if (makers[kind]) return makers[kind](s);
    if (kind == DEVICE_Z) return qt_entry().make_device(s, kind);
    raise_error_text(E_NOTIMP, reset_values[kind].name);
}

bool is_file_device(const c_device* d) {
    return d && (d->kind == DEVICE_PS || d->kind == DEVICE_PDF || d->kind == DEVICE_SVG);
}

void seam_device_select(c_session& s, const char* name) { device_select(s, name, false); }

void seam_delete_all_windows(c_session& s) {
    // Asks for the entry only if Qt is already loaded; without it there is nothing to delete, and
    // a reset should not load it.
    if (const s_qt_entry* qt = loaded_qt_entry()) qt->delete_all_windows(s);
}

}  // namespace

int32_t device_kind_of(const char* upper_name) {
    for (const s_reset_values& r : reset_values)
        if (std::strcmp(upper_name, r.name) == 0) return r.kind;
    return -1;
}

const char* device_kind_name(int32_t kind) { return reset_values[kind].name; }

std::string device_list_text() {
    std::vector<std::string> names;
    for (const s_reset_values& r : reset_values) names.emplace_back(r.name);
    // The table is in order of kind, so the names are copied out and sorted.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

void set_device_maker(int32_t kind, device_maker maker) { makers[kind] = maker; }

void reset_device_sysvars(c_device& d) {
    const s_reset_values& r = reset_values[d.kind];
    // A kind whose row has window_from_session = 0 is reset with window -1, whatever window the
    // session has.
    d.reset_common(r.flags, r.window_from_session ? d.session->current_window : -1);
}

void device_select(c_session& s, const char* name, bool copy) {
    std::string upper = name ? name : "WIN";
    for (char& c : upper) c = char(char_to_upper(static_cast<unsigned char>(c)));
    const int32_t kind = device_kind_of(upper.c_str());
    // Raised before the session is touched, so the previous device stays current with its document
    // open.
    if (kind < 0) raise_error_text(E_UNDEV, name);
    uint8_t saved[3][256];
    c_device* previous = static_cast<c_device*>(s.current_device);
    if (previous) refuse_during_job(*previous);
    if (previous) {
        // The previous table is read now and written back at the very end, after color_table_init
        // and reset, so that neither step can replace the copied colours.
        if (copy) color_table_get(previous, 0, 256, saved[0], saved[1], saved[2]);
        if (is_file_device(previous)) previous->close_document();
    } else {
        // With no previous device, saved was never filled; leaving copy on would load
        // indeterminate bytes as colours.
        copy = false;
    }
    // A reference to the slot itself, so the new device is stored by the assignment below. If
    // make_device raises, the slot stays null and the previous device stays current, though its
    // document is already closed.
    c_device*& slot = reinterpret_cast<c_device*&>(s.devices[kind]);
    if (!slot) slot = make_device(s, kind);
    c_device& d = *slot;
    s.current_device = &d;
    color_table_init();
    // Runs on every selection, also when the slot held the device already: choosing the current
    // device again resets its settings and axis scales.
    d.reset();
    for (s_axis_scale& scale : d.scales) scale = s_axis_scale{};
    if (copy) color_table_set(&d, 0, 256, saved[0], saved[1], saved[2]);
}

c_device& current_device(c_session& s) {
    if (!s.current_device) device_select(s, nullptr, false);
    return *static_cast<c_device*>(s.current_device);
}

std::string current_device_help(c_session& s) { return current_device(s).help_text(); }

void delete_all_devices(c_session& s) {
    for (int32_t kind : {DEVICE_WIN, DEVICE_SVG, DEVICE_PS, DEVICE_PDF, DEVICE_Z, DEVICE_NULL}) {
        delete static_cast<c_device*>(s.devices[kind]);
        // Cleared so that the next selection of this kind builds a new device instead of using the
        // freed one.
        s.devices[kind] = nullptr;
    }
    if (const s_qt_entry* qt = loaded_qt_entry()) qt->start_application(1);
}

namespace {

// PREF_GET's screen preferences read the primary screen's record, as GET_SCREEN_SIZE does.
bool primary_screen_size(int32_t& width, int32_t& height) {
    const s_screen_info& screen = primary_screen_info();
    width = screen.width;
    height = screen.height;
    return true;
}

}  // namespace

void install_graphics_seams(c_session& s) {
    set_device_maker(DEVICE_PS, make_device_ps);
    set_device_maker(DEVICE_PDF, make_device_pdf);
    set_device_maker(DEVICE_SVG, make_device_svg);
    set_screen_size_query(primary_screen_size);
    s.seams.device_select = seam_device_select;
    s.seams.delete_all_devices = delete_all_devices;
    s.seams.delete_all_windows = seam_delete_all_windows;
}

}  // namespace tl
