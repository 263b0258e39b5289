/*
 * Reads keyword values out of a creation call and later puts them on the new widget.
 * read_common_keywords gathers and checks the values into a plain struct while no widget exists
 * yet, so an error there leaves no widget to undo. apply_common_keywords and apply_event_routines
 * then carry that struct over to the widget. UVALUE and SENSITIVE are fetched from the call at
 * apply time instead, so both steps must get the same arg and slots.
 */
#include "widgets/widget_keywords.h"

#include "convert/cell_access.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget.h"

#include <algorithm>

namespace tl {

namespace {

// Errors name a keyword by a negative position, and the added one keeps slot 0 apart from 0: slot
// 0 gives -1, slot 4 gives -5.
int32_t position_of(int32_t slot) { return -(slot + 1); }

}  // namespace

int32_t read_int_keyword(c_arg& arg, int32_t slot, int32_t absent) {
    if (slot < 0) return absent;
    c_data* v = keyword_given(arg, slot);
    return v ? to_i4_strict(*v, position_of(slot)) : absent;
}

// Unlike the integer and text readers, this does not filter out a slot of -1 itself.
c_data* read_value_keyword(c_arg& arg, int32_t slot) {
    c_data* value = keyword_value(arg, slot);
    if (value && !value->is_defined()) raise_error_arg(E_UNDEF, position_of(slot));
    return value;
}

int32_t read_vertical_alignment(c_arg& arg, int32_t bottom, int32_t center, int32_t top) {
    if (keyword_set(arg, bottom)) return 5;
    if (keyword_set(arg, center)) return 2;
    if (keyword_set(arg, top)) return 4;
    return 0;
}

// On false, out keeps what it held before. An empty string counts as given: the result is true and
// out becomes empty.
bool read_text_keyword(c_arg& arg, int32_t slot, std::string& out) {
    if (slot < 0) return false;
    c_data* v = keyword_given(arg, slot);
    if (!v) return false;
    c_string<32>* t = string_arg_strict(*v, position_of(slot));
    out.assign(t->text(), t->length());
    return true;
}

s_common_keywords read_common_keywords(c_arg& arg, const s_common_keyword_slots& k) {
    s_common_keywords c;
    s_widget_geometry& g = c.geometry;
    const std::pair<int32_t, int32_t> lengths[] = {
        {k.xoffset, GEOM_XOFFSET},         {k.yoffset, GEOM_YOFFSET},         {k.xsize, GEOM_XSIZE},
        {k.ysize, GEOM_YSIZE},             {k.scr_xsize, GEOM_SCR_XSIZE},     {k.scr_ysize, GEOM_SCR_YSIZE},
        {k.x_scroll_size, GEOM_X_SCROLL_SIZE}, {k.y_scroll_size, GEOM_Y_SCROLL_SIZE}, {k.xpad, GEOM_XPAD},
        {k.ypad, GEOM_YPAD},               {k.space, GEOM_SPACE},
    };
    // Since -1 stands for not given, a length passed as -1 cannot be told from an absent one.
    for (const auto& [slot, entry] : lengths) g[entry] = read_int_keyword(arg, slot, -1);
    const int32_t units = read_int_keyword(arg, k.units, 0);
    // Units other than 1 and 2 fall back to 0, so UNITS=3 and UNITS=-1 both act as if the keyword
    // were absent.
    g[GEOM_UNITS] = units == 1 || units == 2 ? units : 0;
    if (k.scroll >= 0 && keyword_set(arg, k.scroll)) g[GEOM_SCROLL] = 1;
    const int32_t leader = read_int_keyword(arg, k.group_leader, 0);
    c.group_leader = leader < 0 ? 0 : leader;
    // Not given stays -1; a negative FRAME given is 0, as a negative GROUP_LEADER is.
    if (k.frame >= 0 && keyword_given(arg, k.frame)) c.frame = std::max(read_int_keyword(arg, k.frame, 0), 0);
    c.no_copy = k.no_copy >= 0 && keyword_set(arg, k.no_copy);
    // The flag tells an empty UNAME from an absent one. The routine texts need no flag, because an
    // empty one is skipped when applied.
    c.has_uname = read_text_keyword(arg, k.uname, c.uname);
    read_text_keyword(arg, k.pro_set_value, c.pro_set_value);
    read_text_keyword(arg, k.func_get_value, c.func_get_value);
    read_text_keyword(arg, k.kill_notify, c.kill_notify);
    read_text_keyword(arg, k.notify_realize, c.notify_realize);
    c.has_style_sheet = read_text_keyword(arg, k.style_sheet, c.style_sheet);
    read_text_keyword(arg, k.event_func, c.event_func);
    read_text_keyword(arg, k.event_pro, c.event_pro);
    return c;
}

void apply_common_keywords(c_widget& w, c_arg& arg, const s_common_keyword_slots& k, const s_common_keywords& c) {
    if (k.uvalue >= 0)
        if (c_data* v = keyword_value(arg, k.uvalue)) widget_set_uvalue(w, *v, c.no_copy);
    if (c.has_uname) w.uname = c.uname;
    w.group_leader = c.group_leader;
    const std::pair<int32_t, const std::string*> routines[] = {
        {ROUTINE_PRO_SET_VALUE, &c.pro_set_value},
        {ROUTINE_FUNC_GET_VALUE, &c.func_get_value},
        {ROUTINE_NOTIFY_REALIZE, &c.notify_realize},
        {ROUTINE_KILL_NOTIFY, &c.kill_notify},
    };
    for (const auto& [slot, text] : routines)
        if (!text->empty()) widget_set_routine(w, slot, text->data(), text->size());
    // Once the widget is realized, a style sheet passed here is not stored.
    if (c.has_style_sheet && !w.realized) w.style_sheet = c.style_sheet;
    // SENSITIVE=0 must disable the widget while an absent SENSITIVE leaves it alone, so being
    // given and being set are tested separately.
    if (k.sensitive >= 0)
        if (c_data* v = keyword_given(arg, k.sensitive)) widget_set_sensitive(w, keyword_is_set(v) ? 1 : 0);
    if (c.frame != -1) w.frame = c.frame;
}

void apply_event_routines(c_widget& w, const s_common_keywords& c) {
    if (!c.event_func.empty()) widget_set_routine(w, ROUTINE_EVENT_FUNC, c.event_func.data(), c.event_func.size());
    if (!c.event_pro.empty()) widget_set_routine(w, ROUTINE_EVENT_PRO, c.event_pro.data(), c.event_pro.size());
}

}  // namespace tl
