/*
 * Calls user routines over widget trees and takes the trees down. widget_destroy_tree is the outer
 * step: it runs the KILL_NOTIFY walk, unrealizes the widget, hides its native window and drops its
 * id from the XMANAGER registry, leaving the delete to its caller. widget_destroy does the
 * bookkeeping on the session's widget list and the parent's child list. Ids, not pointers, are
 * carried across calls of user routines.
 */
#include "widgets/widget_tree.h"

#include "core/error.h"
#include "exec/call_api.h"
#include "graphics/qt/qt_flags_kept.h"
#include "session/root_walk.h"
#include "session/session.h"
#include "widgets/qt_application.h"
#include "widgets/widget.h"
#include "widgets/xmanager.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tl {

namespace {

c_widget* find(int32_t id) { return global_session ? widget_by_id(*global_session, id) : nullptr; }

bool resetting() { return global_session && global_session->reset_depth > 0; }

// The in-KILL_NOTIFY mark of a widget, cleared again only while the widget still exists.
struct s_kill_notify_mark {
    // The id rather than a reference, since the routine that runs under the mark may delete the
    // widget.
    int32_t id;
    explicit s_kill_notify_mark(c_widget& w) : id(w.id) { w.in_kill_notify = 1; }
    ~s_kill_notify_mark() {
        if (c_widget* w = find(id)) w->in_kill_notify = 0;
    }
    s_kill_notify_mark(const s_kill_notify_mark&) = delete;
    s_kill_notify_mark& operator=(const s_kill_notify_mark&) = delete;
};

}  // namespace

void widget_notify_realize_tree(int32_t id) {
    c_widget* w = find(id);
    if (!w || !w->realized) return;
    // A copy, since a routine called in the loop may change the list or delete the widget that
    // holds it.
    const std::vector<int32_t> children = w->children;
    for (int32_t c : children) widget_notify_realize_tree(c);
    // The pointer may dangle after the children's routines, so it is fetched again; null means the
    // widget is gone.
    w = find(id);
    if (!w || w->routines[ROUTINE_NOTIFY_REALIZE] == 0) return;
    call_procedure_long(*global_session->executor, w->routines[ROUTINE_NOTIFY_REALIZE], id);
}

void widget_call_kill_notify_tree(int32_t id) {
    if (resetting()) return;
    c_widget* w = find(id);
    if (!w) return;
    const std::vector<int32_t> children = w->children;
    for (int32_t c : children) widget_call_kill_notify_tree(c);
    w = find(id);
    if (!w || w->routines[ROUTINE_KILL_NOTIFY] == 0) return;
    // The destructor also clears the mark when the routine leaves by an exception.
    s_kill_notify_mark mark(*w);
    call_procedure_long(*global_session->executor, w->routines[ROUTINE_KILL_NOTIFY], id);
}

void widget_destroy(c_widget& w) {
    if (w.destroyed) return;
    w.destroyed = 1;
    if (w.realized) w.realized = 0;
    c_session& s = *global_session;
    // A child passing through widget_destroy erases its own id from w.children, so the loop needs
    // a copy.
    const std::vector<int32_t> children = w.children;
    for (int32_t id : children) {
        c_widget* c = widget_by_id(s, id);
        if (!c) continue;
        c->unrealize();
        // unrealize must have taken the child off the widget list; deleting it while listed would
        // leave a dangling entry.
        if (widget_find_by_id(s, id) >= 0) raise_error(E_INTERN);
        delete c;
    }
    w.children.clear();
    if (c_widget* p = widget_by_id(s, w.parent_id)) {
        auto& siblings = p->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (*it == w.id) {
                siblings.erase(it);
                break;
            }
    }
    widget_list_remove(s, w.id);
    w.value.undef();
    w.uvalue.undef();
    // Zeroed last, because the sibling search and the list removal above both need the id.
    w.id = 0;
    w.top_id = 0;
}

bool widget_destroy_tree(c_widget& w, int32_t mode) {
    if (w.destroy_requested) return false;
    w.destroy_requested = 1;
    // Kept for the later lookup and for xmanager_unregister, since widget_destroy zeroes the one
    // in the widget.
    const int32_t id = w.id;
    // A QPointer turns null when Qt deletes the widget, which is why it is tested again after
    // unrealize.
    QPointer<QWidget> peer = w.native_widget();
    c_widget* self = &w;
    if (peer) {
        if (!resetting()) {
            widget_call_kill_notify_tree(id);
            // A KILL_NOTIFY may have destroyed the tree itself.
            self = find(id);
            // False keeps the caller from deleting an object that no longer exists.
            if (!self) return false;
        }
        self->unrealize();
        if (peer) {
            peer->hide();
            if (mode == 1) peer->deleteLater();
        }
    } else {
        self->unrealize();
    }
    xmanager_unregister(id);
    process_gui_events(0.1);
    return true;
}

void destroy_all_widgets(c_session& s) {
    // Ids are gathered first, since destroying a tree changes the list being indexed. Each is
    // looked up again before use, as an earlier destruction may have removed it.
    std::vector<int32_t> tops;
    for (uint64_t i = 0; i < s.widgets.size; ++i) {
        c_widget* w = widget_at(s, i);
        if (w->class_code == WIDGET_CLASS_BASE && w->parent_id == 0) tops.push_back(w->id);
    }
    for (int32_t id : tops)
        if (c_widget* w = widget_by_id(s, id))
            if (widget_destroy_tree(*w, 1)) delete w;
    xmanager_clear();
}

void install_widget_seams(c_session& s) {
    s.seams.destroy_all_widgets = flags_kept<destroy_all_widgets>;
    root_walk_widget_cell = widget_uvalue_cell;
}

}  // namespace tl
