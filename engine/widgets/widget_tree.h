// Walks over a widget tree that call user routines (NOTIFY_REALIZE, KILL_NOTIFY) and the
// destruction of widgets. A walk looks each child up by id, since the routines it calls may
// destroy widgets; a widget that is gone is passed over.
#pragma once

#include <cstdint>

namespace tl {

class c_session;
class c_widget;

// Children first, then the widget's NOTIFY_REALIZE with its id; nothing when not realized.
void widget_notify_realize_tree(int32_t id);
// Children first, then the widget's KILL_NOTIFY with its id; nothing during a session reset.
void widget_call_kill_notify_tree(int32_t id);
// Takes the widget and its subtree out of the tree and the widget list (the kinds' unrealize).
void widget_destroy(c_widget& w);
// The full destruction: mode 1 WIDGET_CONTROL, /DESTROY and the reset, mode 0 a closed window.
// True when the caller must now delete the object.
bool widget_destroy_tree(c_widget& w, int32_t mode);
// The session reset: every top-level tree, no KILL_NOTIFY; the XMANAGER registry emptied.
void destroy_all_widgets(c_session& s);
// Installs the session's seams for widgets (reset, the walk over live values).
void install_widget_seams(c_session& s);

}  // namespace tl
