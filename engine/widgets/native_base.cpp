/*
 * Turns what Qt reports about a base's window into entries of the widget event queue. Each handler
 * lets Qt do its part first where needed, then checks the back pointer and the base's event flags
 * before it queues anything. The show, hide and state handlers share one minimized flag, so a
 * change seen by two of them is queued once. Closing either asks the program through an event or
 * destroys the widget tree at once.
 */
#include "widgets/native_base.h"

#include "widgets/widget_base.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_tree.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>

namespace tl {

// With these two attributes Qt does not clear the window before painting, so paintEvent must erase
// the exposed area itself.
c_native_base_main::c_native_base_main(c_widget_base* w) : QMainWindow(nullptr), widget(w) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Dereferences the base without a test, so callers check the pointer first. The type decides what
// the two values mean.
void c_native_base_main::queue(int32_t type, int32_t v1, int32_t v2) {
    s_widget_event& e = widget_event_push();
    e.type = type;
    e.widget_id = widget->id;
    e.top_id = widget->top_id;
    e.values[0] = v1;
    e.values[1] = v2;
}

void c_native_base_main::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class handler runs.
        QPainter painter(this);
        painter.eraseRect(event->rect());
    }
    QWidget::paintEvent(event);
}

void c_native_base_main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A first show, or one after a plain hide, finds the flag false and queues nothing.
    if (!widget || !minimized) return;
    minimized = false;
    if (widget->event_flags & EVENT_FLAG_TLB_ICONIFY) queue(event_type::E_TLB_ICON, 0, 0);
}

void c_native_base_main::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (!widget || !isMinimized()) return;
    minimized = true;
    if (widget->event_flags & EVENT_FLAG_TLB_ICONIFY) queue(event_type::E_TLB_ICON, 1, 0);
}

// Platforms that keep a minimized window shown report the state change alone.
void c_native_base_main::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (!widget || event->type() != QEvent::WindowStateChange) return;
    const bool now = isMinimized();
    // When hideEvent or showEvent has already recorded this state, a second event is suppressed
    // here.
    if (now == minimized) return;
    minimized = now;
    if (widget->event_flags & EVENT_FLAG_TLB_ICONIFY) queue(event_type::E_TLB_ICON, now ? 1 : 0, 0);
}

void c_native_base_main::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Moves count only once realized has reached 2; resizes have no such condition.
    if (widget && (widget->event_flags & EVENT_FLAG_TLB_MOVE) && widget->realized == 2)
        queue(event_type::E_TLB_MOVE, event->pos().x(), event->pos().y());
}

void c_native_base_main::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (widget && (widget->event_flags & EVENT_FLAG_TLB_SIZE))
        queue(event_type::E_BASE, event->size().width(), event->size().height());
}

void c_native_base_main::closeEvent(QCloseEvent* event) {
    if (!widget || closing) {
        event->accept();
        return;
    }
    if (widget->event_flags & EVENT_FLAG_TLB_KILL_REQUEST) {
        // The window stays open, and the program decides on the queued request.
        queue(event_type::E_TLB_KILL, 0, 0);
        event->ignore();
        return;
    }
    // Set before the tree goes, so a close arriving during destruction is simply accepted.
    closing = true;
    c_widget_base* w = widget;
    if (widget_destroy_tree(*w, 0)) delete w;
    // The window is still inside its own handler, so its deletion has to wait.
    deleteLater();
    event->accept();
}

c_native_base_child::c_native_base_child(c_widget_base* w, QWidget* parent)
    : QWidget(parent, parent ? Qt::WindowFlags() : Qt::WindowFlags(Qt::Window)), widget(w) {}

c_native_base_tab::c_native_base_tab(c_widget_base* w) : QWidget(nullptr), widget(w) {}

}  // namespace tl
