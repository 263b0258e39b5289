/*
 * Carries out a handful of language operations directly on value cells: system variable lookup,
 * raising stored errors, CATCH, and the ISA, KEYWORD_SET, N_ELEMENTS and REFORM functions. The
 * functions first follow reference operands to their targets, then write the answer into the
 * result cell. What needs the session or a full routine call goes through the replaceable table
 * control_hooks, so its entries must be in place before pointers or objects are handled. Failures
 * leave through the raise functions.
 */
#include "exec/control_instructions.h"

#include "convert/cell_access.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/machine.h"
#include "ops/driver_helpers.h"
#include "session/system_variables.h"

#include <cstring>
#include <ctime>

namespace tl {

namespace {

c_data* session_system_variable(c_session* session, const char* name) {
    // Without a session the answer is null, which system_variable reports as E_NOSYS.
    return session ? system_variables(*session).find(name) : nullptr;
}

// Only the lookup is filled in. While the routine entries are null, isa raises E_NOTIMP for
// pointers and objects, and n_elements for a defined scalar object.
constexpr s_control_hooks default_control_hooks = {
    session_system_variable,
    nullptr,
    nullptr,
    nullptr,
};

// A reference's target (a temporary reference is consumed); null for a reference to nothing.
c_data* followed(c_data* cell) { return cell->is_ref() ? follow_reference(cell) : cell; }

// An operand left out is recognised by the address of the shared constant, not by its value: a
// variable that happens to be undefined still counts as given.
bool is_absent(c_machine& m, const c_data* cell) {
    return cell == &m.constant(CONST_NULL) || cell == &m.constant(CONST_UNDEF);
}

// The routine's answer through a frame on this stack; the shared frame stays untouched.
void call_with_one_argument(c_machine& m, void (*routine)(c_arg&), c_data* x, c_data* result) {
    c_data* args[1] = {x};
    c_arg frame;
    frame.init();
    frame.n_args = 1;
    frame.args = args;
    frame.result = result;
    frame.heap = m.heap;
    frame.session = m.session;
    frame.machine = &m;
    // A class's method the routine calls may move its caller's cells, the frame's among them.
    const c_held_cells held(args[0], frame.result);
    routine(frame);
}

}  // namespace

s_control_hooks control_hooks = default_control_hooks;

void restore_control_hooks() { control_hooks = default_control_hooks; }

namespace control_ops {

// Rearranges asctime's fixed columns over a template of 23 characters plus the terminator, which
// fills out exactly. "Thu Jul 14 09:05:00 2022" becomes "14-Jul-2022 09:05:00.00"; the hundredths
// stay 00.
void stime_text(const std::tm& local, char (&out)[24]) {
    const char* c_text = std::asctime(&local);  // "Www Mmm dd hh:mm:ss yyyy\n"
    std::memcpy(out, "dd-mmm-yyyy hh:mm:ss.00", sizeof out);
    std::memcpy(out + 0, c_text + 8, 2);
    std::memcpy(out + 3, c_text + 4, 3);
    std::memcpy(out + 7, c_text + 20, 4);
    std::memcpy(out + 12, c_text + 11, 8);
}

c_data& system_variable(c_machine& m, const char* name) {
    c_data* cell = control_hooks.find_system_variable(m.session, name);
    if (!cell) raise_error_text(E_NOSYS, name ? name : "");
    // The clock is read on each lookup, so a value stored in this cell earlier is replaced here.
    if (std::strcmp(name, "!STIME") == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local)) {
            char text[24];
            stime_text(local, text);
            // Its protection bits outlive the new value.
            const uint32_t protection = cell->flags & c_data::MISC_MASK;
            cell->set_string(text, uint32_t(sizeof text - 1));
            cell->flags = (cell->flags & ~c_data::MISC_MASK) | protection;
        }
    }
    return *cell;
}

void raise_prepared(const code_unit& u) {
    const char* text = u.name();
    if (text) raise_error_text(u.i32(0), text);
    raise_error(u.i32(0));
}

// Either cancels the frame's handler or sets one, never both. A cancel operand that is given but
// not set changes nothing: the call returns without reaching mark_catch.
void catch_statement(c_machine& m, c_data* error_variable, c_data* cancel) {
    const bool has_variable = !is_absent(m, error_variable);
    const bool has_cancel = !is_absent(m, cancel);
    if (has_variable && has_cancel) raise_error_text(E_ARGMANY, "CATCH");
    if (has_cancel) {
        c_data* value = followed(cancel);
        if (value && value->is_set()) {
            m.frame->flags &= ~uint32_t(FRAME_CATCH);
            m.frame->catch_position = 0;
        }
        cancel->undef_temp();
        return;
    }
    if (has_variable) {
        // Literals and read-only variables given as the error variable keep their values.
        c_data* variable = followed(error_variable);
        if (variable && !(variable->flags & c_data::FIXED_MASK) && variable->storage_kind() != STORAGE_CONST &&
            variable->storage_kind() != STORAGE_LITERAL)
            variable->set_long(0);
    }
    m.mark_catch();
}

void isa(c_machine& m, c_data* x_in, c_data* result_in) {
    c_data* x = followed(x_in);
    c_data* result = followed(result_in);
    if (!result) raise_error_arg(E_UNDEF, 2);
    if (x && type_has(x->type(), TYPE_HANDLE)) {
        if (!control_hooks.isa_routine) raise_error_text(E_NOTIMP, "ISA of a pointer or object");
        call_with_one_argument(m, control_hooks.isa_routine, x, result);
    } else {
        // Settled before the release below, since x and result may be the same cell.
        const bool defined = x && x->type() != UNDEFINED;
        result->release();
        result->set_byte(defined ? 1 : 0);
    }
    // A temporary operand is finished with here, but not when it is the cell that now holds the
    // answer.
    if (x) x->undef_temp_unless(result);
}

void keyword_set(c_data* x_in, c_data* result_in) {
    c_data* x = followed(x_in);
    c_data* result = followed(result_in);
    if (!result) raise_error_arg(E_UNDEF, 2);
    // A reference to nothing counts as not set, so the answer is 0 and no error.
    const bool set = x && x->is_set();
    result->set_int(set ? 1 : 0);
    if (x) x->undef_temp_unless(result);
}

void n_elements(c_machine& m, c_data* x_in, c_data* result_in) {
    c_data* x = followed(x_in);
    c_data* result = followed(result_in);
    if (!result) raise_error_arg(E_UNDEF, 2);
    // Arrays of object references are counted here like other arrays; only a single object, or a
    // value that is not defined, goes on to the branches below.
    if (x && x->is_defined() && !(x->is_scalar() && x->type() == OBJREF)) {
        result->set_count(x->n_elements());
    } else if (control_hooks.n_elements_routine) {
        // Stands in for a reference to nothing, so that the routine receives a real cell.
        c_data nothing;
        // The class's size method may move its caller's cells, these among them.
        const c_held_cells held(x, result);
        call_with_one_argument(m, control_hooks.n_elements_routine, x ? x : &nothing, result);
    } else if (!x || !x->is_defined()) {
        // What the routine answers for undefined values and !NULL.
        result->set_count(0);
    } else {
        raise_error_text(E_NOTIMP, "N_ELEMENTS of an object");
    }
    if (x) x->undef_temp_unless(result);
}

// The operand checks come before the transfer, so a rejected call leaves result as it was. When x
// is already the result cell, it is reshaped in place.
void reform(c_data* x, c_data* result_in) {
    if (x->flags & (c_data::REF | c_data::ASSOC)) {
        x = followed(x);
        if (!x) raise_error_arg(E_UNDEF, 1);
        if (x->is_assoc()) raise_error_arg(E_NOASSOC, 1);
    }
    c_data* result = followed(result_in);
    if (!result) raise_error_arg(E_UNDEF, 2);
    if (!x->is_defined()) raise_error_arg(E_UNDEF, 1);
    if (x != result) {
        // A temporary gives up its data instead of having it copied; a variable must keep its own.
        if (x->is_temp())
            result->move(*x);
        else
            result->assign(*x);
    }
    // A scalar has no dimensions to work on, so it is made an array first.
    if (result->is_scalar()) set_array_from_scalar(*result, *result);
    if (result->is_array() && result->dims) result->dims->drop_unit_dims();
}

}  // namespace control_ops

}  // namespace tl
