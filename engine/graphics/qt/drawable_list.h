// The session's drawables (windows and pixmaps) in creation order, the current window index,
// and the operations of WINDOW, WSET and WDELETE on them.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_drawable;
class c_session;

int32_t drawable_index(c_session& s, int32_t index);
c_drawable* drawable_by_window_index(c_session& s, int32_t index);
void window_make_current(c_session& s, int32_t index);
void drawable_list_remove(c_session& s, int32_t index, int32_t position);
void drawable_list_append(c_session& s, c_drawable* d);
void window_create(c_session& s, int32_t index, int32_t screen, int32_t retain, int32_t x, int32_t y, int32_t width,
                   int32_t height, const std::string& title);
void pixmap_create(c_session& s, int32_t index, int32_t width, int32_t height);
// Mode 0 closes a window (its close event removes it); mode 1 removes and deletes at once.
void window_delete(c_session& s, int32_t index, int32_t mode);
void delete_all_windows(c_session& s);
void window_set_current(c_session& s, int32_t index);
// The current drawable, opening window 0 first when no window is current.
c_drawable* ensure_default_window(c_session& s);

}  // namespace tl
