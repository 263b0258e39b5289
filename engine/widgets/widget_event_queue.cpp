/*
 * Keeps widget events as compact records, first in first out, and builds the language structure
 * only once a record has been popped. A record's type indexes event_types, whose row names the
 * structure and the way values and text spread over the tags after ID, TOP and HANDLER. Events
 * sent by a program bypass that mapping: their record carries a finished structure, which is moved
 * out whole. Records also hold the widget id outside the structure, so that those of a widget tree
 * can be dropped without building anything.
 */
#include "widgets/widget_event_queue.h"

#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/object_instructions.h"
#include "session/current_session.h"
#include "widgets/widget.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace tl {

namespace {

// How a record's values and text fill the tags from 3 on. FILL_NONE and FILL_HEAD add nothing to
// the three head tags; FILL_SENT skips the filling altogether.
enum e_event_fill : int32_t {
    FILL_NONE,
    FILL_HEAD,
    FILL_ONE_LONG,
    FILL_TWO_LONGS,
    FILL_ONE_INT,
    FILL_INDEX_TEXT,
    FILL_DRAW,
    FILL_TEXT_CH,
    FILL_TEXT_STR,
    FILL_TEXT_DEL,
    FILL_SENT,
};

// An empty structure name marks a type that yields no structure.
struct s_event_type {
    int32_t code;
    const char* structure;
    e_event_fill fill;
};

// Looked up by position with the record's type, so the rows of the list must stand in the order of
// their codes, counting from 0.
constexpr s_event_type event_types[] = {
#define TL_WIDGET_EVENT_TYPE(code, name, structure, fill) {code, structure, fill},
#include "widgets/widget_event_types.def"
#undef TL_WIDGET_EVENT_TYPE
};
constexpr int32_t event_type_count = int32_t(sizeof event_types / sizeof event_types[0]);

// Records are held by pointer so one handed out stays put whatever else is added or removed.
std::deque<std::unique_ptr<s_widget_event>> queue;
// True while the busy cursor set here is on. Qt stacks override cursors, so the flag pairs one set
// with one restore.
bool hourglass = false;

// Stores a number into tag k as the tag's own integer type.
void put_tag(c_data& s, uint32_t k, int64_t number) {
    // The store is as wide as the declared tag: writing 32 bits into an INT tag would spill over
    // its neighbour. Tags of other types end in E_INTERN.
    const s_tag_view view = s.desc()->tag_view(k);
    uint8_t* at = static_cast<uint8_t*>(s.address()) + view.offset;
    switch (view.type) {
        case BYTE: *at = uint8_t(number); break;
        case INT: *reinterpret_cast<int16_t*>(at) = int16_t(number); break;
        case LONG: *reinterpret_cast<int32_t*>(at) = int32_t(number); break;
        default: raise_error(E_INTERN);
    }
}

// Text tags go through store_tag with a temporary cell, which is undefined by hand afterwards.
void put_text(c_data& s, uint32_t k, const std::string& text) {
    c_data cell;
    cell.set_string(text.data(), uint32_t(text.size()));
    store_tag(s, k, cell);
    cell.undef();
}

}  // namespace

// The numbers in values stay as they were, so a reused record needs them written anew before a
// fill reads them.
void s_widget_event::clear() {
    type = 0;
    widget_id = 0;
    top_id = 0;
    text.clear();
    structure.undef();
}

// The reference ends with the record: popping it, clearing its widget's events or destroying the
// queue frees it.
s_widget_event& widget_event_push() {
    queue.push_back(std::make_unique<s_widget_event>());
    return *queue.back();
}

bool widget_event_queue_empty() { return queue.empty(); }
int64_t widget_event_queue_size() { return int64_t(queue.size()); }

// An empty queue leaves record untouched. Otherwise its old structure is undefined before the new
// one moves in, and its old text is swapped into the popped record and freed with it, so one
// record can serve many pops.
bool widget_event_pop(s_widget_event& record) {
    if (queue.empty()) return false;
    std::unique_ptr<s_widget_event> front = std::move(queue.front());
    queue.pop_front();
    record.type = front->type;
    record.widget_id = front->widget_id;
    record.top_id = front->top_id;
    std::copy(std::begin(front->values), std::end(front->values), std::begin(record.values));
    record.structure.undef();
    record.structure.move(front->structure);
    record.text.swap(front->text);
    return true;
}

void widget_event_queue_destroy() { queue.clear(); }

// Does nothing without a Qt application, or when the cursor is already on: a second push would
// need a second restore.
void widget_hourglass_on() {
    if (hourglass || !QGuiApplication::instance()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    hourglass = true;
}

// A type out of range or without a structure returns before result is touched, so a caller must
// test whether result is defined.
void make_widget_event_struct(s_widget_event& r, c_data& result) {
    if (hourglass) {
        hourglass = false;
        if (QGuiApplication::instance() && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }
    if (r.type < 0 || r.type >= event_type_count) return;
    const s_event_type& t = event_types[r.type];
    // Moved, not copied, so a sent record can deliver its structure only once.
    if (t.fill == FILL_SENT) {
        result.undef();
        result.move(r.structure);
        return;
    }
    if (!*t.structure) return;
    c_struct_desc* desc = object_ops::find_structure(global_symbols->intern_cstr(t.structure, true));
    if (!desc) raise_error(E_INTERN);
    result.undef();
    result.set_struct(desc);
    // E_NONE yields its structure without the tag fills below.
    if (r.type == event_type::E_NONE) return;
    put_tag(result, 0, r.widget_id);
    put_tag(result, 1, r.top_id);
    put_tag(result, 2, 0);
    const int32_t* v = r.values;
    switch (t.fill) {
        case FILL_ONE_LONG: put_tag(result, 3, v[0]); break;
        case FILL_TWO_LONGS:
            put_tag(result, 3, v[0]);
            put_tag(result, 4, v[1]);
            break;
        case FILL_ONE_INT: put_tag(result, 3, int16_t(v[0])); break;
        case FILL_INDEX_TEXT:
            put_tag(result, 3, v[0]);
            put_text(result, 4, r.text);
            break;
        // v[1] decides which of tags 6 and 7 gets the button value. Values {0, 1, 10, 20, 4} give
        // tags 3 to 7 as 0, 10, 20, 4, 0; with v[1] 0 they end in 0, 4.
        case FILL_DRAW:
            put_tag(result, 3, int16_t(v[0]));
            put_tag(result, 4, v[2]);
            put_tag(result, 5, v[3]);
            put_tag(result, 6, v[1] != 0 ? uint8_t(v[4]) : 0);
            put_tag(result, 7, v[1] == 0 ? uint8_t(v[4]) : 0);
            break;
        // The three text fills tell themselves apart by tag 3: 0, 1 or 2. For FILL_TEXT_DEL,
        // values {5, 2} give tags 3 to 5 as 2, 5, 2.
        case FILL_TEXT_CH:
            put_tag(result, 3, 0);
            put_tag(result, 4, v[0]);
            put_tag(result, 5, uint8_t(v[1]));
            break;
        case FILL_TEXT_STR:
            put_tag(result, 3, 1);
            put_tag(result, 4, v[0]);
            put_text(result, 5, r.text);
            break;
        case FILL_TEXT_DEL:
            put_tag(result, 3, 2);
            put_tag(result, 4, v[0]);
            put_tag(result, 5, v[1]);
            break;
        default: break;
    }
}

// Further tags may follow the three. The LONG scalar test is what lets event_struct_long treat the
// bytes as int32_t, and names are compared in interned form.
bool is_event_struct(const c_data& value) {
    if (!value.is_scalar() || value.type() != STRUCT || !value.desc()) return false;
    const c_struct_desc* d = value.desc();
    if (d->n_tags < 3) return false;
    static const char* const head[] = {"ID", "TOP", "HANDLER"};
    for (uint32_t k = 0; k < 3; ++k) {
        const s_tag_view view = d->tag_view(k);
        if (view.type != LONG || view.is_array) return false;
        if (d->tag_name(k) != global_symbols->intern_cstr(head[k], true)) return false;
    }
    return true;
}

// Checks nothing, so the value must have passed is_event_struct. The reference points into the
// structure's own storage and lasts no longer than that.
int32_t& event_struct_long(c_data& value, uint32_t tag) {
    const s_tag_view view = value.desc()->tag_view(tag);
    return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(value.address()) + view.offset);
}

void widget_send_event(c_widget& w, const c_data& value) {
    if (!is_event_struct(value)) return;
    auto record = std::make_unique<s_widget_event>();
    record->structure.assign(value);
    // Both references point into the queued copy, so the caller's structure stays unchanged. Sent
    // through widget 12 with top 3, an event with ID 0 and TOP 7 is queued with ID 12 and TOP 7.
    int32_t& id = event_struct_long(record->structure, 0);
    int32_t& top = event_struct_long(record->structure, 1);
    if (id == 0) id = w.id;
    if (top == 0) top = w.top_id;
    record->type = event_type::E_SEND;
    record->widget_id = id;
    record->top_id = top;
    queue.push_back(std::move(record));
}

// Must run while the tree is still intact, since descendants are found through the children lists.
// A sent event is matched by the ID in its structure, not by the widget it was sent through.
void widget_clear_events(c_widget& w) {
    std::vector<int32_t> ids;
    std::vector<int32_t> pending{w.id};
    while (!pending.empty()) {
        const int32_t id = pending.back();
        pending.pop_back();
        ids.push_back(id);
        if (c_widget* x = widget_by_id(*global_session, id))
            for (int32_t c : x->children) pending.push_back(c);
    }
    // binary_search below needs sorted ids.
    std::sort(ids.begin(), ids.end());
    std::deque<std::unique_ptr<s_widget_event>> kept;
    for (auto& r : queue)
        if (!std::binary_search(ids.begin(), ids.end(), r->widget_id)) kept.push_back(std::move(r));
    queue.swap(kept);
}

}  // namespace tl
