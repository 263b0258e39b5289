/*
 * Builds and tears down the session object that owns the engine's tables, compiler, executor, heap
 * and file units, and gives other modules free functions that forward to it. The constructor fills
 * the tables and then publishes the session through global pointers; free_engine_parts undoes this
 * in dependency order, both for the destructor and for a failed construction. The rest keeps
 * source file numbers and segment bases in step with their tables and calls optional device,
 * window and widget hooks.
 */
#include "session/session.h"

#include "exec/compile_driver.h"
#include "compiler/compiler.h"
#include "core/error.h"
#include "core/options.h"
#include "compiler/input_source.h"
#include "exec/machine.h"
#include "compiler/program_units.h"
#include "objects/heap.h"
#include "session/session_services.h"

namespace tl {

c_session* global_session = nullptr;

c_sysvar_table& system_variables(c_session& session) { return session.sysvars; }
// Unlike the overload taking a session, this one may be called before a session exists and then
// answers null.
c_sysvar_table* system_variables() { return global_session ? &global_session->sysvars : nullptr; }
const char* system_variable_name(const c_session& session, const c_data* cell) { return session.sysvar_name(cell); }
c_msg_registry& message_blocks(c_session& session) { return session.message_blocks; }
void session_warn(c_session& session, const char* text) { session.warn(text); }
const char* source_file_name(const c_session& session, uint32_t number) { return session.source_file_name(number); }
c_options* session_options(const c_session& session) { return session.options; }
file_unit* session_unit(c_session& session, int32_t lun) { return session.unit_by_lun(lun); }
const char* install_directory(const c_session& session) { return session.install_dir.text(); }
c_slot_table& routine_table(c_session& session, int32_t kind) { return session.table_of(kind); }
// Kind 2 selects functions; any other value is taken as a procedure, here and in the two lookups
// below.
int32_t find_routine(c_session& session, const char* interned_name, int32_t kind) {
    return kind == 2 ? session.find_function(interned_name) : session.find_procedure(interned_name);
}
c_syscall* system_routine(c_session& session, int32_t index, int32_t kind) {
    return kind == 2 ? session.system_function(index) : session.system_procedure(index);
}
c_module* user_routine(c_session& session, int32_t index, int32_t kind) {
    return kind == 2 ? session.function_module(index) : session.procedure_module(index);
}
int32_t resolve_routine(c_session& session, const char* name, int32_t kind, uint32_t flags, bool no_error) {
    return session.resolve_routine(name, kind, flags, no_error);
}
const char* install_directory() { return global_session ? global_session->install_dir.text() : ""; }

namespace {

// The registry's maps start small; the session's are made for many names.
void grow_map_to(c_name_map& map, uint32_t buckets) {
    while (map.bucket_count() < buckets) map.grow();
}

}  // namespace

// Table set-up can throw, and C++ does not run the destructor of an object whose constructor
// failed, so the handler frees what was built before passing the error on. Global pointers are set
// only after the try block, so a failed session is never published.
c_session::c_session() {
    try {
        functions.init(session_function_capacity);
        procedures.init(session_procedure_capacity);
        structures.init();
        // init leaves both structure maps small; growing them here saves rehashing while the many
        // names are added.
        grow_map_to(structures.names, session_structure_capacity);
        grow_map_to(structures.texts, session_layout_capacity);
        file_names.init(128);
        source_files.init(128);
        lambda_functions.init(16);
        lambda_procedures.init(16);
        commons.init(32);
        libraries.init(32);
        shared_memory.init(32);
        semaphores.init(32);
        path_cache.init(32);
        sysvars.init();
        segment_table.resize_fill(session_segment_count, nullptr);
        units.create();
    } catch (...) {
        free_engine_parts();
        throw;
    }
    install_struct_registry(&structures);
    global_lun_table = &units;
    unit_minus2 = units.entry(-2);
    unit_minus1 = units.entry(-1);
    global_session = this;
}

// The global pointer is cleared only when it still names this session, since a session constructed
// later replaces it.
c_session::~c_session() {
    free_engine_parts();
    if (global_session == this) global_session = nullptr;
}

// Also runs on a partly built session, so owned pointers may still be null here; delete accepts
// null, and the compiler is tested before its inputs are popped.
void c_session::free_engine_parts() {
    // Code and variables first (their cells may refer to heap variables and structures), then
    // the executor and the heap, then the structures every cell was typed by.
    for (c_command* c : commands) delete c;
    // The loop above deletes the commands themselves; release then gives up the array that held
    // their pointers.
    commands.release();
    functions.destroy();
    procedures.destroy();
    lambda_functions.destroy();
    lambda_procedures.destroy();
    delete main_module;
    main_module = nullptr;
    delete null_module;
    null_module = nullptr;
    delete compile_driver;
    compile_driver = nullptr;
    // Inputs still on the stack are popped while the compiler exists, since pop_input is called on
    // it.
    if (compiler)
        while (compiler->current_input()) compiler->pop_input();
    delete compiler;
    compiler = nullptr;
    delete executor;
    executor = nullptr;
    clear_commons();
    commons.destroy();
    // System variable cells go before the heap is deleted, as they too may refer to heap
    // variables.
    sysvars.destroy();
    delete heap;
    heap = nullptr;

    clear_path_cache();
    path_cache.destroy();
    clear_libraries();
    library_handles.release();
    libraries.destroy();
    shared_memory.destroy();
    shared_memory_records.release();
    semaphores.destroy();
    semaphore_records.release();
    dlm_list.release();
    message_blocks.clear();
    message_blocks.message_blocks.release();
    for (s_breakpoint& b : breakpoints) b.condition.release();
    breakpoints.release();

    // Another session may have installed its own unit table, so the global is cleared only if it
    // points at ours.
    if (global_lun_table == &units) global_lun_table = nullptr;
    units.destroy();
    unit_minus1 = unit_minus2 = nullptr;
    delete user_input;
    user_input = nullptr;
    delete options;
    options = nullptr;

    structures.destroy();
    // Only the address of structures is compared, so the test still holds after destroy; a
    // registry installed by another session stays in place.
    if (&struct_registry() == &structures) install_struct_registry(nullptr);
    source_files.destroy();
    source_marks.release();
    file_names.destroy();
    segment_table.release();
    command_names.release();
    widgets.release();
    windows.release();
    timers.release();
    finished_timers.release();
    timer_events.release();
    last_error.release();
    for (c_string<512>* s : {&startup_text, &batch_text, &eval_text, &install_dir, &system_functions_path})
        s->release();
}

// ---- source files ----------------------------------------------------------------------------------

uint32_t c_session::register_source_file(const char* path) {
    // The path is interned first and the interned pointer is what source_files stores. A new name
    // also appends to source_marks, which keeps that array parallel to the file numbers and makes
    // the index below valid.
    const char* name = file_names.intern_cstr(path);
    const uint32_t number = source_files.add_next(name);
    if (source_files.added) source_marks.push_back(new_file_mark);
    source_marks.data[number] = 2;
    return number;
}

const char* c_session::source_file_name(uint32_t number) const {
    return source_files.name_of(number);
}

// ---- segment table ---------------------------------------------------------------------------------

void c_session::set_segment(uint32_t segment, c_data* base) {
    // The old base is remembered because resize_fill may move the array. With 4 segments, setting
    // segment 6 grows the table to 7 and leaves 4 and 5 null; an executor that was reading the old
    // array is then given the new one.
    c_data** before = segment_table.data;
    if (segment >= segment_table.size) segment_table.resize_fill(uint64_t(segment) + 1, nullptr);
    segment_table.data[segment] = base;
    // The executor reads the bases through the table it was given; keep it pointing at ours.
    if (executor && executor->segment_table == before) executor->segment_table = segment_table.data;
}

// ---- seams -----------------------------------------------------------------------------------------

void c_session::delete_all_devices() {
    // The hook is optional, but the current device is reset either way, so no pointer to a deleted
    // device remains.
    if (seams.delete_all_devices) seams.delete_all_devices(*this);
    current_device = nullptr;
}

void c_session::delete_all_windows() {
    if (seams.delete_all_windows) seams.delete_all_windows(*this);
    // -1 stands for no current window and is set even when no hook is installed.
    current_window = -1;
}

void c_session::destroy_all_widgets() {
    if (seams.destroy_all_widgets) seams.destroy_all_widgets(*this);
}

void c_session::device_select(const char* name) {
    if (seams.device_select) seams.device_select(*this, name);
}

// Calls the installed hooks in array order with the same code; empty places are skipped.
void c_session::data_file_hooks(int32_t code) {
    for (auto hook : seams.data_file_hooks)
        if (hook) hook(*this, code);
}

}  // namespace tl
