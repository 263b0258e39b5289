/*
 * Keeps the session's windows and pixmaps in s.windows and finds them by window index, which is
 * not their position in the list. A new drawable is appended first and then made current, which
 * also updates !D.WINDOW and the device sizes. Removing the current one passes the role to the
 * highest index left. Windows open and close through Qt events, so events are processed around
 * those steps, and the list can change while they run.
 */
#include "graphics/qt/drawable_list.h"

#include "core/error.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/device_sysvars.h"
#include "graphics/qt/image_memory.h"
#include "graphics/qt/pixmap.h"
#include "graphics/qt/window.h"
#include "session/session.h"
#include "widgets/qt_application.h"

#include <algorithm>
#include <memory>

namespace tl {

namespace {

// Entries must be stored as c_drawable pointers, as append does: c_pixmap is also a QPixmap, and a
// pointer to that base would not cast back correctly.
c_drawable* at(c_session& s, uint64_t i) { return static_cast<c_drawable*>(s.windows[i]); }

// Placement constant: the gap to the right or bottom edge of the available area.
constexpr int32_t edge_gap = 8;

void append(c_session& s, c_drawable* d) { s.windows.push_back(d); }

// A retained window that got no backing image (no memory for it) is taken down again.
void refuse_without_picture(c_window* w) {
    // Must run before the window is appended, so that deleting it leaves no dangling entry in
    // s.windows.
    if (!w->retain || !w->backing_shortfall) return;
    // Read first, because the count is a member of the window deleted next.
    const int64_t bytes = w->backing_shortfall;
    delete w;
    raise_error_number(E_OOM, bytes);
}

}  // namespace

void drawable_list_append(c_session& s, c_drawable* d) { append(s, d); }

// Turns a window index into a list position, or -1: with windows 0, 32 and 5 in the list, index 5
// gives position 2. The position holds only until the list changes.
int32_t drawable_index(c_session& s, int32_t index) {
    for (uint64_t i = 0; i < s.windows.size; ++i)
        if (at(s, i)->window_index == index) return int32_t(i);
    return -1;
}

c_drawable* drawable_by_window_index(c_session& s, int32_t index) {
    const int32_t i = drawable_index(s, index);
    return i < 0 ? nullptr : at(s, uint64_t(i));
}

// The index need not exist: for -1, or one not in the list, the device sizes fall back to 640 x
// 512.
void window_make_current(c_session& s, int32_t index) {
    s.current_window = index;
    int32_t width = 640, height = 512;
    if (c_drawable* d = drawable_by_window_index(s, index)) {
        width = d->get_width();
        height = d->get_height();
    }
    set_sysvar_long(s, "!D", "WINDOW", index);
    set_device_sizes(s, width, height);
    process_gui_events(0.1);
}

// Only takes the pointer out; deleting the object is left to the caller. The position must be that
// of the given index, and the later entries move down, so creation order is kept.
void drawable_list_remove(c_session& s, int32_t index, int32_t position) {
    for (uint64_t i = uint64_t(position); i + 1 < s.windows.size; ++i) s.windows[i] = s.windows[i + 1];
    s.windows.resize(s.windows.size - 1);
    if (index != s.current_window) return;
    // With windows 0, 5 and 3, removing the current 5 makes 3 current; removing the last one
    // leaves -1.
    int32_t highest = -1;
    for (uint64_t i = 0; i < s.windows.size; ++i) highest = std::max(highest, at(s, i)->window_index);
    window_make_current(s, highest);
}

void window_create(c_session& s, int32_t index, int32_t screen, int32_t retain, int32_t x, int32_t y, int32_t width,
                   int32_t height, const std::string& title) {
    const int32_t background = sysvar_long(s, "!P", "BACKGROUND");
    // Beyond the machine's memory neither the window's picture nor its surface can be made (at
    // the largest size a widget takes); the window of that index then stays.
    refuse_beyond_memory(std::min(width, QWIDGETSIZE_MAX), std::min(height, QWIDGETSIZE_MAX), 32);
    if (drawable_index(s, index) >= 0) window_delete(s, index, 0);
    auto* w = new c_window(index, screen, retain, x, y, width, height, background, title);
    refuse_without_picture(w);
    append(s, w);
    // Looks the window up in the list for its size, so it has to follow append.
    window_make_current(s, index);
    w->raise();
    process_gui_events(0.1);
}

void pixmap_create(c_session& s, int32_t index, int32_t width, int32_t height) {
    const s_screen_info screen = primary_screen();
    const double r = screen.device_pixel_ratio;
    // The size is asked for in logical pixels and the pixmap made in device pixels: at ratio 1.5,
    // 640 x 512 becomes 960 x 768.
    if (r != 1.0) {
        width = scaled_pixels(width, r);
        height = scaled_pixels(height, r);
    }
    int32_t count = 0, primary = 0;
    qt_screen_table(count, primary);
    // Made before the drawable of that index goes, so one that cannot be made leaves it.
    refuse_beyond_memory(width, height, 32);
    auto made = std::make_unique<c_pixmap>(index, width, height, r, primary);
    // Mode 1 takes a window out of the list at once instead of waiting for its close event. The
    // new pixmap stays owned by made until append takes it.
    if (drawable_index(s, index) >= 0) window_delete(s, index, 1);
    append(s, made.release());
    window_make_current(s, index);
}

void window_delete(c_session& s, int32_t index, int32_t mode) {
    if (s.current_window < 0) start_qt_application(0);
    const int32_t position = drawable_index(s, index);
    if (position < 0) raise_error_number(E_NOWINDOW, index);
    c_drawable* d = at(s, uint64_t(position));
    // A draw widget's window belongs to its widget, which alone removes it.
    if (d->kind == DRAWABLE_DRAW_WIDGET) raise_error(E_INVDEVOP);
    // The entry is not removed here but by the close event, so neither d nor position may be used
    // after this. Pixmaps have no such event and take the direct way in either mode.
    if (d->kind != DRAWABLE_PIXMAP && mode == 0) {
        process_gui_events(0.1);
        static_cast<c_window*>(d)->close();
        process_gui_events(0.1);
        return;
    }
    // Taken out before deletion, because the search for the next current window reads each entry
    // left in the list.
    drawable_list_remove(s, index, position);
    if (d->kind == DRAWABLE_PIXMAP) {
        delete static_cast<c_pixmap*>(d);
        return;
    }
    process_gui_events(0.1);
    // deleteLater leaves the deletion to Qt's event loop, so a window still inside one of its own
    // event handlers is not freed under it.
    static_cast<c_window*>(d)->deleteLater();
    process_gui_events(0.1);
}

void delete_all_windows(c_session& s) {
    while (s.windows.size > 0) {
        const uint64_t before = s.windows.size;
        c_drawable* last = at(s, before - 1);
        // window_delete would raise E_INVDEVOP for these, so only the list entry goes and the
        // widget keeps its window.
        if (last->kind == DRAWABLE_DRAW_WIDGET) {
            drawable_list_remove(s, last->window_index, int32_t(before - 1));
            continue;
        }
        // An unchanged size means the window is still listed, so last is still valid for the
        // second call. Each pass thus shortens the list and the loop ends.
        window_delete(s, last->window_index, 0);
        // A window whose close did not come back is removed here.
        if (s.windows.size == before) window_delete(s, last->window_index, 1);
    }
    s.current_window = -1;
}

namespace {

// Takes half the available area but at least 640 x 512, at the right edge: 1920 available gives
// width 960 and x = 1920 - 960 - 8 = 952.
void open_window_zero(c_session& s) {
    const s_screen_info screen = primary_screen();
    const int32_t w = std::max(screen.available_width / 2, 640);
    const int32_t h = std::max(screen.available_height / 2, 512);
    int32_t count = 0, primary = 0;
    qt_screen_table(count, primary);
    window_create(s, 0, primary, 1, screen.available_width - w - edge_gap, 0, w, h, "TL0");
    // window_create processes GUI events before it returns, so the list is asked again whether the
    // window is there.
    if (drawable_index(s, 0) < 0) raise_error_text(E_NEVER, "(window 0 was not made)");
    window_make_current(s, 0);
}

}  // namespace

void window_set_current(c_session& s, int32_t index) {
    // Selects a device first, as the next line reads its kind through the pointer.
    if (!s.current_device) device_select(s, nullptr, false);
    if (static_cast<c_device*>(s.current_device)->kind != DEVICE_WIN) raise_error(E_INVDEVOP);
    if (s.current_window < 0) start_qt_application(0);
    // -1 stands for the first drawable in the list, the oldest one left, or a new window 0 when
    // the list is empty.
    if (index == -1) {
        if (s.windows.size == 0) {
            open_window_zero(s);
            return;
        }
        index = at(s, 0)->window_index;
    }
    if (drawable_index(s, index) >= 0) {
        window_make_current(s, index);
        return;
    }
    // Window 0 is the only one opened on demand; another unknown index is an error.
    if (index != 0) raise_error_number(E_NOWINDOW, index);
    open_window_zero(s);
}

c_drawable* ensure_default_window(c_session& s) {
    if (s.current_window < 0) {
        const int32_t background = sysvar_long(s, "!P", "BACKGROUND");
        start_qt_application(0);
        const s_screen_info screen = primary_screen();
        // Plain halves, without open_window_zero's minimum: 1200 x 900 available gives 600 x 450
        // here.
        const int32_t w = screen.available_width / 2, h = screen.available_height / 2;
        int32_t count = 0, primary = 0;
        qt_screen_table(count, primary);
        auto* window = new c_window(0, primary, 1, screen.available_width - w - edge_gap, 0, w, h, background, "TL0");
        refuse_without_picture(window);
        append(s, window);
        window_make_current(s, 0);
    }
    return drawable_by_window_index(s, s.current_window);
}

}  // namespace tl
