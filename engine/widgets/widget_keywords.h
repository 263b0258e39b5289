// The common creation keywords of the WIDGET_* functions, read the same way by each: the
// geometry keywords, the texts (each a scalar string) and the values applied after construction.
#pragma once

#include "widgets/widget_geometry.h"

#include <cstdint>
#include <string>

namespace tl {

class c_arg;
class c_data;
class c_widget;

// A creation function's keyword slots for the common keywords; -1 for one it does not have.
struct s_common_keyword_slots {
    int32_t xoffset, yoffset, xsize, ysize, scr_xsize, scr_ysize, x_scroll_size, y_scroll_size, xpad, ypad, space,
        scroll, units, frame, group_leader, uname, uvalue, no_copy, event_pro, event_func, func_get_value,
        pro_set_value, kill_notify, notify_realize, sensitive, style_sheet;
};

// The slots of a creation function with the geometry, texts and event keywords but no scrolling,
// padding or spacing, its keyword enumerators named PREFIX##name.
#define TL_WIDGET_COMMON_SLOTS(P)                                                                                   \
    {P##xoffset,   P##yoffset,    P##xsize,          P##ysize,         P##scr_xsize,   P##scr_ysize,              \
     -1,           -1,            -1,                -1,               -1,             -1,                        \
     P##units,     P##frame,      P##group_leader,   P##uname,         P##uvalue,      P##no_copy,                \
     P##event_pro, P##event_func, P##func_get_value, P##pro_set_value, P##kill_notify, P##notify_realize,         \
     P##sensitive, P##style_sheet}

struct s_common_keywords {
    s_widget_geometry geometry;
    int32_t frame = -1;  // not given
    int32_t group_leader = 0;
    bool no_copy = false;
    std::string uname, event_pro, event_func, func_get_value, pro_set_value, kill_notify, notify_realize,
        style_sheet;
    bool has_uname = false, has_style_sheet = false;
};

// Reads and checks them all before anything is made (errors name the keyword).
s_common_keywords read_common_keywords(c_arg& arg, const s_common_keyword_slots& k);
// A scalar string keyword's text into out; false when not given.
bool read_text_keyword(c_arg& arg, int32_t slot, std::string& out);
int32_t read_int_keyword(c_arg& arg, int32_t slot, int32_t absent);
// A VALUE keyword's cell: null when absent, E_UNDEF naming the keyword when it is undefined.
c_data* read_value_keyword(c_arg& arg, int32_t slot);
// ALIGN_BOTTOM 5, else ALIGN_CENTER 2, else ALIGN_TOP 4, else 0.
int32_t read_vertical_alignment(c_arg& arg, int32_t bottom, int32_t center, int32_t top);

// UVALUE (with NO_COPY), UNAME, group leader, PRO_SET_VALUE, FUNC_GET_VALUE, NOTIFY_REALIZE,
// KILL_NOTIFY, STYLE_SHEET, SENSITIVE and FRAME, in that order.
void apply_common_keywords(c_widget& w, c_arg& arg, const s_common_keyword_slots& k, const s_common_keywords& c);
// EVENT_FUNC and EVENT_PRO, each only when its text is not empty.
void apply_event_routines(c_widget& w, const s_common_keywords& c);

}  // namespace tl
