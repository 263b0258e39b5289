// c_widget: the language-level widget every WIDGET_* creation function makes. Its on-screen
// part, the peer, is a Qt object that exists only while the widget is realized; Qt's parent
// tree owns the peers, never the widget objects. Widget routines never keep pointers to widgets
// across user code: they look a widget up by its id again, since any routine may destroy it.
#pragma once

#include "core/data_cell.h"
#include "widgets/widget_geometry.h"
#include "widgets/widget_kinds.h"
#include "widgets/widget_list.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace tl {

class c_arg;
class c_session;

// Which user routine a widget binds; the order of the routine keywords' resolvers.
enum e_widget_routine_slot : int32_t {
    ROUTINE_EVENT_FUNC,
    ROUTINE_EVENT_PRO,
    ROUTINE_PRO_SET_VALUE,
    ROUTINE_FUNC_GET_VALUE,
    ROUTINE_NOTIFY_REALIZE,
    ROUTINE_KILL_NOTIFY,
    ROUTINE_SLOT_COUNT,
};

class c_widget : public QObject {
    Q_OBJECT

public:
    int32_t class_code = 0;
    int32_t sub_kind = 0;
    int32_t id = 0;
    int32_t parent_id = 0;
    int32_t top_id = 0;
    c_widget* parent = nullptr;
    c_widget* context_base = nullptr;
    QWidget* parent_qt = nullptr;  // the parent's Qt widget, when it was realized at construction
    c_data uvalue;
    c_data value;
    std::string uname;
    std::string title;
    std::string font_spec;
    std::string style_sheet;
    int32_t routines[ROUTINE_SLOT_COUNT] = {};  // routine-table indices, 0 when none
    s_widget_geometry geometry;
    int32_t align_h = 0;  // own placement in a column base
    int32_t align_v = 0;  // own placement in a row base
    int32_t exclusive = 0;
    int32_t event_flags = 0;
    int32_t sensitive = 1;
    int32_t event_mask = MASK_ANY;
    int32_t realized = 0;
    int32_t destroyed = 0;
    int32_t destroy_requested = 0;
    int32_t mapped = 0;
    int32_t rich_text = 0;
    int32_t frame = 0;
    int32_t group_leader = 0;
    int32_t managed = 0;
    uint8_t in_kill_notify = 0;
    std::vector<int32_t> children;

    c_widget(int32_t class_code, int32_t sub_kind);
    ~c_widget() override;
    c_widget(const c_widget&) = delete;
    c_widget& operator=(const c_widget&) = delete;

    // The common construction, run by each kind's constructor once its own fields are set.
    // E_INTERN "button only" for a child its parent cannot hold, plain E_INTERN for a parent of
    // another class or an unknown one.
    void construct(int32_t id, int32_t parent_id, const s_widget_geometry& geometry);

    virtual void set_value(c_data& v);
    virtual void get_value(c_data& result);
    virtual void realize() = 0;
    virtual void unrealize() = 0;
    virtual void set_font(const char* text);
    virtual void default_size(int32_t& width, int32_t& height);
    virtual QWidget* native_widget() const { return nullptr; }
    virtual void noop_hook() {}

    // 1 when a PRO_SET_VALUE procedure (id, value) was called, else 0.
    int32_t call_pro_set_value(c_data& v);
    // 1 when a FUNC_GET_VALUE function (id) was called into result, else 0.
    int32_t call_func_get_value(c_data& result);

    int32_t event_func() const { return routines[ROUTINE_EVENT_FUNC]; }
    int32_t event_pro() const { return routines[ROUTINE_EVENT_PRO]; }

public Q_SLOTS:
    // A TIMER's single shot: a WIDGET_TIMER event.
    void timer_slot();
};

// ---- common operations ----

// Stores the routine of that name (a procedure or function as the slot needs); the empty text
// clears it. E_CALLBACK for a built-in routine's name.
void widget_set_routine(c_widget& w, int32_t slot, const char* name, size_t length);
// UVALUE: undefined leaves it undefined, NO_COPY moves the value in.
void widget_set_uvalue(c_widget& w, c_data& value, bool no_copy);
void widget_set_sensitive(c_widget& w, int32_t flag);
// MAP of the nearest base at or above the widget.
void widget_set_map(c_widget& w, int32_t flag);
// Brings the widget's top-level window to the front.
void widget_raise(c_widget& w);
void widget_set_mask_tree(c_widget& w, int32_t bits);
void widget_clear_mask_tree(c_widget& w, int32_t bits);
// Converts both records' units, copies the given entries 0 to 11, then normalises.
void widget_merge_geometry(c_widget& w, s_widget_geometry given);

}  // namespace tl
