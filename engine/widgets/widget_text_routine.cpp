// WIDGET_TEXT and WIDGET_LABEL.
#include "convert/cell_access.h"
#include "core/error.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_text.h"
#include "widgets/widget_tree.h"

namespace tl {

namespace {

using routine_args::follow;

namespace text_keyword {
// Slot numbers follow the order of the .def list, counting from 0, and are what the keyword
// helpers take.
enum e_keyword : int32_t {
#define TL_WIDGET_TEXT_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_text_keywords.def"
#undef TL_WIDGET_TEXT_KEYWORD
};
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace text_keyword

namespace label_keyword {
enum e_keyword : int32_t {
#define TL_WIDGET_LABEL_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_label_keywords.def"
#undef TL_WIDGET_LABEL_KEYWORD
};
// Written out by position, with -1 where the label has no slot for a common keyword. An entry must
// stay in line with its member of s_common_keyword_slots, or one keyword would be read as another.
constexpr s_common_keyword_slots slots = {
    UK_xoffset, UK_yoffset, UK_xsize,          UK_ysize,         UK_scr_xsize,   UK_scr_ysize,
    -1,         -1,         -1,                -1,               -1,             -1,
    UK_units,   UK_frame,   UK_group_leader,   UK_uname,         UK_uvalue,      UK_no_copy,
    -1,         -1,         UK_func_get_value, UK_pro_set_value, UK_kill_notify, UK_notify_realize,
    UK_sensitive, UK_style_sheet,
};
}  // namespace label_keyword

// Gives bits or 0, so several results can be joined with |.
int32_t flag_if(c_arg& arg, int32_t slot, int32_t bits) { return keyword_set(arg, slot) ? bits : 0; }

}  // namespace

void sf_widget_text_body(c_arg& arg) {
    using namespace text_keyword;
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    c_data* value = read_value_keyword(arg, UK_value);
    if (value) {
        // The constructor stores the value unchecked, so the type has to be tested before it. The
        // negative position names the keyword: slot 4 would be passed as -5.
        if (value->type() != STRING) raise_error_arg(E_STRING, -(UK_value + 1));
    }
    const s_common_keywords common = read_common_keywords(arg, slots);
    std::string font;
    const bool has_font = read_text_keyword(arg, UK_font, font);
    // With several alignment keywords set, right wins over center and center over left; 0 means
    // none was set.
    int32_t align_h = 0;
    if (keyword_set(arg, UK_align_right))
        align_h = 3;
    else if (keyword_set(arg, UK_align_center))
        align_h = 2;
    else if (keyword_set(arg, UK_align_left))
        align_h = 1;
    const int32_t flags = flag_if(arg, UK_all_events, EVENT_FLAG_ALL_TEXT) |
                          flag_if(arg, UK_context_events, EVENT_FLAG_CONTEXT) |
                          flag_if(arg, UK_kbrd_focus_events, EVENT_FLAG_KBRD_FOCUS) |
                          flag_if(arg, UK_tracking_events, EVENT_FLAG_TRACKING);
    // Taken after the keyword reads above, so an error in one of them uses up no id and leaves no
    // object behind.
    const int32_t id = widget_next_id(s);
    auto* t = new c_widget_text(id, parent_id, common.geometry, value);
    finish_widget_creation(s, t, [&] {
        apply_common_keywords(*t, arg, slots, common);
        t->align_h = align_h;
        apply_event_routines(*t, common);
        // Called only when FONT was given, so the widget's font setting is otherwise untouched.
        if (has_font) t->set_font(font.c_str());
        t->rich_text = keyword_set(arg, UK_rich_text) ? 1 : 0;
        // Before the peer exists this just stores the flag, and realize then makes the box
        // read-only if it is 0.
        t->set_editable(keyword_set(arg, UK_editable) ? 1 : 0);
        t->event_flags = flags;
        t->wrap = keyword_set(arg, UK_wrap) ? 1 : 0;
        t->scroll = keyword_set(arg, UK_scroll) ? 1 : 0;
    });
    arg.result->set_long(id);
}

// Follows the same steps as the text routine, but the value must also be a scalar. That is tested
// first, so a numeric array gives E_SCALAR and a single number E_STRING.
void sf_widget_label_body(c_arg& arg) {
    using namespace label_keyword;
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    c_data* value = read_value_keyword(arg, UK_value);
    if (value) {
        if (!value->is_scalar()) raise_error_arg(E_SCALAR, -(UK_value + 1));
        if (value->type() != STRING) raise_error_arg(E_STRING, -(UK_value + 1));
    }
    const s_common_keywords common = read_common_keywords(arg, slots);
    std::string font;
    const bool has_font = read_text_keyword(arg, UK_font, font);
    const int32_t id = widget_next_id(s);
    // value is null when VALUE was not given, and the constructor then starts with an empty
    // string.
    auto* l = new c_widget_label(id, parent_id, common.geometry, value);
    finish_widget_creation(s, l, [&] {
        apply_common_keywords(*l, arg, slots, common);
        if (has_font) l->set_font(font.c_str());
        l->rich_text = keyword_set(arg, UK_rich_text) ? 1 : 0;
        l->event_flags = flag_if(arg, UK_tracking_events, EVENT_FLAG_TRACKING);
        // Stored as a plain field that the label's realize turns into a frame style.
        l->sunken_frame = keyword_set(arg, UK_sunken_frame) ? 1 : 0;
    });
    arg.result->set_long(id);
}

}  // namespace tl
