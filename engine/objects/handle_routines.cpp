/*
 * Turns the handle calls of the language into operations on the executor's handle tree. Handle
 * numbers are resolved against the machine's table by live_handle, which raises for a number it
 * cannot find; only the information query skips it and looks up whole arrays of numbers itself.
 * Values enter and leave a handle through take_value, by move or by copy.
 */
#include "objects/handle_routines.h"

#include "convert/cell_access.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/handle_tree.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "io/io_routine_support.h"

#include <cstdint>

namespace tl {

// The position of a name in these arrays is the index the routines pass on, so inserting a name
// shifts the later ones: SIBLING is 2 here but 3 in kw_handle_info.
const char* const kw_handle_create[] = {"first_child", "no_copy", "sibling", "value", nullptr};
const char* const kw_handle_info[] = {"first_child", "num_children", "parent", "sibling", "valid_id", nullptr};
const char* const kw_handle_move[] = {"first_child", "sibling", nullptr};
const char* const kw_handle_value[] = {"no_copy", "set", nullptr};

namespace {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

c_handle_table& table_of(c_arg& arg) {
    c_machine* m = arg.machine ? arg.machine : global_machine;
    if (!m || !m->handles) raise_error_text(E_INTERN, "no handle table");
    return *m->handles;
}

// The live record of a handle number argument (a 32-bit integer); E_INVHND otherwise.
s_handle& live_handle(c_handle_table& table, c_data& id, int32_t position) {
    const int32_t number = to_i4_strict(id, position);
    // Number 0 is not looked up and raises like an unknown number.
    s_handle* h = number ? table.find_record(number) : nullptr;
    if (!h) raise_error_number(E_INVHND, number);
    return *h;
}

// Gives the scratch block back on every way out.
struct s_scratch {
    c_byte_buffer buffer;
    ~s_scratch() { buffer.release(); }
};

// Copies or moves the source into the target; an undefined source leaves the target undefined.
void take_value(c_data& target, c_data& source, bool move) {
    if (!source.is_defined()) {
        target.undef();
    } else if (move) {
        target.move(source);
    } else {
        target.assign(source);
    }
}

}  // namespace

void sf_handle_create(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HANDLE_CREATE");
    c_handle_table& table = table_of(arg);
    const bool first_child = flag(arg, 0);
    const bool sibling = flag(arg, 2);
    int64_t relative = 0;
    int32_t mode = HANDLE_TOP;
    if (arg.n_args > 0) {
        relative = live_handle(table, follow(arg.args[0]), 1).number;
        // SIBLING wins when both keywords are set; with neither, the new handle becomes the last
        // child.
        mode = sibling ? HANDLE_BEFORE : (first_child ? HANDLE_FIRST_CHILD : HANDLE_LAST_CHILD);
    } else if (first_child || sibling) {
        // Without a handle to relate to, a placement keyword has no meaning, so this raises for
        // number 0.
        raise_error_number(E_INVHND, 0);
    }
    s_handle* made = handle_create(table, relative, mode);
    // An undefined VALUE is skipped, leaving the new handle's value as it was created. NO_COPY
    // moves the value out of the caller's variable.
    if (c_data* value = keyword(arg, 3); value && value->is_defined()) take_value(made->value, *value, flag(arg, 1));
    arg.result->set_long(int32_t(made->number));
}

void sp_handle_free(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_HANDLE_FREE");
    c_handle_table& table = table_of(arg);
    s_handle& h = live_handle(table, follow(arg.args[0]), 1);
    // The parent's child list must stop naming the record before it is freed. The sibling links
    // are cleared only after handle_unlink has had the record with them intact.
    if (h.parent) {
        handle_unlink(h.parent, &h);
        h.parent = h.prev_sibling = h.next_sibling = nullptr;
    }
    handle_free(table, &h);
}

void sf_handle_info(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_HANDLE_INFO");
    c_handle_table& table = table_of(arg);
    c_data& ids = follow(arg.args[0]);
    check_numeric(ids, 1);
    const int32_t which = routine_args::exclusive_keyword(arg, {0, 1, 2, 3, 4});
    s_scratch scratch;
    // The converted numbers may lie in scratch, which therefore has to outlive both loops below.
    const auto* numbers = static_cast<const int64_t*>(data_as_type(ids, LONG64, scratch.buffer, 0));
    const int64_t n = ids.n_elements();
    c_data answer;
    answer.set_storage_kind(STORAGE_TEMP);
    struct s_answer_guard {
        c_data& cell;
        ~s_answer_guard() { cell.undef(); }
    } guard{answer};
    if (ids.is_array() && ids.dims) answer.make_array(LONG, *ids.dims, false);
    else answer.set_long(0);
    auto* out = static_cast<int32_t*>(answer.address());
    // No keyword at all means the same as VALID_ID, index 4.
    if (which < 0 || which == 4) {
        for (int64_t i = 0; i < n; ++i) out[i] = handle_table_find(table, numbers[i]) ? 1 : 0;
    } else {
        // The order follows indices 0 to 3 of kw_handle_info: NUM_CHILDREN, index 1, picks
        // HANDLE_INFO_CHILD_COUNT.
        static constexpr int32_t modes[] = {HANDLE_INFO_FIRST_CHILD, HANDLE_INFO_CHILD_COUNT, HANDLE_INFO_PARENT,
                                            HANDLE_INFO_NEXT_SIBLING};
        for (int64_t i = 0; i < n; ++i) {
            int64_t v = 0;
            handle_info(table, 1, numbers + i, &v, modes[which]);
            out[i] = int32_t(v);
        }
    }
    arg.result->move(answer);
}

void sp_handle_move(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_HANDLE_MOVE");
    c_handle_table& table = table_of(arg);
    const int32_t which = routine_args::exclusive_keyword_pair(arg, 0, 1);
    const int64_t target = live_handle(table, follow(arg.args[0]), 1).number;
    const int64_t moved = live_handle(table, follow(arg.args[1]), 2).number;
    // Here the choice counts from 1, with 1 for FIRST_CHILD and 2 for SIBLING; otherwise the
    // handle goes behind the target's last child.
    const int32_t mode = which == 1 ? HANDLE_FIRST_CHILD : (which == 2 ? HANDLE_BEFORE : HANDLE_LAST_CHILD);
    handle_move(table, moved, target, mode);
}

void sp_handle_value(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_HANDLE_VALUE");
    c_handle_table& table = table_of(arg);
    s_handle& h = live_handle(table, follow(arg.args[0]), 1);
    c_data& variable = follow(arg.args[1]);
    const bool no_copy = flag(arg, 0);
    if (flag(arg, 1)) {
        // A temporary is moved even without NO_COPY, which saves copying a value that is about to
        // vanish.
        take_value(h.value, variable, no_copy || variable.is_temp());
        return;
    }
    // An argument that is not a variable cannot receive the value, so the call then does nothing.
    // With NO_COPY the handle gives its value up.
    if (arg_is_variable(&variable)) take_value(variable, h.value, no_copy);
}

}  // namespace tl
