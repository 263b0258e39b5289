/*
 * Gives buttons their Qt form and turns clicks into queued events. The parent decides the form:
 * push, radio or check button, or a menu entry, which is an action built by button_build_menu and
 * not by realize. Values may be set before or after realizing; before, they are only stored, and
 * after, the peer is updated or, when a push button changes between text and image, replaced. The
 * slots call no user routine themselves but push select events to the widget event queue.
 */
#include "widgets/widget_button.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "session/current_session.h"
#include "widgets/native_button.h"
#include "widgets/widget_base.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_tree.h"

#include <QKeySequence>
#include <QLayout>
#include <QMenu>

#include <vector>

namespace tl {

namespace {

c_widget* find(int32_t id) { return widget_by_id(*global_session, id); }

QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The sub-kind and checkable flag a parent gives a new button.
void kind_from_parent(const c_widget* p, int32_t& sub, int32_t& checkable) {
    // A push button is the fallback, used for plain bases, tabs and buttons without a parent.
    sub = SUB_TEXT;
    checkable = 1;
    if (!p) return;
    if (p->class_code == WIDGET_CLASS_BUTTON) {
        sub = SUB_MENU;
        checkable = 0;
    } else if (p->class_code == WIDGET_CLASS_TAB) {
        checkable = 0;
    } else if (p->class_code == WIDGET_CLASS_BASE) {
        // The menu-bar test comes first, so exclusive has no say there. Otherwise exclusive 2
        // gives check buttons and 1 radio buttons.
        if (p->sub_kind == SUB_MENUBAR) {
            sub = SUB_MENU;
            checkable = 0;
        } else if (p->exclusive == 2) {
            sub = SUB_CHECK;
        } else if (p->exclusive == 1) {
            sub = SUB_RADIO;
        }
    }
}

}  // namespace

// An image array, a value that is not a string and an empty string all read as "button", so
// string_object is reached only for a scalar string.
QString button_text(const c_widget_button& b) {
    if (!b.value.is_scalar() || b.value.type() != STRING) return QStringLiteral("button");
    const c_string<32>* s = b.value.string_object();
    if (s->length() == 0) return QStringLiteral("button");
    return QString::fromUtf8(s->text(), qsizetype(s->length()));
}

c_widget_button::c_widget_button(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_BUTTON, SUB_TEXT) {
    // The final sub-kind must be known before construct, which checks whether the parent can hold
    // this child.
    kind_from_parent(new_parent_id ? find(new_parent_id) : nullptr, sub_kind, checkable);
    construct(new_id, new_parent_id, g);
    // Empty until set_value is called; button_text shows it as "button".
    value.set_empty_string();
}

void c_widget_button::set_value(c_data& v) {
    // Kept to tell later whether the peer's class must change. The raises below all come before a
    // field is changed, so a refused value leaves the button as it was.
    const int32_t old_mode = image_mode;
    if (v.is_scalar()) {
        if (v.type() != STRING) raise_error_cell(E_STRING, &v);
        value.assign(v);
        if (bitmap) {
            image_mode = IMAGE_FILE;
        } else {
            image_mode = IMAGE_NONE;
            // The stored value itself is replaced, not just the label.
            if (value.string_object()->length() == 0) value.set_string_cstr("button");
        }
    } else if (v.is_array()) {
        if (sub_kind != SUB_TEXT) raise_error_text(E_WIDGET, "bitmap not allowed");
        const uint32_t n = v.dims ? v.dims->n_dims : 0;
        if (n != 2 && n != 3) raise_error_cell(E_INVDIM, &v);
        // Three dimensions are width, height and 3 colour planes. Two dimensions hold 8 pixels per
        // byte across: 2 x 16 bytes make an image 16 wide and 16 high.
        if (n == 3) {
            if (v.dims->extent(2) != 3) raise_error_cell(E_INVDIM, &v);
            image_width = int32_t(v.dims->extent(0));
        } else {
            image_width = int32_t(8 * v.dims->extent(0));
        }
        image_height = int32_t(v.dims->extent(1));
        value.assign(v);
        image_mode = IMAGE_ARRAY;
    } else {
        raise_error_cell(E_UNDEF, &v);
    }
    // Nothing to update yet; realize reads the stored value and mode.
    if (!realized) return;
    switch (sub_kind) {
        case SUB_RADIO:
            if (radio_peer) radio_peer->setText(button_text(*this));
            break;
        case SUB_CHECK:
            if (check_peer) check_peer->setText(button_text(*this));
            break;
        case SUB_TEXT:
            // Text and image use different peer classes, so crossing between them needs a new
            // peer. A change from file to array keeps the image peer.
            if ((old_mode == IMAGE_NONE) != (image_mode == IMAGE_NONE) && (text_peer || image_peer)) {
                replace_push_peer();
            } else if (image_mode == IMAGE_NONE) {
                if (text_peer) text_peer->setText(button_text(*this));
            } else if (image_peer) {
                image_peer->set_image(value);
            }
            break;
        default: break;
    }
}

QWidget* c_widget_button::native_widget() const {
    switch (sub_kind) {
        case SUB_RADIO: return radio_peer;
        case SUB_CHECK: return check_peer;
        // Follows image_mode, so between a change of mode and the new peer's creation this gives
        // null.
        case SUB_TEXT:
            if (image_mode == IMAGE_NONE) return text_peer;
            return image_peer;
        default: return nullptr;
    }
}

void c_widget_button::set_checkable(int32_t flag) {
    // A push button keeps its flag untouched; the other kinds store it even before there is a
    // peer.
    if (sub_kind == SUB_TEXT) return;
    checkable = flag;
    if (!realized) return;
    if (radio_peer) radio_peer->setCheckable(flag != 0);
    if (check_peer) check_peer->setCheckable(flag != 0);
}

void c_widget_button::realize_text_form() {
    text_peer = new c_native_button_text(this, parent_qt);
    widget_apply_geometry(text_peer, geometry);
    text_peer->setText(button_text(*this));
    // A menu button opens its popup on click and is not connected to the press and release slots,
    // so it queues no select event of its own.
    if (menu) {
        popup = new QMenu(parent_qt);
        button_build_menu(*this, popup);
        connect(text_peer, &QPushButton::clicked, this, &c_widget_button::popup_slot);
    } else {
        connect(text_peer, &QPushButton::pressed, this, &c_widget_button::pressed_slot);
        connect(text_peer, &QPushButton::released, this, &c_widget_button::released_slot);
    }
}

void c_widget_button::realize_image_form() {
    image_peer = new c_native_button_image(this, parent_qt);
    widget_apply_geometry(image_peer, geometry);
    image_peer->set_image(value);
    // Two pixels more than the image each way: a 16x16 image gives at least 18x18. The height is
    // also capped there, while the width may grow.
    image_peer->setMinimumSize(image_width + 2, image_height + 2);
    image_peer->setMaximumHeight(image_height + 2);
    connect(image_peer, &QPushButton::pressed, this, &c_widget_button::pressed_slot);
    connect(image_peer, &QPushButton::released, this, &c_widget_button::released_slot);
}

void c_widget_button::realize() {
    if (realized != 0) return;
    // Must be set before the set_checkable call below, which leaves the peers alone while realized
    // is 0.
    realized = 1;
    switch (sub_kind) {
        case SUB_RADIO:
            radio_peer = new c_native_button_radio(this, parent_qt);
            widget_apply_geometry(radio_peer, geometry);
            radio_peer->setText(button_text(*this));
            radio_peer->setChecked(checked != 0);
            connect(radio_peer, &QAbstractButton::clicked, this, &c_widget_button::clicked_slot);
            break;
        case SUB_CHECK:
            check_peer = new c_native_button_check(this, parent_qt);
            widget_apply_geometry(check_peer, geometry);
            check_peer->setText(button_text(*this));
            check_peer->setChecked(checked != 0);
            connect(check_peer, &QAbstractButton::clicked, this, &c_widget_button::clicked_slot);
            break;
        case SUB_TEXT:
            if (image_mode == IMAGE_NONE)
                realize_text_form();
            else
                realize_image_form();
            break;
        // A menu button gets no widget here; its entry is made when the menu that holds it is
        // built.
        default: break;
    }
    if (sub_kind != SUB_TEXT) set_checkable(checkable);
    if (QWidget* q = native_widget()) {
        q->setEnabled(sensitive != 0);
        // Qt would guess rich text from the tooltip; escaped, it is always shown as written.
        if (!tooltip.empty()) q->setToolTip(utf8(tooltip).toHtmlEscaped());
    }
}

void c_widget_button::replace_push_peer() {
    // At least one of the two peers must exist. native_widget would not do, because image_mode
    // already names the new form.
    QWidget* old = text_peer ? static_cast<QWidget*>(text_peer) : static_cast<QWidget*>(image_peer);
    // The peer's actual Qt parent, which stands in for parent_qt while the new peer is made, so
    // that both share one parent.
    QWidget* holder = old->parentWidget();
    // The old peer lives on until Qt deletes it and must no longer lead back to this widget.
    if (text_peer) text_peer->widget = nullptr;
    if (image_peer) image_peer->widget = nullptr;
    text_peer = nullptr;
    image_peer = nullptr;
    QWidget* saved_parent = parent_qt;
    parent_qt = holder;
    if (image_mode == IMAGE_NONE)
        realize_text_form();
    else
        realize_image_form();
    parent_qt = saved_parent;
    QWidget* fresh = native_widget();
    fresh->setEnabled(sensitive != 0);
    if (!tooltip.empty()) fresh->setToolTip(utf8(tooltip).toHtmlEscaped());
    if (holder && holder->layout()) {
        // replaceWidget searches nested layouts too, as the boxes around aligned children require.
        // It hands back the old layout item, which the caller has to delete.
        delete holder->layout()->replaceWidget(old, fresh);
    } else {
        fresh->setGeometry(old->geometry());
    }
    // Qt keeps a child hidden when it is created in a window already showing, so it must be shown
    // explicitly.
    if (old->isVisible()) fresh->show();
    old->hide();
    // Deletion waits for the event loop, so a call that began in the old peer's own signal can
    // still return through it.
    old->deleteLater();
}

void c_widget_button::unrealize() {
    if (text_peer) text_peer->widget = nullptr;
    if (menu_entry) menu_entry->widget = nullptr;
    if (image_peer) image_peer->widget = nullptr;
    if (radio_peer) radio_peer->widget = nullptr;
    if (check_peer) check_peer->widget = nullptr;
    text_peer = nullptr;
    menu_entry = nullptr;
    image_peer = nullptr;
    radio_peer = nullptr;
    check_peer = nullptr;
    // Only forgotten, not deleted: the popup was created with a Qt parent, which owns it.
    popup = nullptr;
    widget_destroy(*this);
}

void c_widget_button::queue_select(int32_t button_id, int32_t top, int32_t select) {
    // The event is only queued here. The ids are stored instead of a pointer, so the entry does
    // not depend on the widget living on.
    s_widget_event& e = widget_event_push();
    e.type = event_type::E_BUTTON;
    e.widget_id = button_id;
    e.top_id = top;
    e.values[0] = select;
}

void c_widget_button::clicked_slot() {
    if (sub_kind == SUB_RADIO || sub_kind == SUB_CHECK) {
        c_widget* p = find(parent_id);
        if (p && p->class_code == WIDGET_CLASS_BASE) {
            auto* base = static_cast<c_widget_base*>(p);
            // The button chosen before is released first: with 12 selected, a click on 13 queues
            // 12 with 0 and then 13 with 1. A second click on 13 queues only the 1, and no_release
            // on the earlier button drops its 0.
            if (base->selected_button != 0 && base->selected_button != id) {
                auto* before = static_cast<c_widget_button*>(find(base->selected_button));
                if (before && !before->no_release) queue_select(before->id, before->top_id, 0);
            }
            base->selected_button = id;
            base->selected_button_top = top_id;
        }
    }
    queue_select(id, top_id, 1);
}

void c_widget_button::pressed_slot() {
    if (event_flags & EVENT_FLAG_PUSHBUTTON) queue_select(id, top_id, 1);
}

// With EVENT_FLAG_PUSHBUTTON a push gives 1 on press and 0 on release; without it the release
// alone gives a single 1.
void c_widget_button::released_slot() { queue_select(id, top_id, (event_flags & EVENT_FLAG_PUSHBUTTON) ? 0 : 1); }

void c_widget_button::popup_slot() {
    QWidget* q = native_widget();
    if (!q || !popup) return;
    // Opens at the button's top right corner. exec runs its own event loop until the popup closes,
    // and handlers may destroy this widget meanwhile, so no member may be used after it.
    popup->exec(q->mapToGlobal(QPoint(q->width(), 0)));
}

// Fills the menu from the owner's button children and calls itself for those with children of
// their own; children of other classes are skipped.
void button_build_menu(c_widget& owner, QMenu* menu) {
    const std::vector<int32_t> ids = owner.children;
    for (int32_t cid : ids) {
        c_widget* c = find(cid);
        if (!c || c->class_code != WIDGET_CLASS_BUTTON) continue;
        auto* b = static_cast<c_widget_button*>(c);
        b->parent_qt = menu;
        // Set here because realize is not called for menu entries.
        b->realized = 1;
        if (b->separator) menu->addSeparator();
        if (!b->children.empty()) {
            // A button with children becomes a submenu: it gets no menu_entry and is not connected
            // to clicked_slot.
            button_build_menu(*b, menu->addMenu(button_text(*b)));
            continue;
        }
        auto* entry = new c_native_button_menu(b, button_text(*b), menu);
        b->menu_entry = entry;
        menu->addAction(entry);
        if (!b->accelerator.empty()) entry->setShortcut(QKeySequence(utf8(b->accelerator), QKeySequence::NativeText));
        entry->setCheckable(b->checkable != 0);
        // An action ignores setChecked until it is checkable, so the order of these two calls
        // matters.
        if (b->checkable) entry->setChecked(b->checked != 0);
        // With the button as receiver, Qt drops the connection when the button is destroyed, even
        // if the entry outlives it.
        QObject::connect(entry, &QAction::triggered, b, &c_widget_button::clicked_slot);
    }
}

}  // namespace tl
