/*
 * Holds the WIN device's state and hands the work that needs Qt to c_xwin_ops. Calls that can be
 * settled from stored fields stay here, and those that only tidy up ask for Qt only if it is
 * already loaded. Paths nest by a depth count, and the outermost end draws.
 */
#include "graphics/device_xwin.h"

#include "core/data_cell.h"
#include "graphics/device_keywords.h"
#include "graphics/device_selection.h"
#include "graphics/qt_seam.h"

#include <cerrno>
#include <cstdlib>

namespace tl {

int32_t clamp_line_style(int32_t style) { return style < 0 ? 0 : (style > 5 ? 5 : style); }
// NaN fails the comparison and so gives 0 as well.
double clamp_thickness(double t) { return t > 0.0 ? t : 0.0; }

c_device_xwin::c_device_xwin(c_session* owner) : c_device(owner) {
    kind = DEVICE_WIN;
    name = "WIN";
    x_size = 640;
    y_size = 512;
    char_width = 6;
    char_height = 10;
    if (const char* text = std::getenv("TL_DISABLE_HIDPI_TV_SCALING")) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it, so an old ERANGE would spoil the
        // test below.
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        // Text without a leading number, or with one out of range, leaves scaling as it was. "1"
        // disables it, "0" does not, and "2x" counts as 2.
        if (end != text && errno != ERANGE) hidpi_disabled = v != 0;
    }
}

c_xwin_ops& c_device_xwin::ops() { return *qt_entry().xwin_ops; }

void c_device_xwin::end_job() {
    if (const s_qt_entry* qt = loaded_qt_entry()) qt->xwin_ops->end_job(*this);
    drawable = nullptr;
}

void c_device_xwin::reset() {
    reset_device_sysvars(*this);
    line_style = 0;
    thickness = 0.0;
}

void c_device_xwin::set_keyword(int32_t index, c_data* cell) {
    switch (index) {
        case DK_DECOMPOSED:
            decomposed = cell && cell->is_set() ? 1 : 0;
            return;
        case DK_RETAIN:
            retain = cell && cell->is_set() ? 1 : 0;
            return;
        case DK_GET_GRAPHICS_FUNCTION:
            if (cell) cell->set_long(graphics_function);
            return;
        case DK_CURSOR_CROSSHAIR:
        case DK_CURSOR_ORIGINAL:
        case DK_GET_SCREEN_SIZE:
        case DK_GET_WINDOW_POSITION:
        case DK_SET_GRAPHICS_FUNCTION:
            ops().set_keyword(*this, index, cell);
            return;
        default:
            common_device_keyword(*this, index, cell);
    }
}

void c_device_xwin::set_linestyle(int32_t style) {
    line_style = clamp_line_style(style);
    // Without a painter no job is drawing, so the stored style is enough and Qt is not reached.
    if (painter) ops().apply_pen(*this);
}

void c_device_xwin::set_thickness(double t) {
    thickness = clamp_thickness(t);
    if (painter) ops().apply_pen(*this);
}

void c_device_xwin::path_begin() {
    // The outermost begin discards points left over from an unfinished path. If Qt is not loaded,
    // none can have been collected.
    if (path_depth == 0)
        if (const s_qt_entry* qt = loaded_qt_entry()) qt->xwin_ops->path_flush(*this, false);
    ++path_depth;
    last_path_point[0] = -1.0;
    last_path_point[1] = -1.0;
}

void c_device_xwin::path_end() {
    // An end without a begin is ignored, so the depth cannot go negative.
    if (path_depth <= 0) return;
    // With two nested begins the first end takes the depth from 2 to 1 and draws nothing; the
    // second reaches 0 and draws the path.
    if (--path_depth == 0) ops().path_flush(*this, true);
}

}  // namespace tl
