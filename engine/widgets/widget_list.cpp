/*
 * Looks up, adds and removes widgets in the session's sorted pointer array. Lookup by id is a
 * binary search, so it depends on callers appending widgets in the order their ids were drawn.
 * Removal closes the gap but does not delete the widget, and later positions move down by one.
 */
#include "widgets/widget_list.h"

#include "session/session.h"
#include "widgets/widget.h"

namespace tl {

int64_t widget_find_by_id(const c_session& s, int32_t id) {
    const c_vector<void*>& list = s.widgets;
    // Without this test the search would read element 0 of an empty list.
    if (list.size == 0) return -1;
    int64_t low = 0, high = int64_t(list.size) - 1;
    auto id_at = [&](int64_t i) { return static_cast<const c_widget*>(list.data[i])->id; };
    // The loop stops with two neighbours left, hence the two tests after it. For ids 3, 5, 9, 12
    // and id 9, low goes 0, 1, 2 while high stays 3, and position 2 matches.
    while (high - low > 1) {
        const int64_t mid = low + (high - low) / 2;
        if (id_at(mid) <= id)
            low = mid;
        else
            high = mid;
    }
    if (id_at(low) == id) return low;
    if (id_at(high) == id) return high;
    return -1;
}

c_widget* widget_by_id(const c_session& s, int32_t id) {
    const int64_t i = widget_find_by_id(s, id);
    return i < 0 ? nullptr : static_cast<c_widget*>(s.widgets.data[i]);
}

c_widget* widget_at(const c_session& s, uint64_t position) {
    return position < s.widgets.size ? static_cast<c_widget*>(s.widgets.data[position]) : nullptr;
}

void widget_list_append(c_session& s, c_widget* w) { s.widgets.push_back(w); }

void widget_list_remove(c_session& s, int32_t id) {
    const int64_t at = widget_find_by_id(s, id);
    if (at < 0) return;
    c_vector<void*>& list = s.widgets;
    for (uint64_t i = uint64_t(at); i + 1 < list.size; ++i) list.data[i] = list.data[i + 1];
    --list.size;
}

int32_t widget_next_id(c_session& s) { return int32_t(++s.last_widget_id); }

c_data* widget_uvalue_cell(void* widget) { return &static_cast<c_widget*>(widget)->uvalue; }

}  // namespace tl
