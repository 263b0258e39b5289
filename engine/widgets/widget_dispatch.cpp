#include "widgets/widget_dispatch.h"

#include "compiler/program_units.h"
#include "core/error.h"
#include "exec/call_api.h"
#include "session/session.h"
#include "widgets/qt_application.h"
#include "widgets/widget.h"
#include "widgets/widget_event_queue.h"

namespace tl {

namespace {

s_widget_event own_record;

bool any_widget_with(const c_session& s, int32_t mask) {
    for (uint64_t i = 0; i < s.widgets.size; ++i)
        if (widget_at(s, i)->event_mask & mask) return true;
    return false;
}

// A handler's routine, compiled from the search path when it has no code yet.
void require_compiled(c_session& s, int32_t index, int32_t kind) {
    c_module* m = kind == routine_kind_function ? s.function_module(index) : s.procedure_module(index);
    if (!m) raise_error(E_NOCOMP);
    if (!m->current()->code.empty()) return;
    s.resolve_routine(m->name, kind, 0, false);
    m = kind == routine_kind_function ? s.function_module(index) : s.procedure_module(index);
    if (!m || m->current()->code.empty()) raise_error_text(E_NOCOMP, m ? m->name : "");
}

// The event structure a handler gets: a callback cell of the dispatcher's.
struct s_event_cell {
    c_data cell;
    s_event_cell() { cell.set_storage_kind(STORAGE_CALLBACK); }
    ~s_event_cell() { cell.undef(); }
    s_event_cell(const s_event_cell&) = delete;
    s_event_cell& operator=(const s_event_cell&) = delete;
};

}  // namespace

int32_t dispatch_widget_events(c_machine& m, s_widget_event* record, int32_t no_wait, int32_t mask,
                               int32_t keep_going) {
    s_widget_event& r = record ? *record : own_record;
    c_session& s = *global_session;
    int32_t result = 1;
    for (;;) {
        // 1. Nothing queued: return, or wait while a widget can still get an event.
        if (widget_event_queue_empty()) {
            const bool found = any_widget_with(s, mask);
            r.type = 0;
            r.widget_id = 0;
            r.top_id = 0;
            if (no_wait || !found) return result;
            wait_gui_events(0.01);
            continue;
        }
        // 2. The front record; events of widgets gone or not awaited are dropped.
        widget_event_pop(r);
        c_widget* w = widget_by_id(s, r.widget_id);
        if (!w || !(w->event_mask & mask)) continue;
        // 3. The structure, passed up the tree.
        s_event_cell event;
        make_widget_event_struct(r, event.cell);
        if (!event.cell.is_defined()) continue;
        int32_t remembered_id = 0, remembered_top = 0;
        int32_t current = w->id;
        bool consumed = false;
        while (c_widget* x = widget_by_id(s, current)) {
            // 4.
            if (is_event_struct(event.cell)) event_struct_long(event.cell, 2) = x->id;
            const int32_t parent = x->parent_id;
            // 5. An event procedure consumes the event.
            if (const int32_t pro = x->event_pro()) {
                require_compiled(s, pro, routine_kind_procedure);
                result = call_event_handler(m, pro, routine_kind_procedure, event.cell, nullptr);
                consumed = true;
                break;
            }
            // 6. An event function passes it on by returning an event structure.
            if (const int32_t func = x->event_func()) {
                require_compiled(s, func, routine_kind_function);
                s_event_cell returned;
                result = call_event_handler(m, func, routine_kind_function, event.cell, &returned.cell);
                if (!is_event_struct(returned.cell)) {
                    consumed = true;
                    break;
                }
                event.cell.undef();
                event.cell.move(returned.cell);
                remembered_id = event_struct_long(event.cell, 0);
                remembered_top = event_struct_long(event.cell, 1);
            }
            // 7.
            if (result == 0 && keep_going == 0) return 0;
            current = parent;
            if (current == 0) break;
        }
        if (consumed) continue;
        // 8. The top was reached: the event goes back to the caller.
        r.type = event_type::E_SEND;
        r.widget_id = remembered_id;
        r.top_id = remembered_top;
        r.structure.undef();
        r.structure.move(event.cell);
        return result;
    }
}

void dispatch_console_widget_events() {
    if (!global_session || !global_session->executor || widget_event_queue_empty()) return;
    try {
        dispatch_widget_events(*global_session->executor, nullptr, 1, MASK_ANY, 1);
    } catch (const c_error& e) {
        global_session->print_error(e);
    }
}

}  // namespace tl
