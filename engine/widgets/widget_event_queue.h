// The one process-wide widget event queue. Qt handlers of the peers only append records here;
// language handlers run only when the dispatcher takes them off again.
#pragma once

#include "core/data_cell.h"

#include <cstdint>
#include <string>

namespace tl {

class c_widget;

// The type names share the error codes' form, so they live in a namespace of their own.
namespace event_type {
enum e_widget_event_type : int32_t {
#define TL_WIDGET_EVENT_TYPE(code, name, structure, fill) name = code,
#include "widgets/widget_event_types.def"
#undef TL_WIDGET_EVENT_TYPE
};
}  // namespace event_type

struct s_widget_event {
    int32_t type = 0;
    int32_t widget_id = 0;
    int32_t top_id = 0;
    int32_t values[5] = {};
    c_data structure;  // a ready event structure (E_SEND only)
    std::string text;

    s_widget_event() = default;
    ~s_widget_event() { structure.undef(); }
    s_widget_event(const s_widget_event&) = delete;
    s_widget_event& operator=(const s_widget_event&) = delete;
    // Type and ids 0, text empty, structure undefined.
    void clear();
};

// A new zeroed record at the back, valid while handlers append more.
s_widget_event& widget_event_push();
bool widget_event_queue_empty();
int64_t widget_event_queue_size();
// Moves the front record into record and removes it; false when the queue is empty.
bool widget_event_pop(s_widget_event& record);
// Every record, at process exit and in tests.
void widget_event_queue_destroy();

// The record's event structure into result (E_SEND moves the record's own). Types without a
// structure leave result undefined. Ends a HOURGLASS cursor first.
void make_widget_event_struct(s_widget_event& record, c_data& result);
// A scalar structure whose first three tags are LONG scalars ID, TOP and HANDLER.
bool is_event_struct(const c_data& value);
// The ID, TOP or HANDLER tag (0, 1, 2) of an event structure.
int32_t& event_struct_long(c_data& value, uint32_t tag);

// SEND_EVENT: a copy of the structure queued as E_SEND, its ID and TOP filled from w when 0.
void widget_send_event(c_widget& w, const c_data& value);
// CLEAR_EVENTS: every queued record of w and its descendants removed, the rest kept in order.
void widget_clear_events(c_widget& w);

// WIDGET_CONTROL, HOURGLASS: the busy cursor until the next event structure is made.
void widget_hourglass_on();

}  // namespace tl
