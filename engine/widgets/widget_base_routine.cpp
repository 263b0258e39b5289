// WIDGET_BASE.
#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "widgets/qt_application.h"
#include "widgets/widget_base.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_tree.h"

#include <algorithm>

namespace tl {

namespace {

using routine_args::follow;

// Slot numbers follow the order of the .def file, so a keyword inserted there renumbers those
// after it.
enum e_base_keyword : int32_t {
#define TL_WIDGET_BASE_KEYWORD(name) BK_##name,
#include "widgets/routines/widget_base_keywords.def"
#undef TL_WIDGET_BASE_KEYWORD
};

// Filled by position: the entries must stay in the field order of s_common_keyword_slots. They are
// all plain slot numbers, so the compiler would accept two swapped ones.
constexpr s_common_keyword_slots base_slots = {
    BK_xoffset,     BK_yoffset,       BK_xsize,          BK_ysize,     BK_scr_xsize,       BK_scr_ysize,
    BK_x_scroll_size, BK_y_scroll_size, BK_xpad,         BK_ypad,      BK_space,           BK_scroll,
    BK_units,       BK_frame,         BK_group_leader,   BK_uname,     BK_uvalue,          BK_no_copy,
    BK_event_pro,   BK_event_func,    BK_func_get_value, BK_pro_set_value, BK_kill_notify, BK_notify_realize,
    BK_sensitive,   BK_style_sheet,
};

// The TLB keywords in the order that decides the error text.
struct s_tlb_keyword {
    int32_t slot;
    int32_t bit;
    // Raised when the keyword is set on a base that has a parent.
    const char* refusal;
};
constexpr s_tlb_keyword tlb_keywords[] = {
    {BK_tlb_iconify_events, EVENT_FLAG_TLB_ICONIFY, "only top level windows allow K_TLB_ICONIFY_EVENTS"},
    {BK_tlb_kill_request_events, EVENT_FLAG_TLB_KILL_REQUEST, "only top level windows allow TLB_KILL_REQUEST_EVENT"},
    {BK_tlb_move_events, EVENT_FLAG_TLB_MOVE, "only top level windows allow TLB_MOVE_EVENTS"},
    {BK_tlb_size_events, EVENT_FLAG_TLB_SIZE, "only top level windows allow TLB_SIZE_EVENTS"},
};

// 5 bottom over 2 centre over 4 top; 0 for none.
int32_t primary_screen_index() {
    int32_t count = 0, primary = 0;
    qt_screen_table(count, primary);
    return primary;
}

// A widget made but not finished is taken out again: its parent keeps no trace of it.
void discard(c_widget* w) {
    // Looked up by id, since a top-level base has no parent to clean. This runs before
    // widget_list_append, so the session's list needs no change.
    if (c_widget* p = widget_by_id(*global_session, w->parent_id)) {
        auto& siblings = p->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w->id), siblings.end());
    }
    delete w;
}

}  // namespace

void sf_widget_base_body(c_arg& arg) {
    c_session& s = session_of(arg);
    start_qt_application(0);
    install_widget_seams(s);
    // Without a positional argument the parent is 0, which makes a top-level base.
    const int32_t parent_id = arg.n_args > 0 ? to_i4_strict(follow(arg.args[0]), 1) : 0;
    // The result also decides what buttons in this base become: 1 makes radio buttons, 2 check
    // buttons.
    const int32_t exclusive = routine_args::exclusive_keyword_pair(arg, BK_exclusive, BK_nonexclusive);
    int32_t flags = 0;
    if (keyword_set(arg, BK_context_events)) flags |= EVENT_FLAG_CONTEXT;
    if (keyword_set(arg, BK_kbrd_focus_events)) flags |= EVENT_FLAG_KBRD_FOCUS;
    for (const s_tlb_keyword& t : tlb_keywords)
        if (keyword_set(arg, t.slot)) {
            // Raised before any widget exists, so nothing has to be undone.
            if (parent_id != 0) raise_error_text(E_WIDGET, t.refusal);
            flags |= t.bit;
        }
    if (keyword_set(arg, BK_tracking_events)) flags |= EVENT_FLAG_TRACKING;
    c_data* menubar_variable = nullptr;
    // Only a top-level base gets a menu bar. MBAR wins over APP_MBAR, and either one must name a
    // variable, because the new bar's id is written back into it.
    if (parent_id == 0) {
        if (arg_is_variable(keyword_present(arg, BK_mbar)))
            menubar_variable = keyword_value(arg, BK_mbar);
        else if (arg_is_variable(keyword_present(arg, BK_app_mbar)))
            menubar_variable = keyword_value(arg, BK_app_mbar);
    }
    const int32_t modal = keyword_set(arg, BK_modal) ? 1 : 0;
    const int32_t context_menu = keyword_set(arg, BK_context_menu) ? 1 : 0;
    int32_t map = 1;
    // MAP is on when absent, so this asks whether it was given at all; MAP=0 must be told apart
    // from no MAP.
    if (c_data* v = keyword_given(arg, BK_map)) map = keyword_is_set(v) ? 1 : 0;
    int32_t layout = LAYOUT_FREE, lines = 0;
    if (c_data* v = keyword_given(arg, BK_column); v && keyword_is_set(v)) {
        // Positional arguments are reported by positive number and keywords as -(slot + 1), so
        // even slot 0 gives a negative number, -1.
        const int32_t n = to_i4_strict(*v, -(BK_column + 1));
        if (n < 0) raise_error_arg(E_RANGE, -(BK_column + 1));
        // COLUMN=2 together with ROW is a clash, while COLUMN=0 leaves the layout free and ROW is
        // read below.
        if (n > 0 && keyword_set(arg, BK_row)) raise_keyword_clash("COLUMN", "ROW");
        if (n > 0) {
            layout = LAYOUT_COLUMN;
            lines = n;
        }
    }
    if (layout == LAYOUT_FREE)
        if (c_data* v = keyword_given(arg, BK_row); v && keyword_is_set(v)) {
            const int32_t n = to_i4_strict(*v, -(BK_row + 1));
            if (n < 0) raise_error_arg(E_RANGE, -(BK_row + 1));
            if (n > 0) {
                layout = LAYOUT_ROW;
                lines = n;
            }
        }
    // Read ahead of the constructor, so that a bad value raises while there is still no widget to
    // discard.
    const s_common_keywords common = read_common_keywords(arg, base_slots);
    std::string title;
    read_text_keyword(arg, BK_title, title);

    const int32_t id = widget_next_id(s);
    // The constructor already links the base to its parent, which is why a failure in the block
    // below must go through discard and not a plain delete.
    auto* base = new c_widget_base(parent_id ? SUB_CHILD : SUB_MAIN, id, primary_screen_index(), parent_id,
                                   common.geometry);
    try {
        apply_common_keywords(*base, arg, base_slots, common);
        base->align_h = 0;
        base->child_align_h = 0;
        base->align_v = read_vertical_alignment(arg, BK_align_bottom, BK_align_center, BK_align_top);
        base->child_align_v = read_vertical_alignment(arg, BK_base_align_bottom, BK_base_align_center, BK_base_align_top);
        apply_event_routines(*base, common);
        // Stays in step with layout_kind: a row or column layout always comes with at least 1 line
        // here, and realize raises E_INTERN otherwise.
        base->line_count = lines;
        base->modal = modal;
        base->exclusive = exclusive;
        base->layout_kind = layout;
        base->title = title;
        widget_set_map(*base, map);
        base->event_flags = flags;
        base->context_menu = context_menu;
    } catch (...) {
        discard(base);
        throw;
    }
    // Added only once fully set up. The menu bar below names this base as its parent, and a parent
    // must be known by its id when a child is constructed.
    widget_list_append(s, base);
    if (menubar_variable) {
        const int32_t bar_id = widget_next_id(s);
        // The bar is a base of its own, linked both ways: its parent is the new base, and
        // menubar_id points back to it.
        auto* bar = new c_widget_base(SUB_MENUBAR, bar_id, 0, id, common.geometry);
        widget_list_append(s, bar);
        base->menubar_id = bar_id;
        menubar_variable->set_long(bar_id);
    }
    // A parent already on screen will not run its realize again, so the new base is realized at
    // once. Otherwise it waits for the parent's own realize.
    if (parent_id != 0)
        if (c_widget* p = widget_by_id(s, parent_id); p && p->realized) base->realize();
    // Uses the local id, as realizing may have run code that destroyed the base.
    arg.result->set_long(id);
}

}  // namespace tl
