/*
 * Implements what widgets of different classes have in common: joining the tree, values, user
 * routines, event masks and geometry. Widgets refer to each other mostly by id, and the helpers
 * look ids up in the global session. A widget is first created with its class code and then linked
 * by construct, which must run before the tree operations mean anything. User routines are kept as
 * indices, with 0 for none, and can take over setting and getting the value.
 */
#include "widgets/widget.h"

#include "compiler/program_units.h"
#include "core/error.h"
#include "exec/call_api.h"
#include "session/session.h"
#include "widgets/widget_defaults.h"
#include "widgets/widget_event_queue.h"

#include <QWidget>

#include <cstring>
#include <string>

namespace tl {

namespace {

c_machine& widget_machine() {
    if (!global_session || !global_session->executor) raise_error(E_INTERN);
    return *global_session->executor;
}

// A base, or a button whose kind a parent base with menus or exclusive buttons accepts.
void check_parent_accepts(const c_widget& parent, const c_widget& child) {
    const bool button = child.class_code == WIDGET_CLASS_BUTTON;
    switch (parent.class_code) {
        case WIDGET_CLASS_BUTTON:
            if (!button) raise_error_text(E_INTERN, "button only");
            return;
        case WIDGET_CLASS_BASE:
            // A menu bar or an exclusive base takes buttons alone; a plain base or a tab takes
            // children of every class.
            if ((parent.sub_kind == SUB_MENUBAR || parent.exclusive != 0) && !button)
                raise_error_text(E_INTERN, "button only");
            return;
        case WIDGET_CLASS_TAB:
            return;
        default:
            raise_error_text(E_INTERN, "parent takes no children");
    }
}

}  // namespace

c_widget::c_widget(int32_t code, int32_t sub) : class_code(code), sub_kind(sub) {}

c_widget::~c_widget() {
    uvalue.undef();
    value.undef();
}

// A widget without a parent is its own top. A child takes the top of its parent: under parent 7
// with top 3, widget 9 gets top 3.
void c_widget::construct(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g) {
    id = new_id;
    top_id = new_id;
    parent_id = new_parent_id;
    parent = nullptr;
    parent_qt = nullptr;
    geometry = g;
    font_spec = widget_default_font();
    sensitive = 1;
    rich_text = 0;
    frame = 0;
    group_leader = 0;
    managed = 0;
    c_widget* p = nullptr;
    if (parent_id != 0) {
        p = global_session ? widget_by_id(*global_session, parent_id) : nullptr;
        if (!p) raise_error_text(E_INTERN, ("no parent widget " + std::to_string(parent_id)).c_str());
        // Checked before the child is added, so a refused child leaves the parent's list
        // unchanged.
        check_parent_accepts(*p, *this);
        parent = p;
        top_id = p->top_id;
        p->children.push_back(id);
        // An unrealized parent has no peer to offer yet, so parent_qt stays null.
        if (p->realized) parent_qt = p->native_widget();
    }
    event_mask = MASK_ANY;
    realized = 0;
    destroyed = 0;
    destroy_requested = 0;
    align_h = 0;
    align_v = 0;
    geometry_normalise(geometry);
    if (p && p->class_code == WIDGET_CLASS_BASE) {
        // With layout kind 0 a negative offset, the mark for "not given", becomes 0.
        if (base_layout_kind(*p) == 0) {
            if (geometry[GEOM_XOFFSET] < 0) geometry[GEOM_XOFFSET] = 0;
            if (geometry[GEOM_YOFFSET] < 0) geometry[GEOM_YOFFSET] = 0;
        }
        base_child_defaults(*p, align_h, align_v);
    }
}

void c_widget::set_value(c_data& v) {
    // A user routine replaces the default entirely: the stored value is then left alone.
    if (call_pro_set_value(v)) return;
    value.assign(v);
}

void c_widget::get_value(c_data& result) {
    if (call_func_get_value(result)) return;
    result.assign(value);
}

void c_widget::set_font(const char* text) { font_spec = text; }

void c_widget::default_size(int32_t& width, int32_t& height) {
    width = 100;
    height = 20;
}

// Returns 1 when a user routine handled the value and 0 when the caller must do it.
int32_t c_widget::call_pro_set_value(c_data& v) {
    const int32_t index = routines[ROUTINE_PRO_SET_VALUE];
    if (index == 0) return 0;
    call_procedure_long_value(widget_machine(), index, id, v);
    return 1;
}

int32_t c_widget::call_func_get_value(c_data& result) {
    const int32_t index = routines[ROUTINE_FUNC_GET_VALUE];
    if (index == 0) return 0;
    call_function_long(widget_machine(), index, id, result);
    return 1;
}

// Only queues the event, so no program code runs inside the timer callback.
void c_widget::timer_slot() {
    s_widget_event& e = widget_event_push();
    e.type = event_type::E_TIMER;
    e.widget_id = id;
    e.top_id = top_id;
}

// ---- common operations --------------------------------------------------------------------------

void widget_set_routine(c_widget& w, int32_t slot, const char* name, size_t length) {
    // An empty name clears the slot to 0, which the value calls read as no routine.
    if (length == 0) {
        w.routines[slot] = 0;
        return;
    }
    const bool function = slot == ROUTINE_EVENT_FUNC || slot == ROUTINE_FUNC_GET_VALUE;
    // The name comes with a length; the copy supplies the terminator.
    std::string text(name, length);
    const char* interned = text.c_str();
    w.routines[slot] =
        global_session->user_routine_index(interned, function ? routine_kind_function : routine_kind_procedure);
}

void widget_set_uvalue(c_widget& w, c_data& v, bool no_copy) {
    if (!v.is_defined()) {
        w.uvalue.undef();
        return;
    }
    if (no_copy)
        w.uvalue.move(v);
    else
        w.uvalue.assign(v);
}

void widget_set_sensitive(c_widget& w, int32_t flag) {
    // The flag is kept even without a peer to apply it to.
    w.sensitive = flag;
    if (QWidget* q = w.native_widget()) q->setEnabled(flag != 0);
}

// Acts on the nearest enclosing base, so mapping a button shows or hides its siblings too.
void widget_set_map(c_widget& w, int32_t flag) {
    c_widget* b = &w;
    while (b && b->class_code != WIDGET_CLASS_BASE) b = widget_by_id(*global_session, b->parent_id);
    if (!b) return;
    b->mapped = flag;
    if (b->realized)
        if (QWidget* q = b->native_widget()) q->setVisible(flag != 0);
}

void widget_raise(c_widget& w) {
    c_widget* top = widget_by_id(*global_session, w.top_id);
    if (!top) return;
    if (QWidget* q = top->native_widget()) q->raise();
}

namespace {

template <class F>
void for_tree(c_widget& w, F&& f) {
    f(w);
    // The ids are copied so that f may change the child list during the walk; ids that no longer
    // resolve are skipped.
    const std::vector<int32_t> ids = w.children;
    for (int32_t id : ids)
        if (c_widget* c = widget_by_id(*global_session, id)) for_tree(*c, f);
}

}  // namespace

void widget_set_mask_tree(c_widget& w, int32_t bits) {
    for_tree(w, [bits](c_widget& x) { x.event_mask |= bits; });
}

void widget_clear_mask_tree(c_widget& w, int32_t bits) {
    // MASK_ANY is put back, so clearing every bit still leaves it set, as construct does.
    for_tree(w, [bits](c_widget& x) { x.event_mask = (x.event_mask & ~bits) | MASK_ANY; });
}

void widget_merge_geometry(c_widget& w, s_widget_geometry given) {
    // Both sides are brought to common units before they are mixed. A negative entry means not
    // given: with 200 stored, -1 keeps 200 and 0 replaces it.
    geometry_convert_units(w.geometry);
    geometry_convert_units(given);
    for (int32_t i = 0; i < geometry_length_entries; ++i)
        if (given[i] >= 0) w.geometry[i] = given[i];
    geometry_normalise(w.geometry);
}

}  // namespace tl
