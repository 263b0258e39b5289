// WIDGET_BUTTON.
#include "convert/cell_access.h"
#include "core/error.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget_button.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_tree.h"

#include <algorithm>

namespace tl {

namespace {

using routine_args::follow;

// An entry's place in the .def list becomes its keyword index, counted from 0, so moving an entry
// renumbers the constants around it.
enum e_button_keyword : int32_t {
#define TL_WIDGET_BUTTON_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_button_keywords.def"
#undef TL_WIDGET_BUTTON_KEYWORD
};

constexpr s_common_keyword_slots button_slots = TL_WIDGET_COMMON_SLOTS(UK_);

}  // namespace

// Arguments are read into locals before the widget is allocated, so a bad parent id or VALUE type
// raises its error with nothing to undo. The locals are then applied inside
// finish_widget_creation.
void sf_widget_button_body(c_arg& arg) {
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    c_data* value = read_value_keyword(arg, UK_value);
    if (value) {
        // VALUE may be a string, scalar or array, or a byte array; a byte scalar is refused. The
        // error names a keyword by a negative position, so index 0 becomes -1 and cannot be
        // confused with positional argument 1.
        if (!(value->type() == STRING || (value->is_array() && value->type() == BYTE)))
            raise_error_arg(E_INVTYPE, -(UK_value + 1));
    }
    const s_common_keywords common = read_common_keywords(arg, button_slots);
    std::string font, accelerator, tooltip;
    const bool has_font = read_text_keyword(arg, UK_font, font);
    read_text_keyword(arg, UK_accelerator, accelerator);
    read_text_keyword(arg, UK_tooltip, tooltip);
    // Stays -1 when CHECKED_MENU is absent, so an explicit 0 still reaches set_checkable while an
    // omitted keyword does not.
    int32_t checked_menu = -1;
    if (c_data* v = keyword_given(arg, UK_checked_menu)) checked_menu = keyword_is_set(v) ? 1 : 0;
    const int32_t align_v = read_vertical_alignment(arg, UK_align_bottom, UK_align_center, UK_align_top);
    int32_t flags = 0;
    if (keyword_set(arg, UK_pushbutton_events)) flags |= EVENT_FLAG_PUSHBUTTON;
    if (keyword_set(arg, UK_tracking_events)) flags |= EVENT_FLAG_TRACKING;

    const int32_t id = widget_next_id(s);
    auto* b = new c_widget_button(id, parent_id, common.geometry);
    finish_widget_creation(s, b, [&] {
        // The bitmap flag is stored before set_value runs, the same order WIDGET_CONTROL keeps
        // when it replaces a button's value.
        b->bitmap = keyword_set(arg, UK_bitmap) ? 1 : 0;
        if (value) b->set_value(*value);
        apply_common_keywords(*b, arg, button_slots, common);
        b->align_h = 0;
        b->align_v = align_v;
        apply_event_routines(*b, common);
        if (has_font) b->set_font(font.c_str());
        b->rich_text = keyword_set(arg, UK_rich_text) ? 1 : 0;
        b->menu = keyword_set(arg, UK_menu) ? 1 : 0;
        b->no_release = keyword_set(arg, UK_no_release) ? 1 : 0;
        b->separator = keyword_set(arg, UK_separator) ? 1 : 0;
        if (checked_menu >= 0) b->set_checkable(checked_menu);
        b->accelerator = accelerator;
        b->tooltip = tooltip;
        b->event_flags = flags;
    });
    arg.result->set_long(id);
}

}  // namespace tl
