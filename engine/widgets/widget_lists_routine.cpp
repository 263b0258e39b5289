// WIDGET_LIST, WIDGET_DROPLIST and WIDGET_COMBOBOX.
#include "convert/cell_access.h"
#include "core/error.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_lists.h"
#include "widgets/widget_tree.h"

namespace tl {

namespace {

using routine_args::follow;

namespace list_keyword {
// Enumerators count from 0 in the order of the .def entries and are used directly as keyword
// slots, so reordering that file renumbers them. The three enums share the UK_ prefix, and the
// separate namespaces keep equal names from clashing.
enum e_keyword : int32_t {
#define TL_WIDGET_LIST_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_list_keywords.def"
#undef TL_WIDGET_LIST_KEYWORD
};
// The macro spells out each UK_ name it needs, so dropping one of those from the .def breaks the
// build here. Scrolling, padding and spacing are -1 and are skipped by the reader.
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace list_keyword

namespace droplist_keyword {
enum e_keyword : int32_t {
#define TL_WIDGET_DROPLIST_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_droplist_keywords.def"
#undef TL_WIDGET_DROPLIST_KEYWORD
};
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace droplist_keyword

namespace combobox_keyword {
enum e_keyword : int32_t {
#define TL_WIDGET_COMBOBOX_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_combobox_keywords.def"
#undef TL_WIDGET_COMBOBOX_KEYWORD
};
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace combobox_keyword

// VALUE is a STRING (errors naming VALUE); a list and a combo box need an array.
c_data* read_items(c_arg& arg, int32_t slot, bool array_required) {
    // An undefined VALUE has already raised E_UNDEF in this call, so null means the keyword is
    // absent. The callers run this before they allocate the widget, so a refused VALUE leaves none
    // behind.
    c_data* v = read_value_keyword(arg, slot);
    if (!v) return nullptr;
    if (array_required && !v->is_array()) raise_error_arg(E_ARRAY, -(slot + 1));
    if (v->type() != STRING) raise_error_arg(E_STRING, -(slot + 1));
    return v;
}

struct s_list_start {
    c_session& s;
    int32_t parent_id;
    s_common_keywords common;
};

// Shared opening of the three functions. The parent id is converted first, so a bad parent is
// reported ahead of a bad keyword, and the common keywords are all checked before an id is drawn.
s_list_start start(c_arg& arg, const s_common_keyword_slots& slots) {
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    return {s, parent_id, read_common_keywords(arg, slots)};
}

}  // namespace

void sf_widget_list_body(c_arg& arg) {
    using namespace list_keyword;
    s_list_start st = start(arg, slots);
    std::string font;
    // The flag separates an empty FONT from an absent one: set_font is called for the former and
    // not for the latter.
    const bool has_font = read_text_keyword(arg, UK_font, font);
    // The id is taken before VALUE is checked: a refused VALUE leaves the counter advanced.
    const int32_t id = widget_next_id(st.s);
    c_data* value = read_items(arg, UK_value, true);
    auto* w = new c_widget_list(id, st.parent_id, st.common.geometry);
    // The lambda captures locals by reference, the checked value and common keywords among them,
    // so it must not be kept beyond this function.
    finish_widget_creation(st.s, w, [&] {
        if (value) w->set_value(*value);
        apply_common_keywords(*w, arg, slots, st.common);
        apply_event_routines(*w, st.common);
        if (has_font) w->set_font(font.c_str());
        w->rich_text = keyword_set(arg, UK_rich_text) ? 1 : 0;
        w->set_multiple(keyword_set(arg, UK_multiple) ? 1 : 0);
        // The two bits combine, so a list with both keywords set carries both flags.
        w->event_flags = (keyword_set(arg, UK_context_events) ? EVENT_FLAG_CONTEXT : 0) |
                         (keyword_set(arg, UK_tracking_events) ? EVENT_FLAG_TRACKING : 0);
    });
    arg.result->set_long(id);
}

void sf_widget_droplist_body(c_arg& arg) {
    using namespace droplist_keyword;
    s_list_start st = start(arg, slots);
    // A scalar is accepted here, so VALUE='A' makes a box with one item. VALUE and TITLE are both
    // checked before the id is drawn, so refusing either leaves the counter as it was.
    c_data* value = read_items(arg, UK_value, false);
    std::string title;
    read_text_keyword(arg, UK_title, title);
    const int32_t id = widget_next_id(st.s);
    auto* w = new c_widget_droplist(id, st.parent_id, st.common.geometry);
    finish_widget_creation(st.s, w, [&] {
        if (value) w->set_value(*value);
        apply_common_keywords(*w, arg, slots, st.common);
        apply_event_routines(*w, st.common);
        // Stored as plain text; the label is made from it in realize.
        w->title = title;
        w->event_flags = keyword_set(arg, UK_tracking_events) ? EVENT_FLAG_TRACKING : 0;
    });
    arg.result->set_long(id);
}

void sf_widget_combobox_body(c_arg& arg) {
    using namespace combobox_keyword;
    s_list_start st = start(arg, slots);
    // As with the list, the id is used up even if VALUE is then refused.
    const int32_t id = widget_next_id(st.s);
    c_data* value = read_items(arg, UK_value, true);
    auto* w = new c_widget_combobox(id, st.parent_id, st.common.geometry);
    finish_widget_creation(st.s, w, [&] {
        if (value) w->set_value(*value);
        apply_common_keywords(*w, arg, slots, st.common);
        apply_event_routines(*w, st.common);
        // realize reads this flag to switch on typing.
        w->editable = keyword_set(arg, UK_editable) ? 1 : 0;
        w->event_flags = keyword_set(arg, UK_tracking_events) ? EVENT_FLAG_TRACKING : 0;
    });
    arg.result->set_long(id);
}

}  // namespace tl
