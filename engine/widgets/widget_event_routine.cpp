// WIDGET_EVENT.
#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget.h"
#include "widgets/widget_dispatch.h"
#include "widgets/widget_event_queue.h"

#include <vector>

namespace tl {

namespace {

using routine_args::follow;

enum e_widget_event_keyword : int32_t {
#define TL_WIDGET_EVENT_KEYWORD(name) EK_##name,
#include "widgets/routines/widget_event_keywords.def"
#undef TL_WIDGET_EVENT_KEYWORD
};

// Accepts a scalar or an array, converting each element strictly, so a value that cannot be a LONG
// is reported against argument 1.
std::vector<int32_t> ids_of(c_data& v) {
    std::vector<int32_t> ids;
    if (v.is_scalar()) {
        ids.push_back(to_i4_strict(v, 1));
        return ids;
    }
    const int64_t n = v.n_elements();
    c_data element;
    for (int64_t i = 0; i < n; ++i) {
        get_element(v, i, element);
        ids.push_back(to_i4_strict(element, 1));
    }
    element.undef();
    return ids;
}

}  // namespace

// Given ids, marks their whole trees with MASK_WAITED and dispatches with that mask; without ids
// it waits under MASK_ANY. The marks are taken off once the event structure is made.
void sf_widget_event_body(c_arg& arg) {
    c_session& s = session_of(arg);
    std::vector<int32_t> ids;
    int32_t mask = MASK_ANY, bad = 0;
    if (arg.n_args > 0) {
        c_data& v = follow(arg.args[0]);
        if (!v.is_defined()) raise_error_arg(E_UNDEF, 1);
        if (v.type() == STRING || v.type() == STRUCT || v.type() == POINTER || v.type() == OBJREF)
            raise_error_arg(E_NUM, 1);
        ids = ids_of(v);
        // Only the first unknown id is kept: for 5, 99, 98 with just 5 alive, bad is 99.
        for (int32_t id : ids) {
            if (c_widget* w = widget_by_id(s, id))
                widget_set_mask_tree(*w, MASK_WAITED);
            else if (bad == 0)
                bad = id;
        }
        mask = MASK_WAITED;
    }
    const int32_t no_wait = keyword_set(arg, EK_nowait) ? 1 : 0;
    c_data* bad_id = keyword_present(arg, EK_bad_id);
    // A variable for BAD_ID receives that id, or 0, in place of the error.
    if (arg_is_variable(bad_id))
        keyword_value(arg, EK_bad_id)->set_long(bad);
    else if (bad != 0)
        raise_error_arg(E_INVWID, 1);
    s_widget_event record;
    dispatch_widget_events(routine_args::machine_of(arg), &record, no_wait, mask, 1);
    make_widget_event_struct(record, *arg.result);
    // The event's type had no structure, so the answer is made again from a cleared record of type
    // 0.
    if (!arg.result->is_defined()) {
        record.clear();
        make_widget_event_struct(record, *arg.result);
    }
    // Looked up afresh, because handlers run during the dispatch may have destroyed some of these
    // widgets.
    for (int32_t id : ids)
        if (c_widget* w = widget_by_id(s, id)) widget_clear_mask_tree(*w, MASK_WAITED);
}

}  // namespace tl
