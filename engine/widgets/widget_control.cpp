// WIDGET_CONTROL: its keywords applied in a fixed order of steps; a keyword given for a kind it
// does not act on is accepted and ignored. Every step that ran user code is followed by a new
// lookup of the widget: when it is gone the procedure ends there.
#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/machine.h"
#include "graphics/graphics_frame.h"
#include "session/session_services.h"
#include "widgets/native_button.h"
#include "widgets/qt_application.h"
#include "widgets/widget_base.h"
#include "widgets/widget_button.h"
#include "widgets/widget_defaults.h"
#include "widgets/widget_draw.h"
#include "widgets/widget_entry.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_lists.h"
#include "widgets/widget_slider.h"
#include "widgets/widget_table.h"
#include "widgets/widget_text.h"
#include "widgets/widget_timer.h"
#include "widgets/widget_tree.h"

#include <QWidget>

#include <algorithm>
#include <string>

namespace tl {

namespace {

// The enumerators and the control_step table below expand from the same .def list, so a CK_
// constant is also the index of its own step. CK_COUNT must stay last, as the loops over all
// keywords stop there.
enum e_control_keyword : int32_t {
#define TL_WIDGET_CONTROL_KEYWORD(name, step) CK_##name,
#include "widgets/routines/widget_control_keywords.def"
#undef TL_WIDGET_CONTROL_KEYWORD
    CK_COUNT
};

// The step that applies each keyword (0: accepted without effect).
constexpr int32_t control_step[] = {
#define TL_WIDGET_CONTROL_KEYWORD(name, step) step,
#include "widgets/routines/widget_control_keywords.def"
#undef TL_WIDGET_CONTROL_KEYWORD
};
static_assert(sizeof control_step / sizeof control_step[0] == CK_COUNT);

// These must equal the step numbers given in the .def list, because any_other_than compares them
// with control_step. Renumbering a step there without changing it here would alter which keywords
// need a widget and which are allowed during KILL_NOTIFY.
constexpr int32_t step_default_font = 3, step_hourglass = 4, step_get_uvalue = 7, step_set_uvalue = 8;

// Keywords are reported as negative positions, which leaves positive numbers to positional
// arguments: keyword 0 gives -1 and keyword 4 gives -5.
int32_t position(int32_t k) { return -(k + 1); }

// Bundles what the steps share for one call. The id stays 0 until step 2 reads it, so widget() is
// of use only after that; it searches by id afresh, which is how a step finds out that the widget
// has gone.
struct s_control {
    c_arg& arg;
    c_session& s;
    int32_t id = 0;

    c_data* present(int32_t k) const { return keyword_present(arg, k); }
    c_data* given(int32_t k) const { return keyword_given(arg, k); }
    bool set(int32_t k) const { return keyword_set(arg, k); }
    bool variable(int32_t k) const { return arg_is_variable(present(k)); }
    c_widget* widget() const { return widget_by_id(s, id); }
    // The result of given(k) is dereferenced unchecked, so call this only after given(k) has been
    // found non-null.
    std::string text(int32_t k) const {
        c_string<32>* t = string_arg_strict(*given(k), position(k));
        return std::string(t->text(), t->length());
    }
    // Whether any keyword of a step outside the list was given.
    bool any_other_than(std::initializer_list<int32_t> steps) const {
        // A keyword whose step is 0 also counts as being outside the list. With {3, 4},
        // DEFAULT_FONT alone gives false, but adding a keyword of step 0 gives true, and the call
        // then needs a valid widget id.
        for (int32_t k = 0; k < CK_COUNT; ++k) {
            if (!present(k)) continue;
            bool listed = false;
            for (int32_t st : steps) listed = listed || control_step[k] == st;
            if (!listed) return true;
        }
        return false;
    }
};

// An event-flag keyword for the kinds it acts on: its bits set when true, cleared when false.
void flag_step(const s_control& c, c_widget& w, int32_t k, int32_t bits, bool applies) {
    // An absent keyword leaves the bits as they are; only a given one sets or clears them. For a
    // kind the flag does not apply to, the value is not even looked at.
    if (!applies) return;
    if (c_data* v = c.given(k)) {
        if (keyword_is_set(v))
            w.event_flags |= bits;
        else
            w.event_flags &= ~bits;
    }
}

// A menu bar shares the base class code but is excluded, so REALIZE, ICONIFY and the TLB event
// flags do not act on it.
bool is_base(const c_widget& w) { return w.class_code == WIDGET_CLASS_BASE && w.sub_kind != SUB_MENUBAR; }

// The top-level base's Qt widget, null when it has none.
QWidget* top_window(const s_control& c, c_widget& w) {
    // The id lookup can fail and the base may not have a Qt widget yet, so callers must test the
    // result for null.
    c_widget* top = widget_by_id(c.s, w.top_id);
    return top && top->class_code == WIDGET_CLASS_BASE ? top->native_widget() : nullptr;
}

// The target is turned into a two-element LONG vector before its address is taken, since the
// elements written below belong to the new vector.
void store_pair(c_data& target, int32_t a, int32_t b) {
    target.make_vector(LONG, 2, false);
    auto* v = static_cast<int32_t*>(target.address());
    v[0] = a;
    v[1] = b;
}

}  // namespace

// The steps run in sequence and are not rolled back: when a later one raises an error, what
// earlier ones changed stays changed. The pointer w is refreshed after steps 10, 29 and 30, and a
// new step that can run user code needs the same lookup before w is used again.
void sp_widget_control_body(c_arg& arg) {
    s_control c{arg, session_of(arg)};
    // 1.
    bool any = false;
    // With no keyword at all the call ends here, before the widget argument is examined, so even
    // an invalid id passes without an error.
    for (int32_t k = 0; k < CK_COUNT; ++k) any = any || c.present(k);
    if (!any) return;
    // 2.
    const bool needs_widget = c.any_other_than({step_default_font, step_hourglass});
    // Stays null when only DEFAULT_FONT or HOURGLASS is given. Those two act on the session, so
    // the call then needs no widget argument and ends after step 4.
    c_widget* w = nullptr;
    if (needs_widget) {
        if (arg.n_args < 1) raise_error(E_ARGFEW);
        c.id = to_i4_strict(routine_args::follow(arg.args[0]), 1);
        w = c.widget();
        if (!w) {
            // With a variable in BAD_ID, an unknown id is reported by storing it there and
            // returning quietly; otherwise it is an error. A call that gets as far as step 36
            // stores 0 instead, which is how the caller tells the two apart.
            if (c.variable(CK_bad_id)) {
                keyword_value(arg, CK_bad_id)->set_long(c.id);
                return;
            }
            raise_error_arg(E_INVWID, 1);
        }
    }
    // 3, 4.
    if (c.given(CK_default_font)) set_widget_default_font(c.text(CK_default_font));
    // Steps 3 and 4 come after the lookup, so a call with a bad id changes neither the default
    // font nor the cursor.
    if (c.set(CK_hourglass)) widget_hourglass_on();
    // 5, 6.
    if (!w) return;
    // Checked before either keyword acts, because REALIZE runs in step 10 and DESTROY only at the
    // very end.
    if (c.set(CK_realize) && c.set(CK_destroy)) routine_args::raise_keyword_clash(arg, CK_realize, CK_destroy);
    // 7, 8.
    const bool no_copy = c.set(CK_no_copy);
    // Reading comes before writing, so one call with both GET_UVALUE and SET_UVALUE returns the
    // old value and stores the new one. An undefined user value makes the target undefined too,
    // instead of leaving its former content.
    if (c.variable(CK_get_uvalue)) {
        c_data& target = *keyword_value(arg, CK_get_uvalue);
        if (!w->uvalue.is_defined())
            target.undef();
        else if (no_copy)
            target.move(w->uvalue);
        else
            target.assign(w->uvalue);
    }
    if (c_data* v = c.given(CK_set_uvalue)) widget_set_uvalue(*w, *v, no_copy);
    // 9.
    if (w->in_kill_notify) {
        // By now the font, hourglass and user value steps have run. Anything else is dropped with
        // a warning rather than an error, so the callback itself continues.
        if (c.any_other_than({step_default_font, step_hourglass, step_get_uvalue, step_set_uvalue}))
            session_warn(c.s, "only UVALUE access is allowed in KILL_NOTIFY callback");
        return;
    }
    // 10.
    if (c.set(CK_realize) && is_base(*w)) {
        // Qt must be running before realize() creates native widgets.
        start_qt_application(0);
        naming_argument(1, [&] { w->realize(); });
        process_gui_events(0.1);
        // The notification takes the id rather than w, and it follows a round of GUI events, so
        // the native widgets have had time to appear before user routines hear of them.
        widget_notify_realize_tree(c.id);
        process_gui_events(0.1);
        if (!(w = c.widget())) return;
    }
    // 11.
    s_widget_geometry g;
    bool moved = false;
    // XSIZE and YSIZE go to the screen size entries here, not to GEOM_XSIZE and GEOM_YSIZE.
    const std::pair<int32_t, int32_t> geometry_keywords[] = {
        {CK_xoffset, GEOM_XOFFSET}, {CK_yoffset, GEOM_YOFFSET}, {CK_xsize, GEOM_SCR_XSIZE}, {CK_ysize, GEOM_SCR_YSIZE}};
    for (const auto& [k, entry] : geometry_keywords)
        if (c_data* v = c.given(k)) {
            g[entry] = to_i4_strict(*v, position(k));
            moved = true;
        }
    // The merge waits until the given values are converted, so an invalid YSIZE leaves the
    // geometry untouched even if XOFFSET was good.
    if (moved) widget_merge_geometry(*w, g);
    // 12.
    const std::pair<int32_t, int32_t> routine_keywords[] = {
        {CK_event_func, ROUTINE_EVENT_FUNC},         {CK_event_pro, ROUTINE_EVENT_PRO},
        {CK_pro_set_value, ROUTINE_PRO_SET_VALUE},   {CK_func_get_value, ROUTINE_FUNC_GET_VALUE},
        {CK_kill_notify, ROUTINE_KILL_NOTIFY},       {CK_notify_realize, ROUTINE_NOTIFY_REALIZE}};
    for (const auto& [k, slot] : routine_keywords)
        if (c.given(k)) {
            const std::string name = c.text(k);
            widget_set_routine(*w, slot, name.data(), name.size());
        }
    // 13.
    if (c.given(CK_set_uname)) w->uname = c.text(CK_set_uname);
    // 14.
    if (c_data* v = c.present(CK_send_event)) {
        // The cell is fetched with present() and followed by hand so that an undefined value gets
        // its own error. The tests go from undefined to non-scalar to non-structure, and the first
        // that fails decides the message.
        c_data& value = routine_args::follow(v);
        if (!value.is_defined()) raise_error_arg(E_UNDEF, position(CK_send_event));
        if (!value.is_scalar()) raise_error_arg(E_SCALAR, position(CK_send_event));
        if (value.type() != STRUCT) raise_error_arg(E_STRUCT, position(CK_send_event));
        widget_send_event(*w, value);
    }
    // 15 to 19 act on the list, slider, tab, text and combo-box kinds.
    // 15.
    auto select_in = [&](QComboBox* box, int32_t k) {
        if (c_data* v = c.given(k)) {
            // Converted before the box is tested, so a value that is no number raises an error
            // even when box is null.
            const int32_t index = to_i4_strict(*v, position(k));
            if (box && index >= 0 && index <= box->count()) box->setCurrentIndex(index);
        }
    };
    if (w->class_code == WIDGET_CLASS_COMBOBOX)
        select_in(static_cast<c_widget_combobox*>(w)->peer, CK_set_combobox_select);
    if (w->class_code == WIDGET_CLASS_DROPLIST)
        select_in(static_cast<c_widget_droplist*>(w)->box(), CK_set_droplist_select);
    if (w->class_code == WIDGET_CLASS_SLIDER) {
        auto* sl = static_cast<c_widget_slider*>(w);
        // The maximum is applied before the minimum, with set_range() after each. Changing 0..100
        // to 200..300 in one call therefore passes through 0..300 and ends at 200..300.
        const std::pair<int32_t, int32_t*> bounds[] = {{CK_set_slider_max, &sl->maximum},
                                                       {CK_set_slider_min, &sl->minimum}};
        for (const auto& [k, bound] : bounds)
            if (c_data* v = c.given(k)) {
                *bound = to_i4_strict(*v, position(k));
                naming_argument(position(k), [&] { sl->set_range(); });
            }
    }
    if (w->class_code == WIDGET_CLASS_TAB) {
        auto* tab = static_cast<c_widget_tab*>(w);
        if (c_data* v = c.given(CK_set_tab_current)) {
            const int32_t index = to_i4_strict(*v, position(CK_set_tab_current));
            if (tab->peer && index >= 0 && index <= tab->peer->count()) tab->peer->setCurrentIndex(index);
        }
        if (c_data* v = c.given(CK_location))
            tab->set_location(to_i4_strict(*v, position(CK_location)));
    }
    // 17.
    if (w->class_code == WIDGET_CLASS_LIST && c.set(CK_set_list_top))
        static_cast<c_widget_list*>(w)->set_top(to_i4_strict(*c.given(CK_set_list_top), position(CK_set_list_top)));
    // 18, 19.
    if (w->class_code == WIDGET_CLASS_TEXT) {
        auto* t = static_cast<c_widget_text*>(w);
        if (c_data* v = c.given(CK_set_text_top_line)) t->set_top_line(to_i4_strict(*v, position(CK_set_text_top_line)));
        // EDITABLE is tested with given(), so an explicit 0 reaches set_editable and turns editing
        // off.
        if (c_data* v = c.given(CK_editable)) t->set_editable(keyword_is_set(v) ? 1 : 0);
    }
    // 16.
    if (c.set(CK_iconify) && is_base(*w))
        if (QWidget* q = w->native_widget()) q->showMinimized();
    // 20 to 26: event flags.
    const int32_t kind = w->class_code;
    flag_step(c, *w, CK_all_text_events, EVENT_FLAG_ALL_TEXT, kind == WIDGET_CLASS_TEXT);
    flag_step(c, *w, CK_context_events, EVENT_FLAG_CONTEXT,
              kind == WIDGET_CLASS_TEXT || kind == WIDGET_CLASS_LIST || is_base(*w));
    const std::pair<int32_t, int32_t> draw_flags[] = {
        {CK_draw_button_events, EVENT_FLAG_DRAW_BUTTON},     {CK_draw_expose_events, EVENT_FLAG_DRAW_EXPOSE},
        {CK_draw_keyboard_events, EVENT_FLAG_DRAW_KEYBOARD}, {CK_draw_motion_events, EVENT_FLAG_DRAW_MOTION},
        {CK_draw_viewport_events, EVENT_FLAG_DRAW_VIEWPORT}, {CK_draw_wheel_events, EVENT_FLAG_DRAW_WHEEL}};
    for (const auto& [k, bits] : draw_flags) flag_step(c, *w, k, bits, kind == WIDGET_CLASS_DRAW);
    // Qt reports mouse moves without a pressed button only when tracking is on, so the motion flag
    // is mirrored onto an existing peer. A draw widget not yet realized needs nothing here, as its
    // realize() reads the flag.
    if (kind == WIDGET_CLASS_DRAW)
        if (c_data* v = c.given(CK_draw_motion_events))
            if (c_native_draw* peer = static_cast<c_widget_draw*>(w)->peer)
                peer->setAttribute(Qt::WA_MouseTracking, keyword_is_set(v));
    flag_step(c, *w, CK_kbrd_focus_events, EVENT_FLAG_KBRD_FOCUS, kind == WIDGET_CLASS_TEXT || is_base(*w));
    flag_step(c, *w, CK_pushbutton_events, EVENT_FLAG_PUSHBUTTON, kind == WIDGET_CLASS_BUTTON);
    // Unlike the flags around it, this keyword raises an error on the wrong kind instead of being
    // ignored. An explicit 0 raises it too, since the test is whether the keyword was given.
    if (c.given(CK_tlb_kill_request_events) && !is_base(*w))
        raise_error_text(E_WIDGET, "only top level windows allow TLB_KILL_REQUEST_EVENT");
    flag_step(c, *w, CK_tlb_iconify_events, EVENT_FLAG_TLB_ICONIFY, is_base(*w));
    flag_step(c, *w, CK_tlb_kill_request_events, EVENT_FLAG_TLB_KILL_REQUEST, is_base(*w));
    flag_step(c, *w, CK_tlb_move_events, EVENT_FLAG_TLB_MOVE, is_base(*w));
    flag_step(c, *w, CK_tlb_size_events, EVENT_FLAG_TLB_SIZE, is_base(*w));
    // Tracking is the one flag here that applies to widgets of any kind.
    flag_step(c, *w, CK_tracking_events, EVENT_FLAG_TRACKING, true);
    // 27, 28.
    if (c.set(CK_clear_events)) widget_clear_events(*w);
    if (c_data* v = c.given(CK_sensitive)) widget_set_sensitive(*w, keyword_is_set(v) ? 1 : 0);
    // 29.
    if (c.variable(CK_get_value)) {
        // The value is read before SET_VALUE is applied, so a call with both returns the old one.
        // Reading can run the user's FUNC_GET_VALUE routine, hence the lookup on the next line.
        w->get_value(*keyword_value(arg, CK_get_value));
        if (!(w = c.widget())) return;
    }
    // 30.
    if (c_data* v = c.present(CK_set_value)) {
        // An undefined value is skipped without an error, in contrast to SEND_EVENT.
        c_data& value = routine_args::follow(v);
        if (value.is_defined()) {
            // The flag is rewritten with each new value: replacing a bitmap without repeating
            // BITMAP clears it. It must be stored before set_value is called.
            if (kind == WIDGET_CLASS_BUTTON) static_cast<c_widget_button*>(w)->bitmap = c.set(CK_bitmap) ? 1 : 0;
            if (kind == WIDGET_CLASS_TEXT && c.set(CK_append))
                static_cast<c_widget_text*>(w)->append_value(value);
            else
                naming_argument_for_cell(position(CK_set_value), &value, [&] { w->set_value(value); });
            if (!(w = c.widget())) return;
        }
    }
    // 31.
    const std::pair<int32_t, bool> offsets[] = {{CK_tlb_set_xoffset, true}, {CK_tlb_set_yoffset, false}};
    for (const auto& [k, horizontal] : offsets)
        if (c_data* v = c.given(k)) {
            const int32_t at = to_i4_strict(*v, position(k));
            if (QWidget* q = top_window(c, *w)) {
                // The other coordinate is taken from the window as it stands, so giving both
                // offsets makes two moves. From (10, 20) with offsets 100 and 50 the window goes
                // to (100, 20), then to (100, 50).
                if (horizontal)
                    q->move(at, q->y());
                else
                    q->move(q->x(), at);
            }
        }
    // 32.
    if (c.variable(CK_tlb_get_offset) || c.variable(CK_tlb_get_size)) {
        c_widget* top = widget_by_id(c.s, w->top_id);
        // These defaults remain only if the top-level widget is not found. A live window reports
        // its actual place and size; before that the stored geometry is used, with negative
        // offsets read as 0 and sizes below 1 replaced by the default. Offsets (-1, 30) with size
        // 0 by 300 give (0, 30) and 640 by 300.
        int32_t x = 0, y = 0, width = 640, height = 512;
        if (QWidget* q = top ? top->native_widget() : nullptr) {
            x = q->x();
            y = q->y();
            width = q->width();
            height = q->height();
        } else if (top) {
            const s_widget_geometry& tg = top->geometry;
            x = tg[GEOM_XOFFSET] < 0 ? 0 : tg[GEOM_XOFFSET];
            y = tg[GEOM_YOFFSET] < 0 ? 0 : tg[GEOM_YOFFSET];
            width = tg[GEOM_XSIZE] > 0 ? tg[GEOM_XSIZE] : 640;
            height = tg[GEOM_YSIZE] > 0 ? tg[GEOM_YSIZE] : 512;
        }
        if (c.variable(CK_tlb_get_offset)) store_pair(*keyword_value(arg, CK_tlb_get_offset), x, y);
        if (c.variable(CK_tlb_get_size)) store_pair(*keyword_value(arg, CK_tlb_get_size), width, height);
    }
    // 33.
    if (c_data* v = c.given(CK_map)) widget_set_map(*w, keyword_is_set(v) ? 1 : 0);
    // 34.
    if (c_data* v = c.given(CK_set_button)) {
        const int32_t flag = keyword_is_set(v) ? 1 : 0;
        if (kind == WIDGET_CLASS_BASE) {
            static_cast<c_widget_base*>(w)->set_buttons(flag);
        } else if (kind == WIDGET_CLASS_BUTTON) {
            auto* b = static_cast<c_widget_button*>(w);
            // The state is kept in checked whether or not a peer exists, and each peer pointer is
            // tested because a button has at most the one for its own form. A plain push button
            // that is not checkable matches neither branch and stays unchanged.
            if (b->sub_kind == SUB_RADIO || b->sub_kind == SUB_CHECK) {
                b->checked = flag;
                if (b->radio_peer) b->radio_peer->setChecked(flag != 0);
                if (b->check_peer) b->check_peer->setChecked(flag != 0);
            } else if (b->checkable || b->sub_kind == SUB_MENU) {
                b->checked = flag;
                if (b->menu_entry) b->menu_entry->setChecked(flag != 0);
            }
        }
    }
    // 35.
    if (c.set(CK_timer)) {
        c_data& v = *c.given(CK_timer);
        widget_start_timer(*w, to_f8(v, position(CK_timer)));
    }
    // 36.
    if (c.variable(CK_bad_id)) keyword_value(arg, CK_bad_id)->set_long(0);
    // 37, 39.
    if (kind == WIDGET_CLASS_DRAW) {
        auto* d = static_cast<c_widget_draw*>(w);
        if (c.set(CK_input_focus) && d->peer) d->peer->setFocus(Qt::OtherFocusReason);
        // -1 marks a size that was not given; set_draw_size replaces it from the stored geometry.
        // Both sizes are checked before the resize, so a value below 1 raises an error with the
        // window unchanged.
        int32_t size[2] = {-1, -1};
        const int32_t size_keywords[2] = {CK_draw_xsize, CK_draw_ysize};
        for (int32_t i = 0; i < 2; ++i)
            if (c_data* v = c.given(size_keywords[i])) {
                size[i] = to_i4_strict(*v, position(size_keywords[i]));
                if (size[i] < 1) raise_error_arg(E_RANGE, position(size_keywords[i]));
            }
        if (size[0] > 0 || size[1] > 0) d->set_draw_size(size[0], size[1]);
    }
    // 38.
    if (c.set(CK_show)) widget_raise(*w);
    // 40.
    if (c.set(CK_destroy) && is_base(*w))
        if (widget_destroy_tree(*w, 1)) delete w;
}

}  // namespace tl
