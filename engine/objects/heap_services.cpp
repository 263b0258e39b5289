#include "objects/heap_services.h"

#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/machine.h"
#include "session/error_state.h"

namespace tl {

namespace {

// The executor's own lookup when one exists; otherwise only an answer already cached counts.
int32_t default_find_cleanup(c_struct_desc* cls) {
    if (!cls) return 0;
    if (global_machine) return global_machine->find_cleanup_method(cls);
    return cls->cleanup_index > 0 ? cls->cleanup_index : 0;
}

[[noreturn]] void no_executor() { raise_error_text(E_INTERN, "no executor to run the method"); }

void default_call_procedure_1(int32_t, c_data&) { no_executor(); }
void default_call_function_1(c_machine&, int32_t, c_data&, c_data&) { no_executor(); }
void default_call_function_3(c_machine&, int32_t, c_data&, c_data&, c_data&, c_data&) { no_executor(); }
void no_describe(const char*, c_data&, uint32_t) {}

// A failure already reported (the quiet E_MESSAGE a failed method call raises) stops only a
// statement that is running.
bool default_error_stops_statement(const c_error& e) {
    const bool reported = e.code == E_MESSAGE && (e.number & MESSAGE_NOPRINT);
    return !reported || (global_machine && global_machine->run_level > 0);
}

void no_roots(void*, heap_cells_visitor) {}
void no_handles(int32_t, void*, void*, heap_handle_visitor) {}
void no_values(void*, void*, heap_cell_visitor) {}
void no_destroy(int32_t, void*) {}
bool always_initialized(int32_t, void*) { return true; }
int64_t no_count(void*) { return 0; }

constexpr s_heap_services default_services = {
    default_find_cleanup,
    default_call_procedure_1,
    default_call_function_1,
    default_call_function_3,
    no_describe,
    default_error_stops_statement,
    no_roots,
    no_handles,
    no_values,
    no_destroy,
    always_initialized,
    no_count,
};

}  // namespace

s_heap_services heap_services = default_services;

void restore_heap_services() { heap_services = default_services; }

}  // namespace tl
