/*
 * Makes the table and tab widgets and carries out WIDGET_TABLE and WIDGET_TAB. A routine body
 * reads its keywords, takes an id, builds the widget object and configures it in the callback
 * given to finish_widget_creation. Settings live in that object, so they can be stored before
 * realize makes the Qt peer and applies them. The table model points at the widget's own value
 * cell, so a change of value must be followed by a shape reset. unrealize cuts the peer's links to
 * the object before widget_destroy.
 */
#include "widgets/widget_table.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "graphics/graphics_frame.h"
#include "widgets/qt_application.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_tree.h"

#include <algorithm>

namespace tl {

namespace {

// Position 0 stands for "no argument", so the error names the cell. Keywords are passed as -(slot
// + 1), which keeps slot 0 apart from that: it becomes -1.
[[noreturn]] void refuse(int32_t code, c_data& v, int32_t p) {
    if (p == 0) raise_error_cell(code, &v);
    raise_error_arg(code, p);
}

c_widget* find(int32_t id) { return widget_by_id(*global_session, id); }

}  // namespace

// The order decides which error is reported: a three-dimensional string array gives E_DIMMANY, not
// E_INVTYPE. A cell without dims counts as one-dimensional, so a value that passes has dims, and
// give_data relies on that.
void check_table_value(c_data& v, int32_t p) {
    if (!v.is_defined()) refuse(E_UNDEF, v, p);
    if (!v.is_array()) refuse(E_ARRAY, v, p);
    const uint32_t n = v.dims ? v.dims->n_dims : 1;
    if (n < 2) refuse(E_DIMFEW, v, p);
    if (n > 2) refuse(E_DIMMANY, v, p);
    if (v.type() == STRUCT || v.type() == POINTER || v.type() == OBJREF) refuse(E_NUMSTR, v, p);
    if (v.type() != FLOAT) refuse(E_INVTYPE, v, p);
}

// ---- table ------------------------------------------------------------------------------------

QVariant c_table_model::data(const QModelIndex& index, int role) const {
    // A cleared model has a null cell and zero counts, so each request then yields an empty
    // QVariant.
    if (role != Qt::DisplayRole || !data_cell || index.row() < 0 || index.column() < 0 || index.row() >= rows ||
        index.column() >= columns)
        return QVariant();
    const auto* values = static_cast<const float*>(data_cell->address());
    // The column index varies fastest. With 4 columns, row 2, column 1 is element 1 + 2 * 4 = 9.
    return QVariant(values[int64_t(index.column()) + int64_t(index.row()) * columns]);
}

// The cell and the counts change together between the begin and end calls, because data() checks
// an index against the counts alone and not against the array itself.
void c_table_model::reset_shape(const c_data* cell, int32_t new_rows, int32_t new_columns) {
    beginResetModel();
    data_cell = cell;
    rows = new_rows;
    columns = new_columns;
    endResetModel();
}

c_native_table::c_native_table(c_widget_table* w, QWidget* parent)
    : QTableView(parent), widget(w), model(new c_table_model) {}

c_native_table::~c_native_table() {
    // setModel does not take ownership and the model has no parent, so it is deleted here, after
    // the view has let go of it.
    setModel(nullptr);
    delete model;
}

c_widget_table::c_widget_table(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_TABLE, 0) {
    construct(new_id, new_parent_id, g);
}

void c_widget_table::set_value(c_data& v) {
    // Checked before the assignment, so a refused value leaves the old one and its grid in place.
    check_table_value(v, 0);
    value.assign(v);
    if (peer) give_data();
}

void c_widget_table::give_data() {
    check_table_value(value, 0);
    // The first dimension gives the columns and the second the rows: a [4, 3] array shows 3 rows
    // of 4 cells.
    const int64_t columns = value.dims->extent(0), rows = value.dims->extent(1);
    constexpr int64_t limit = int64_t(1) << 31;
    // Each extent is tested before the product is formed, so the product stays below 2^62 and
    // cannot overflow. An array of 65536 by 32768 has exactly 2^31 elements and is refused.
    if (rows >= limit || columns >= limit || rows * columns >= limit) raise_error(E_INTERN);
    peer->model->reset_shape(&value, int32_t(rows), int32_t(columns));
    // The constructor does not install the model, so the view has none until data first arrives.
    peer->setModel(peer->model);
}

void c_widget_table::realize() {
    if (realized != 0) return;
    // Set before any other work, so a repeated or nested call returns at once.
    realized = 1;
    peer = new c_native_table(this, parent_qt);
    peer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A table made without VALUE shows an empty grid until SET_VALUE gives it data.
    if (value.is_defined()) give_data();
}

void c_widget_table::unrealize() {
    if (peer) {
        // Detached first, so a repaint before the deferred deletion reads nothing.
        peer->model->reset_shape(nullptr, 0, 0);
        // The native widget can outlive this object, so its back pointer must not stay behind.
        peer->widget = nullptr;
    }
    peer = nullptr;
    widget_destroy(*this);
}

// ---- tab --------------------------------------------------------------------------------------

c_widget_tab::c_widget_tab(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_TAB, 0) {
    construct(new_id, new_parent_id, g);
}

void c_widget_tab::set_location(int32_t where) {
    // The mask keeps the index inside the four positions: 5 becomes 1, South. The result is stored
    // even without a peer, and realize passes it in again.
    location = where & 3;
    static constexpr QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                            QTabWidget::East};
    if (peer) peer->setTabPosition(positions[location]);
}

void c_widget_tab::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_tab(this, parent_qt);
    widget_apply_geometry(peer, geometry);
    peer->setEnabled(sensitive != 0);
    set_location(location);
    // The id and the child list are copied to locals because realizing a child may change the list
    // or destroy this tab.
    const int32_t self = id;
    const std::vector<int32_t> ids = children;
    for (int32_t cid : ids) {
        c_widget* c = find(cid);
        if (!c) continue;
        // Must be set before realize, where a widget hands parent_qt to its new peer as the Qt
        // parent.
        c->parent_qt = peer;
        c->realize();
        // If the tab is gone from the tree, its members can no longer be used, so the loop ends
        // here.
        if (!find(self)) return;
    }
}

void c_widget_tab::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

// ---- WIDGET_TABLE and WIDGET_TAB --------------------------------------------------------------

namespace {

using routine_args::follow;

namespace table_keyword {
// Names from the .def list become slot numbers counted from 0 in list order. The namespace keeps
// them apart from the tab's enum, which uses the same UK_ prefix.
enum e_keyword : int32_t {
#define TL_WIDGET_TABLE_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_table_keywords.def"
#undef TL_WIDGET_TABLE_KEYWORD
};
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace table_keyword

namespace tab_keyword {
enum e_keyword : int32_t {
#define TL_WIDGET_TAB_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_tab_keywords.def"
#undef TL_WIDGET_TAB_KEYWORD
};
constexpr s_common_keyword_slots slots = TL_WIDGET_COMMON_SLOTS(UK_);
}  // namespace tab_keyword

}  // namespace

void sf_widget_table_body(c_arg& arg) {
    using namespace table_keyword;
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    c_data* value = read_value_keyword(arg, UK_value);
    if (value) {
        // The shape is tested ahead of the other keywords, so a wrong shape is reported before an
        // error in one of those.
        if (!value->is_array()) raise_error_arg(E_ARRAY, -(UK_value + 1));
        const uint32_t n = value->dims ? value->dims->n_dims : 1;
        if (n < 2) raise_error_arg(E_DIMFEW, -(UK_value + 1));
        if (n > 2) raise_error_arg(E_DIMMANY, -(UK_value + 1));
    }
    const s_common_keywords common = read_common_keywords(arg, slots);
    const int32_t id = widget_next_id(s);
    auto* w = new c_widget_table(id, parent_id, common.geometry);
    finish_widget_creation(s, w, [&] {
        if (value) {
            // Run here with the keyword's position so that an error names VALUE; the same check
            // inside set_value would name the cell instead.
            check_table_value(*value, -(UK_value + 1));
            w->set_value(*value);
        }
        apply_common_keywords(*w, arg, slots, common);
        apply_event_routines(*w, common);
        w->editable = keyword_set(arg, UK_editable) ? 1 : 0;
        w->event_flags = 0;
    });
    arg.result->set_long(id);
}

void sf_widget_tab_body(c_arg& arg) {
    using namespace tab_keyword;
    c_session& s = session_of(arg);
    install_widget_seams(s);
    start_qt_application(0);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    const s_common_keywords common = read_common_keywords(arg, slots);
    c_data* location = keyword_given(arg, UK_location);
    // Out-of-range numbers go to the nearest end: 5 becomes 3 and -1 becomes 0, where the mask in
    // set_location alone would give 1 and 3.
    const int32_t where = location ? std::clamp(read_int_keyword(arg, UK_location, 0), 0, 3) : 0;
    const int32_t align_v = read_vertical_alignment(arg, UK_align_bottom, UK_align_center, UK_align_top);
    const int32_t id = widget_next_id(s);
    auto* w = new c_widget_tab(id, parent_id, common.geometry);
    finish_widget_creation(s, w, [&] {
        apply_common_keywords(*w, arg, slots, common);
        w->align_h = 0;
        w->align_v = align_v;
        apply_event_routines(*w, common);
        if (location) w->set_location(where);
        w->event_flags = keyword_set(arg, UK_tracking_events) ? EVENT_FLAG_TRACKING : 0;
    });
    arg.result->set_long(id);
}

}  // namespace tl
