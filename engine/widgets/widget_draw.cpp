/*
 * Implements the draw widget: a graphics window embedded in a widget tree, and the function that
 * creates it. The creation function stores geometry and event flags; realize() later builds the
 * native window, gives it a free index and puts it in the session's drawable list, so graphics
 * output can reach it like any other window. Mouse handlers and scroll bars push E_DDRAW records
 * onto the widget event queue. The widget and its native window point at each other, and
 * unrealize() cuts both links.
 */
#include "widgets/widget_draw.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "graphics/qt/drawable_list.h"
#include "widgets/qt_application.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_tree.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tl {

namespace {

// Stored in values[0] of an E_DDRAW record to tell what happened.
enum e_draw_event : int32_t { DRAW_PRESS = 0, DRAW_RELEASE = 1, DRAW_MOTION = 2, DRAW_VIEWPORT = 3 };

// The screen table's position of the parent's screen; the primary screen's when none matches.
int32_t screen_of(QWidget* parent) {
    // The result is an index into the screen table, not a Qt screen number.
    int32_t count = 0, primary = 0;
    const s_screen_info* table = qt_screen_table(count, primary);
    QScreen* screen = parent ? parent->screen() : nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (table[i].screen == screen) return i;
    return primary;
}

}  // namespace

c_native_draw::c_native_draw(c_widget_draw* widget, int32_t index, QWidget* parent, int32_t screen, int32_t x,
                             int32_t y, int32_t width, int32_t height)
    : c_window(index, parent, screen, x, y, width, height) {
    // This back pointer is what lets the window's mouse handlers find their widget; unrealize()
    // sets it to null when the two part.
    draw_widget = widget;
}

// The position comes from mouse_x and mouse_y, which is why handlers call the c_window handler
// before this. Qt counts y from the top and the record from the bottom: in a window 200 high,
// mouse_y 0 becomes 199 and 199 becomes 0.
void c_native_draw::queue(int32_t type, int32_t press, int32_t button) {
    c_widget_draw* w = owner();
    if (!w) return;
    s_widget_event& e = widget_event_push();
    e.type = event_type::E_DDRAW;
    e.widget_id = w->id;
    e.top_id = w->top_id;
    e.values[0] = type;
    e.values[1] = press;
    e.values[2] = mouse_x;
    e.values[3] = height() - mouse_y - 1;
    e.values[4] = button;
}

void c_native_draw::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first and unconditionally, so ordinary window behaviour does not
    // depend on whether button events were asked for.
    c_window::mousePressEvent(event);
    c_widget_draw* w = owner();
    if (!w || !(w->event_flags & EVENT_FLAG_DRAW_BUTTON)) return;
    button_down = 1;
    button = int32_t(event->button());
    queue(DRAW_PRESS, 1, window_language_button(button));
}

void c_native_draw::mouseReleaseEvent(QMouseEvent* event) {
    c_window::mouseReleaseEvent(event);
    c_widget_draw* w = owner();
    if (!w || !(w->event_flags & EVENT_FLAG_DRAW_BUTTON)) return;
    button_down = 0;
    button = int32_t(event->button());
    queue(DRAW_RELEASE, 0, window_language_button(button));
}

void c_native_draw::mouseMoveEvent(QMouseEvent* event) {
    c_window::mouseMoveEvent(event);
    c_widget_draw* w = owner();
    // Motion records carry button 0 and leave button_down and button as the last press or release
    // set them.
    if (w && (w->event_flags & EVENT_FLAG_DRAW_MOTION)) queue(DRAW_MOTION, 1, 0);
}

c_widget_draw::c_widget_draw(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_DRAW, 0) {
    // The value is -1 until realize() replaces it with the window index.
    value.set_long(-1);
    construct(new_id, new_parent_id, g);
}

void c_widget_draw::set_value(c_data&) { raise_error_text(E_INTERN, "a draw widget's value cannot be set"); }

// With scroll bars the scroll area is the outermost Qt widget, so callers that show, move or size
// the result act on the whole view instead of the canvas inside it.
QWidget* c_widget_draw::native_widget() const {
    if (peer && scrolled) return peer->scroll_area;
    return peer;
}

void c_widget_draw::realize() {
    // Makes a second call harmless; without it a new window would be created and the old peer
    // lost.
    if (realized != 0) return;
    realized = 1;
    // Must come before the sizes and offsets are read below, as they may be stored in other units
    // than pixels.
    geometry_convert_units(geometry);
    c_session& s = *global_session;
    // Embedded windows take the first free index from 32 up: with 32 and 33 in use the new one
    // gets 34.
    int32_t index = 32;
    while (drawable_index(s, index) >= 0) ++index;
    const bool sized = geometry[GEOM_SIZE_GIVEN] != 0;
    int32_t width = geometry[GEOM_XSIZE], height = geometry[GEOM_YSIZE];
    if (width <= 0 || height <= 0) default_size(width, height);
    const int32_t x = std::max(geometry[GEOM_XOFFSET], 0), y = std::max(geometry[GEOM_YOFFSET], 0);
    peer = new c_native_draw(this, index, parent_qt, screen_of(parent_qt), x, y, width, height);
    // SCROLL and APP_SCROLL share one layout, a full-size canvas inside a scroll area. Only code
    // 2, APP_SCROLL, also reports scrolling as viewport events.
    const int32_t scroll = geometry[GEOM_SCROLL];
    if (scroll == 1 || scroll == 2) {
        peer->setFixedSize(width, height);
        auto* area = new QScrollArea(parent_qt);
        area->setWidget(peer);
        // The view is the scroll size plus room for the bars, at most Qt's largest widget size.
        const auto framed = [](int32_t size) { return std::min(std::max(size, 0), QWIDGETSIZE_MAX - 20) + 20; };
        // A view size of 400 becomes 420, and a negative one counts as 0 and becomes 20.
        area->setFixedSize(framed(geometry[GEOM_X_SCROLL_SIZE]), framed(geometry[GEOM_Y_SCROLL_SIZE]));
        area->move(x, y);
        peer->scroll_area = area;
        scrolled = 1;
        if (scroll == 2) {
            connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &c_widget_draw::changed_slot);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &c_widget_draw::changed_slot);
        }
    } else if (sized) {
        peer->setMinimumSize(width, height);
        peer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    if (sized) native_widget()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The lookup is repeated so that a window already listed under this index is not added twice.
    if (drawable_index(s, index) < 0) drawable_list_append(s, peer);
    window_set_current(s, index);
    if (event_flags & EVENT_FLAG_DRAW_MOTION) peer->setAttribute(Qt::WA_MouseTracking, true);
    value.set_long(index);
}

// A negative size means "not given" and is taken from the stored geometry, not from the current
// window: with 640 by 512 stored, (300, -1) gives 300 by 512. Without a peer nothing happens.
void c_widget_draw::set_draw_size(int32_t width, int32_t height) {
    if (!peer) return;
    if (width < 0) width = geometry[GEOM_XSIZE];
    if (height < 0) height = geometry[GEOM_YSIZE];
    peer->resize(width, height);
}

// Both bars are read afresh, so the slot serves either one and ignores its argument. The vertical
// value is turned round to count from the bottom: with a maximum of 312, the top position gives
// 312 and the lowest gives 0.
void c_widget_draw::changed_slot(int) {
    int32_t x = 0, y = 0;
    if (peer && peer->scroll_area) {
        x = peer->scroll_area->horizontalScrollBar()->value();
        const QScrollBar* bar = peer->scroll_area->verticalScrollBar();
        y = bar->maximum() - bar->value();
    }
    s_widget_event& e = widget_event_push();
    e.type = event_type::E_DDRAW;
    e.widget_id = id;
    e.top_id = top_id;
    e.values[0] = DRAW_VIEWPORT;
    e.values[1] = 1;
    e.values[2] = x;
    e.values[3] = y;
}

void c_widget_draw::unrealize() {
    if (peer) {
        c_session& s = *global_session;
        // The window leaves the drawable list while peer is still set, since its index is needed
        // for the removal.
        const int32_t position = drawable_index(s, peer->window_index);
        if (position >= 0) drawable_list_remove(s, peer->window_index, position);
        peer->draw_widget = nullptr;
    }
    peer = nullptr;
    widget_destroy(*this);
}

// ---- WIDGET_DRAW ------------------------------------------------------------------------------

namespace {

using routine_args::follow;

enum e_draw_keyword : int32_t {
#define TL_WIDGET_DRAW_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_draw_keywords.def"
#undef TL_WIDGET_DRAW_KEYWORD
};

// Filled by position, so the order must follow the members of s_common_keyword_slots. -1 stands
// for a common keyword that WIDGET_DRAW does not have.
constexpr s_common_keyword_slots draw_slots = {
    UK_xoffset,   UK_yoffset,    UK_xsize,          UK_ysize,         UK_scr_xsize,   UK_scr_ysize,
    UK_x_scroll_size, UK_y_scroll_size, -1,         -1,               -1,             UK_scroll,
    UK_units,     UK_frame,      UK_group_leader,   UK_uname,         UK_uvalue,      UK_no_copy,
    UK_event_pro, UK_event_func, UK_func_get_value, UK_pro_set_value, UK_kill_notify, UK_notify_realize,
    UK_sensitive, UK_style_sheet,
};

constexpr std::pair<int32_t, int32_t> draw_flags[] = {
    {UK_tracking_events, EVENT_FLAG_TRACKING},       {UK_button_events, EVENT_FLAG_DRAW_BUTTON},
    {UK_drop_events, EVENT_FLAG_DRAW_DROP},          {UK_expose_events, EVENT_FLAG_DRAW_EXPOSE},
    {UK_keyboard_events, EVENT_FLAG_DRAW_KEYBOARD},  {UK_motion_events, EVENT_FLAG_DRAW_MOTION},
    {UK_viewport_events, EVENT_FLAG_DRAW_VIEWPORT},  {UK_wheel_events, EVENT_FLAG_DRAW_WHEEL},
};

}  // namespace

void sf_widget_draw_body(c_arg& arg) {
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    const bool scroll = keyword_set(arg, UK_scroll), app_scroll = keyword_set(arg, UK_app_scroll);
    if (scroll && app_scroll) routine_args::raise_keyword_clash(arg, UK_scroll, UK_app_scroll);
    if (read_int_keyword(arg, UK_graphics_level, 0) > 1) raise_error_text(E_NOTIMP, "Object graphics.");
    s_common_keywords common = read_common_keywords(arg, draw_slots);
    // APP_SCROLL has no common slot, so its scroll code is put into the geometry by hand before
    // the widget is constructed.
    if (app_scroll) common.geometry[GEOM_SCROLL] = 2;
    int32_t flags = 0;
    for (const auto& [slot, bits] : draw_flags)
        if (keyword_set(arg, slot)) flags |= bits;
    const int32_t id = widget_next_id(s);
    auto* w = new c_widget_draw(id, parent_id, common.geometry);
    finish_widget_creation(s, w, [&] {
        apply_common_keywords(*w, arg, draw_slots, common);
        apply_event_routines(*w, common);
        w->event_flags = flags;
    });
    // Under a parent already on screen the widget is realized at once; otherwise it stays
    // unrealized here. This has to follow the settings above, because realize() reads event_flags
    // to switch on mouse tracking.
    if (c_widget* p = widget_by_id(s, parent_id); p && p->realized) {
        start_qt_application(0);
        w->realize();
        if (QWidget* q = w->native_widget()) q->show();
    }
    arg.result->set_long(id);
}

}  // namespace tl
