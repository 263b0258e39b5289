/*
 * Registers widget trees under a name, runs the event loop that serves them, and answers how often
 * a name is registered. XMANAGER adds a name and id pair to one process-wide registry, marks the
 * tree as managed, sets its handler and, unless told not to block, dispatches events until the
 * loop ends. XREGISTERED only reads that registry, while widget destruction removes entries by id.
 */
#include "widgets/xmanager.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget.h"
#include "widgets/widget_dispatch.h"
#include "widgets/widget_event_queue.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace {

using routine_args::follow;

// The values follow the order of the entries in the .def list and serve as indexes of the
// keywords, so that order matters.
enum e_xmanager_keyword : int32_t {
#define TL_XMANAGER_KEYWORD(name) XK_##name,
#include "widgets/routines/xmanager_keywords.def"
#undef TL_XMANAGER_KEYWORD
};

enum e_xregistered_keyword : int32_t {
#define TL_XREGISTERED_KEYWORD(name) RK_##name,
#include "widgets/routines/xregistered_keywords.def"
#undef TL_XREGISTERED_KEYWORD
};

struct s_registration {
    std::string name;
    int32_t id;
};

std::vector<s_registration> registry;

// True when at least one keyword cell is present; the keyword array itself may be null.
bool any_keyword(const c_arg& arg) {
    for (int32_t k = 0; k < arg.n_keywords; ++k)
        if (arg.keywords && arg.keywords[k]) return true;
    return false;
}

std::string text_of(c_data& cell, int32_t position) {
    c_string<32>* t = string_arg_strict(cell, position);
    return std::string(t->text(), t->length());
}

}  // namespace

void xmanager_unregister(int32_t id) {
    registry.erase(std::remove_if(registry.begin(), registry.end(), [id](const s_registration& r) { return r.id == id; }),
                   registry.end());
}

void xmanager_clear() { registry.clear(); }

void sp_xmanager_body(c_arg& arg) {
    c_session& s = session_of(arg);
    const bool keywords = any_keyword(arg);
    // Fewer than two arguments is a quiet no-op, except with JUST_REG, which needs both the name
    // and the id.
    if (arg.n_args < 2) {
        if (keywords && keyword_set(arg, XK_just_reg)) raise_error(E_ARGFEW);
        return;
    }
    const std::string name = text_of(follow(arg.args[0]), 1);
    const int32_t id = to_i4_strict(follow(arg.args[1]), 2);
    c_widget* w = widget_by_id(s, id);
    if (!w) raise_error_arg(E_INVWID, 2);
    std::string handler = name + "_event";
    // Keywords report their position as a negative number: index 0 gives -1 and index 2 gives -3,
    // so they cannot be mistaken for arguments 1 and 2.
    if (c_data* v = keyword_given(arg, XK_event_handler)) handler = text_of(*v, -(XK_event_handler + 1));
    // Only the same name with the same id counts as known. One name may stand for several widgets,
    // each with its own entry.
    const bool known = std::any_of(registry.begin(), registry.end(),
                                   [&](const s_registration& r) { return r.id == id && r.name == name; });
    if (!known) registry.push_back({name, id});
    // These defaults stand only in a call without keywords; otherwise both values are read from
    // the keywords.
    int32_t catch_errors = 1, no_block = 0;
    if (keywords) {
        catch_errors = keyword_set(arg, XK_catch) ? 1 : 0;
        no_block = keyword_set(arg, XK_no_block) ? 1 : 0;
        // Leaves before the cleanup routine, the managed mark and the handler are set, so the call
        // changes nothing but the registry.
        if (keyword_set(arg, XK_just_reg)) return;
        if (c_data* v = keyword_given(arg, XK_cleanup)) {
            const std::string cleanup = text_of(*v, -(XK_cleanup + 1));
            widget_set_routine(*w, ROUTINE_KILL_NOTIFY, cleanup.data(), cleanup.size());
        }
    }
    w->managed = 1;
    widget_set_mask_tree(*w, MASK_MANAGED);
    widget_set_routine(*w, ROUTINE_EVENT_PRO, handler.data(), handler.size());
    // Without blocking, the entry stays until the widget's destruction unregisters it.
    if (no_block) return;
    s_widget_event record;
    int32_t result = 1;
    do {
        result = dispatch_widget_events(routine_args::machine_of(arg), &record, 0, MASK_MANAGED, catch_errors);
    } while (record.widget_id != 0 && (result != 0 || catch_errors != 0));
    // The entry may already be gone, as destroying the widget unregisters it; the search then
    // finds nothing. w is not touched here, since an event may have deleted it.
    for (auto it = registry.begin(); it != registry.end(); ++it)
        if (it->id == id && it->name == name) {
            registry.erase(it);
            break;
        }
    record.clear();
}

void sf_xregistered_body(c_arg& arg) {
    c_session& s = session_of(arg);
    const std::string name = text_of(follow(arg.args[0]), 1);
    int32_t count = 0, first = 0;
    for (const s_registration& r : registry)
        if (r.name == name) {
            // Entries are appended and removed in order, so this is the oldest remaining
            // registration of the name. With ids 4 and 9 under one name, the count is 2 and first
            // is 4.
            if (count == 0) first = r.id;
            ++count;
        }
    if (any_keyword(arg) && !keyword_set(arg, RK_noshow) && count > 0)
        if (c_widget* w = widget_by_id(s, first)) widget_raise(*w);
    arg.result->set_long(count);
}

}  // namespace tl
