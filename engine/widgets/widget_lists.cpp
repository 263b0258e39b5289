/*
 * Backs three string-list widgets with Qt controls. set_value checks and stores the item strings
 * whether or not a control exists, realize builds the control from the stored state, and later
 * set_value calls refill it. Qt signals come back through the slots, which turn them into queued
 * widget events. unrealize cuts the links between widget and control before the widget is
 * destroyed.
 */
#include "widgets/widget_lists.h"

#include "core/error.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_texts.h"
#include "widgets/widget_tree.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

namespace tl {

namespace {

// The order decides which error is raised: an undefined cell gives E_UNDEF even where an array is
// required, and a scalar number gives E_ARRAY there but E_STRING otherwise.
void check_items(c_data& v, bool array_required) {
    if (!v.is_defined()) raise_error_cell(E_UNDEF, &v);
    if (array_required && !v.is_array()) raise_error_cell(E_ARRAY, &v);
    if (v.type() != STRING) raise_error_cell(E_STRING, &v);
}

void take_items(c_data& cell, c_data& v) {
    if (v.is_temp())
        cell.move(v);
    else
        cell.assign(v);
}

}  // namespace

// On a box whose index signal is already connected, clearing and inserting the first item change
// the current index, so the slot runs during a refill.
void fill_combo_items(QComboBox* box, const c_data& value) {
    box->clear();
    if (!value.is_defined()) return;
    for (int64_t i = 0, n = value.n_elements(); i < n; ++i)
        box->insertItem(int(i), string_element(value, i), QVariant());
}

// ---- list -------------------------------------------------------------------------------------

c_native_list::~c_native_list() { free_items(); }

// Deleting an item also takes it out of its QListWidget, so the destructor can run this before
// Qt's own cleanup without a double delete. The vector must be emptied too, or the next rebuild
// would delete the same pointers again.
void c_native_list::free_items() {
    for (QListWidgetItem* item : items) delete item;
    items.clear();
}

c_widget_list::c_widget_list(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_LIST, 0) {
    construct(new_id, new_parent_id, g);
}

void c_widget_list::set_value(c_data& v) {
    check_items(v, true);
    take_items(value, v);
    if (peer) build_items();
}

// Old items go first even when the value is undefined, which leaves an empty list box.
void c_widget_list::build_items() {
    peer->free_items();
    if (!value.is_defined()) return;
    const int64_t n = value.n_elements();
    peer->items.reserve(size_t(n));
    // The view lays the rows out once, not per row.
    peer->setUpdatesEnabled(false);
    for (int64_t i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem();
        item->setData(Qt::DisplayRole, string_element(value, i));
        peer->items.push_back(item);
        peer->addItem(item);
    }
    peer->setUpdatesEnabled(true);
}

// Without a control the flag is just stored; realize passes it through here again to set the mode.
void c_widget_list::set_multiple(int32_t flag) {
    multiple = flag;
    if (peer)
        peer->setSelectionMode(flag ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void c_widget_list::set_top(int32_t index) {
    // An empty list has no row to scroll to, and the count is a divisor below.
    if (!peer || peer->count() < 1) return;
    QScrollBar* bar = peer->verticalScrollBar();
    // In 64 bits: the index is the program's and may be any 32-bit value.
    const int64_t b = bar->minimum(), c = bar->maximum(), p = bar->pageStep(), n = peer->count();
    // Aims half a page past the row, or at the row itself if that exceeds the maximum, then scales
    // by whole percent. With range 0..90, page 10 and 100 rows, index 20 gives d = 26 and sets the
    // bar to 26 * 90 / 100 = 23. Index 85 gives 91, falls back to 86 and sets 77; index 95 gives
    // 96 on the fallback, so the bar stays put.
    int64_t d = p / 2 + int64_t(index) + 1;
    if (d > c) d = int64_t(index) + 1;
    if (b <= d && d <= c) bar->setValue(int(b + d * 100 / n * (c - b) / 100));
}

void c_widget_list::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_list(this, parent_qt);
    widget_apply_geometry(peer, geometry);
    build_items();
    peer->setEnabled(sensitive != 0);
    set_multiple(multiple);
    connect(peer, &QListWidget::clicked, this, &c_widget_list::clicked_slot);
    connect(peer, &QListWidget::doubleClicked, this, &c_widget_list::double_clicked_slot);
}

void c_widget_list::clicked_slot(const QModelIndex& index) {
    // Qt sends clicked, doubleClicked and clicked again for a double click. On row 3 this queues a
    // 1 and then a 2, and the last click is swallowed here because the row was remembered.
    if (index.row() == last_double_clicked) {
        last_double_clicked = -1;
        return;
    }
    queue_widget_event(*this, event_type::E_LIST, index.row(), 1);
}

void c_widget_list::double_clicked_slot(const QModelIndex& index) {
    queue_widget_event(*this, event_type::E_LIST, index.row(), 2);
    last_double_clicked = index.row();
}

// The control is not deleted here. widget_destroy comes last, and nothing touches this object
// after it.
void c_widget_list::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

// ---- drop list --------------------------------------------------------------------------------

c_widget_droplist::c_widget_droplist(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_DROPLIST, 0) {
    construct(new_id, new_parent_id, g);
}

void c_widget_droplist::set_value(c_data& v) {
    check_items(v, false);
    take_items(value, v);
    if (peer) fill_combo_items(peer->box, value);
}

void c_widget_droplist::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_droplist(this, parent_qt);
    widget_apply_geometry(peer, geometry);
    auto* layout = new QHBoxLayout;
    // The title is read once, here, so it must be set before realize; with no title, label stays
    // null.
    if (!title.empty()) {
        peer->label = new QLabel(utf8_text(title), peer);
        layout->addWidget(peer->label);
    }
    peer->box = new QComboBox(peer);
    layout->addWidget(peer->box);
    layout->addStretch();
    peer->setLayout(layout);
    // Filled before the signal is connected, so the jump of the index from -1 to 0 queues no
    // event.
    fill_combo_items(peer->box, value);
    peer->setEnabled(sensitive != 0);
    connect(peer->box, &QComboBox::currentIndexChanged, this, &c_widget_droplist::clicked_slot);
}

void c_widget_droplist::clicked_slot(int index) { queue_widget_event(*this, event_type::E_DROPLIST, index, 0); }

void c_widget_droplist::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

// ---- combo box --------------------------------------------------------------------------------

void c_native_combobox::keyPressEvent(QKeyEvent* event) {
    // Qt handles the key first, so currentText() is read after its effect. The event carries -1
    // because the text need not match an item, and widget is null once unrealize has run.
    QComboBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return && widget)
        queue_widget_event(*widget, event_type::E_COMBOBOX, -1, 0, currentText());
}

c_widget_combobox::c_widget_combobox(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_COMBOBOX, 0) {
    construct(new_id, new_parent_id, g);
}

void c_widget_combobox::set_value(c_data& v) {
    check_items(v, true);
    // The new value must be stored before the refill, because clicked_slot runs during it and
    // takes its text from value.
    take_items(value, v);
    if (peer) fill_combo_items(peer, value);
}

void c_widget_combobox::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_combobox(this, parent_qt);
    widget_apply_geometry(peer, geometry);
    fill_combo_items(peer, value);
    peer->setEnabled(sensitive != 0);
    if (editable) {
        peer->setEditable(true);
        // By default Qt would add the typed text as a new row on Return, and the rows would no
        // longer match value.
        peer->setInsertPolicy(QComboBox::NoInsert);
    }
    connect(peer, &QComboBox::currentIndexChanged, this, &c_widget_combobox::clicked_slot);
}

void c_widget_combobox::clicked_slot(int index) {
    // Clearing the box reports index -1, which must not be used to read value; it is queued with
    // an empty text.
    const QString text = index >= 0 && value.is_defined() && index < value.n_elements() ? string_element(value, index)
                                                                                          : QString();
    queue_widget_event(*this, event_type::E_COMBOBOX, index, 0, text);
}

void c_widget_combobox::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

}  // namespace tl
