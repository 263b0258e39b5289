// The session's widget list: every live widget in increasing id order. Ids come from the
// session's counter and only grow, so appending keeps the list sorted.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_session;
class c_widget;

// Position in the list, -1 when no live widget has that id.
int64_t widget_find_by_id(const c_session& s, int32_t id);
c_widget* widget_by_id(const c_session& s, int32_t id);
c_widget* widget_at(const c_session& s, uint64_t position);
void widget_list_append(c_session& s, c_widget* w);
// Takes the widget of that id out, closing the gap.
void widget_list_remove(c_session& s, int32_t id);
// The next id from the session's counter (advanced).
int32_t widget_next_id(c_session& s);
// The value cell the session's walk over live values reads: the UVALUE.
c_data* widget_uvalue_cell(void* widget);

}  // namespace tl
