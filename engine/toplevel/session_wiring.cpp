#include "toplevel/session_wiring.h"

#include "session/run_services.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/conversion_pool.h"
#include "convert/index_fill.h"
#include "core/cell_hooks.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/call_api.h"
#include "exec/compile_driver.h"
#include "exec/control_instructions.h"
#include "exec/execute_text.h"
#include "exec/machine.h"
#include "exec/machine_run.h"
#include "exec/variable_description.h"
#include "host/host_spawn.h"
#include "io/format_parser.h"
#include "io/io_routine_support.h"
#include "io/socket_port.h"
#include "objects/container_subscripts.h"
#include "objects/heap_services.h"
#include "objects/overload_hooks.h"
#include "ops/op_context.h"
#include "session/error_state.h"
#include "session/session.h"
#include "subscript/subscript_hooks.h"
#include "system/value_query_routines.h"
#include "toplevel/command_loop.h"
#include "toplevel/input_sources.h"
#include "toplevel/session_lifecycle.h"

namespace tl {

namespace {

// The executor's operator work area: its pool runs the array operators.
s_op_context* session_ops = nullptr;

s_op_context* executor_ops(c_machine* machine) {
    return session_ops && machine && session_ops->machine == machine ? session_ops : nullptr;
}

// ---- !ERROR_STATE ----

void* error_state_tag(c_session* s, const char* tag) {
    c_data* state = s ? s->sysvars.error_state : nullptr;
    if (!state || !state->is_scalar() || state->type() != STRUCT || !state->desc()) return nullptr;
    const int32_t t = state->desc()->tag_index_text(tag);
    if (t < 0) return nullptr;
    return static_cast<uint8_t*>(state->address()) + state->desc()->tag_view(uint32_t(t)).offset;
}

void hook_set_error_state(c_session* s, const c_error& error, const char* arg_name) {
    if (s && s->sysvars.error_state) set_error_state(&s->sysvars, s->message_blocks, error, arg_name);
}

const char* hook_error_state_message(c_session* s) {
    auto* text = static_cast<c_string<32>*>(error_state_tag(s, "MSG"));
    return text ? text->text() : nullptr;
}

int32_t* hook_error_state_code(c_session* s) { return static_cast<int32_t*>(error_state_tag(s, "CODE")); }

void hook_set_last_error(c_session* s, const char* text, size_t length) {
    if (s) s->last_error.assign(text, uint32_t(length));
}

void hook_reap_finished_timers(c_session* s) {
    if (s && module_hooks.reap_finished_timers) module_hooks.reap_finished_timers(*s);
    host_reap_children();  // SPAWN's children that were not waited for
}

// ---- the interactive input and the compiler driver ----

const char* prompt_from_sysvar() {
    c_data* prompt = global_session ? global_session->sysvars.find("!PROMPT") : nullptr;
    if (prompt && prompt->is_scalar() && prompt->type() == STRING && prompt->string_object())
        return prompt->string_object()->text();
    return "TL> ";
}

// Find or add; an existing file keeps its mark.
uint32_t session_source_file_index(const char* full_path) {
    c_session* s = global_session;
    if (!s) return 0;
    const char* name = s->file_names.intern_cstr(full_path);
    const uint32_t number = s->source_files.add_next(name);
    if (s->source_files.added) s->source_marks.push_back(s->new_file_mark);
    return number;
}

bool quiet_from_sysvar() {
    c_data* quiet = global_session ? global_session->sysvars.find("!QUIET") : nullptr;
    if (!quiet || !quiet->is_defined()) return false;
    try {
        return to_i8(*quiet) != 0;
    } catch (const c_error&) {
        return false;
    }
}

}  // namespace

void install_engine_services() {
    install_cell_access_hooks();
    install_struct_desc_hooks();
    install_overload_hooks();
    install_format_parser();
    module_hooks.stop_sockets = [](c_session& s) { socket_library(s.socket_state, 1); };
}

void install_session_services(c_session& session) {
    c_machine& machine = *session.executor;
    if (!session_ops) session_ops = new s_op_context;
    session_ops->machine = &machine;
    session_ops->pool = machine.pool;
    op_hooks.context_of = executor_ops;
    install_conversion_pool(machine.pool);
    set_index_fill_pool(machine.pool);

    run_hooks.set_error_state = hook_set_error_state;
    run_hooks.error_state_message = hook_error_state_message;
    run_hooks.error_state_code = hook_error_state_code;
    run_hooks.set_last_error = hook_set_last_error;
    // The ERROR keyword of OPENR, OPENW, OPENU and SOCKET copies what it caught.
    set_io_error_state_setter([](const c_error& e) { hook_set_error_state(global_session, e, nullptr); });
    install_run_services(session);  // names of source files, variables, system variables, commons
    install_printed_value_names();  // the name an object's implied-print answer is given
    // Object life cycles and operator overloads run their methods through the executor.
    heap_services.call_procedure_1 = [](int32_t procedure, c_data& argument) {
        call_cleanup(*global_machine, procedure, argument);
    };
    heap_services.call_function_1 = [](c_machine& m, int32_t function, c_data& operand, c_data& result) {
        m.call_function_1(function, operand, result);
    };
    heap_services.call_function_3 = [](c_machine& m, int32_t function, c_data& self, c_data& left, c_data& right,
                                       c_data& result) { m.call_function_3(function, self, left, right, result); };
    // HEAP_FREE and HEAP_GC with VERBOSE describe what they free as HELP describes heap variables.
    heap_services.describe_variable = [](const char* display_name, c_data& cell, uint32_t slot) {
        c_session* s = global_session;
        file_unit* out = s ? s->unit_by_lun(-1) : nullptr;
        if (out && global_machine) help_heap_variable(*global_machine, *out, display_name, cell, slot, 0);
    };
    // LIST and HASH storages for the heap, and their element chains for subscripts.
    install_container_services();
    run_hooks.reap_finished_timers = hook_reap_finished_timers;
    // EXECUTE units: their quiet flag, and breakpoint conditions run through them.
    run_hooks.unit_quiet = execute_unit_quiet;
    run_hooks.execute_text = execute_text_quietly;
    // A stop inside a callback or EXECUTE waits at the prompt for .CONTINUE.
    run_hooks.hold_stop = hold_stopped_code;
    // The inline ISA and N_ELEMENTS hand pointers, objects and undefined values to the routines.
    control_hooks.isa_routine = sf_isa;
    control_hooks.n_elements_routine = sf_n_elements;
    control_hooks.object_size = object_size_answer;

    prompt_source = prompt_from_sysvar;
    source_file_index = session_source_file_index;
    if (session.compile_driver) session.compile_driver->quiet_messages = quiet_from_sysvar;
}

void remove_session_services() {
    install_conversion_pool(nullptr);
    set_index_fill_pool(nullptr);
    restore_run_hooks();
    restore_control_hooks();
    set_io_error_state_setter(nullptr);
    restore_heap_services();
    restore_subscript_hooks();
    restore_op_hooks();
    restore_cell_hooks();
    delete session_ops;
    session_ops = nullptr;
    prompt_source = nullptr;
    source_file_index = nullptr;
}

}  // namespace tl
