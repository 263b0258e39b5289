/*
 * Carries out the window routines for the WIN device and lists the installed fonts. window_routine
 * picks a body by number; each body converts its arguments, checks the index and then works on the
 * session's drawables, with s.current_window as the shared state that WDELETE and WSHOW fall back
 * on. WINDOW also runs an erase job on what it has just created. WINDOW and WDELETE first refuse
 * the drawable that a running job is using. A Qt message still pending is raised once the body has
 * returned.
 */
#include "graphics/qt/window_routine_bodies.h"

#include "convert/cell_access.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "graphics/device.h"
#include "graphics/device_selection.h"
#include "graphics/graphics_frame.h"
#include "graphics/qt/drawable_list.h"
#include "graphics/qt/window.h"
#include "graphics/qt_seam.h"
#include "session/session.h"
#include "widgets/qt_application.h"

#include <QFontDatabase>

#include <string>
#include <vector>

namespace tl {

namespace {

using routine_args::follow;

// Each value is the slot handed to keyword_given. Conversion errors name a keyword as -(slot + 1),
// so W_TITLE, slot 5, goes out as -6, while positional arguments count up from 1.
enum { W_COLORS, W_FREE, W_PIXMAP, W_RETAIN, W_SCREEN, W_TITLE, W_XPOS, W_XSIZE, W_YPOS, W_YSIZE };

c_data* given(c_arg& arg, int32_t k) { return keyword_given(arg, k); }

// The drawable of a running WIN job may not be replaced or deleted under it.
void refuse_job_drawable(c_session& s, int32_t index) {
    // Looks WIN up in the device table rather than taking the current device, because WDELETE gets
    // here without require_win and another device may be selected.
    auto* win = static_cast<c_device*>(s.devices[DEVICE_WIN]);
    if (win && win->job_depth > 0 && s.current_window == index) raise_error(E_INVDEVOP);
}

void require_win(c_session& s) {
    if (current_device(s).kind != DEVICE_WIN) raise_error(E_INVDEVOP);
}

void sp_window_body(c_arg& arg) {
    c_session& s = session_of(arg);
    require_win(s);
    start_qt_application(0);
    int32_t index = 0;
    if (keyword_is_set(given(arg, W_FREE))) {
        // FREE takes the first unused index from 32 up: with 32 and 33 open, the new one is 34.
        // Explicit indices are held to 0..31, so the two ranges never meet.
        index = 32;
        while (drawable_index(s, index) >= 0) ++index;
    } else if (arg.n_args > 0) {
        index = to_i4_strict(follow(arg.args[0]), 1);
        if (index < 0 || index > 31) raise_error_arg(E_RANGE, 1);
    }
    refuse_job_drawable(s, index);
    int32_t retain = 1;
    if (c_data* v = given(arg, W_RETAIN)) retain = to_i4_strict(*v, -(W_RETAIN + 1)) == 0 ? 0 : 1;
    std::string title;
    if (c_data* v = given(arg, W_TITLE)) {
        c_string<32>* t = string_arg_strict(*v, -(W_TITLE + 1));
        title.assign(t->text(), t->length());
    }
    const s_screen_info screen = primary_screen();
    const int32_t W = screen.available_width, H = screen.available_height;
    const int32_t width = given(arg, W_XSIZE) ? to_i4_strict(*given(arg, W_XSIZE), -(W_XSIZE + 1)) : W / 2;
    const int32_t height = given(arg, W_YSIZE) ? to_i4_strict(*given(arg, W_YSIZE), -(W_YSIZE + 1)) : H / 2;
    // Default placement cycles through the screen corners. Indices 0 and 1 go right, 2 and 3 left,
    // and odd ones to the bottom; from 32 up the sides swap, so 32 starts at the left.
    const bool right = ((index >> 1) & 1) == (index < 32 ? 0 : 1);
    int32_t x = right ? W - width - 8 : 0;
    int32_t y = (index & 1) ? H - height - 8 : 0;
    if (c_data* v = given(arg, W_XPOS)) x = to_i4_strict(*v, -(W_XPOS + 1));
    // YPOS counts up from the bottom of the screen while Qt counts down from the top. With H 1080,
    // height 500 and YPOS 100, y becomes 479.
    if (c_data* v = given(arg, W_YPOS)) y = H - 1 - (to_i4_strict(*v, -(W_YPOS + 1)) + height);
    int32_t count = 0, primary = 0;
    qt_screen_table(count, primary);
    if (keyword_is_set(given(arg, W_PIXMAP)))
        pixmap_create(s, index, width, height);
    else
        window_create(s, index, primary, retain, x, y, width, height, title);
    // The new drawable gets !P.BACKGROUND, as ERASE with no argument gives it.
    c_device& d = current_device(s);
    // The window stays open but unerased when the device is not ready to draw.
    if (!d.ready()) return;
    d.erase_color = *static_cast<int32_t*>(s.sysvars.sysvar_tag_address("!P", "BACKGROUND"));
    try {
        run_device_job(d, [&] { d.erase(); });
    } catch (const c_error& e) {
        // A window with no memory to paint on is not kept: every use of it would fail so.
        if (e.code == E_OOM && drawable_index(s, index) >= 0) window_delete(s, index, 1);
        throw;
    }
}

void sp_wset_body(c_arg& arg) {
    c_session& s = session_of(arg);
    const int32_t index = arg.n_args > 0 ? to_i4_strict(follow(arg.args[0]), 1) : 0;
    // -1 is let through to window_set_current; only lower numbers are refused here.
    if (index < -1) raise_error_number(E_NOWINDOW, index);
    window_set_current(s, index);
}

void sp_wdelete_body(c_arg& arg) {
    c_session& s = session_of(arg);
    if (arg.n_args == 0) {
        if (s.current_window < 0) raise_error_number(E_NOWINDOW, -1);
        refuse_job_drawable(s, s.current_window);
        window_delete(s, s.current_window, 0);
        return;
    }
    // Windows go one by one in argument order, so an error on a later argument leaves the earlier
    // ones already deleted.
    for (int32_t i = 0; i < arg.n_args; ++i) {
        const int32_t index = to_i4_strict(follow(arg.args[i]), i + 1);
        if (index < 0) raise_error_number(E_NOWINDOW, index);
        refuse_job_drawable(s, index);
        window_delete(s, index, 0);
    }
}

void sp_wshow_body(c_arg& arg) {
    c_session& s = session_of(arg);
    require_win(s);
    start_qt_application(0);
    const int32_t index = arg.n_args > 0 ? to_i4_strict(follow(arg.args[0]), 1) : s.current_window;
    const int32_t show = arg.n_args > 1 ? to_i4_strict(follow(arg.args[1]), 2) : 1;
    if (index < 0) raise_error_arg(E_RANGE, 1);
    // Indices from 32 up are ignored without an error, whereas an unknown index below 32 is a
    // range error.
    if (index >= 32) return;
    c_drawable* d = drawable_by_window_index(s, index);
    if (!d) raise_error_arg(E_RANGE, 1);
    if (d->kind != DRAWABLE_WINDOW) return;
    auto* w = static_cast<c_window*>(d);
    if (show)
        w->raise();
    else
        w->lower();
    process_gui_events(0.1);
}

std::string upper(const QString& text) {
    std::string s = text.toUtf8().toStdString();
    for (char& c : s) c = char(char_to_upper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void window_routine(int32_t routine, c_arg& arg) {
    switch (routine) {
        case WINDOW_ROUTINE_WINDOW: sp_window_body(arg); break;
        case WINDOW_ROUTINE_WSET: sp_wset_body(arg); break;
        case WINDOW_ROUTINE_WDELETE: sp_wdelete_body(arg); break;
        default: sp_wshow_body(arg); break;
    }
    raise_pending_qt_message();
}

// Returns the number of names and puts them in result as a string vector; with no match it returns
// 0 and result stays an empty string. The pattern is a plain substring compared without case, and
// null lists every font.
int32_t device_font_list(c_data& result, const char* pattern) {
    result.set_empty_string();
    start_qt_application(0);
    std::string wanted;
    if (pattern) {
        wanted = pattern;
        for (char& c : wanted) c = char(char_to_upper(static_cast<unsigned char>(c)));
    }
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) {
        const std::string upper_family = upper(family);
        for (const QString& style : QFontDatabase::styles(family)) {
            // Only the family is upper-cased in the name handed back, as in "ARIAL-Bold"; the
            // fully folded copy below serves just for matching, so "l-bo" finds it.
            std::string name = upper_family + "-" + style.toUtf8().toStdString();
            if (pattern) {
                std::string folded = name;
                for (char& c : folded) c = char(char_to_upper(static_cast<unsigned char>(c)));
                if (folded.find(wanted) == std::string::npos) continue;
            }
            bool seen = false;
            // Families that differ only in case give the same name after folding, so repeats are
            // dropped and the first position is kept.
            for (const std::string& n : names) seen = seen || n == name;
            if (!seen) names.push_back(name);
        }
    }
    if (names.empty()) return 0;
    c_data list;
    list.make_vector(STRING, int64_t(names.size()), false);
    auto* texts = static_cast<c_string<32>*>(list.address());
    for (size_t i = 0; i < names.size(); ++i) texts[i].assign(names[i].data(), uint32_t(names[i].size()));
    result.move(list);
    return int32_t(names.size());
}

}  // namespace tl
