#include "session/session_services.h"

#include "compiler/compile_services.h"
#include "compiler/program_units.h"
#include "core/error.h"
#include "core/options.h"
#include "exec/breakpoints.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "host/host_detect.h"
#include "host/host_env.h"
#include "host/host_files.h"
#include "host/host_library.h"
#include "host/interrupt_flag.h"
#include "io/unit_text_out.h"
#include "session/module_hooks.h"
#include "session/session.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tl {

int32_t process_exit_status = 0;

namespace {

[[noreturn]] void finish_session_and_exit() {
    // An open PostScript, PDF or SVG document is finished by switching to NULL; open files are
    // closed first, so compressed units get their trailers and data files their metadata.
    if (global_session && global_session->current_device) {
        try {
            global_session->device_select("NULL");
        } catch (...) {
        }
    }
    if (global_session) global_session->data_file_hooks(1);
    if (module_hooks.ncdf_close_files) module_hooks.ncdf_close_files();
    if (module_hooks.hdf_end_files) module_hooks.hdf_end_files();
    if (global_lun_table) global_lun_table->close_all();
    std::exit(process_exit_status);
}

}  // namespace

void claim_session_end() {
    if (session_ending.exchange(ending_claimed_by_main, std::memory_order_acq_rel) != ending_claimed_by_watcher) return;
    for (;;) pause();  // the watcher ends the process
}

[[noreturn]] void exit_with_status() {
    claim_session_end();
    finish_session_and_exit();
}

[[noreturn]] void end_session(int32_t status) {
    claim_session_end();
    try {
        if (module_hooks.save_history) module_hooks.save_history();
    } catch (...) {
        // the process ends all the same
    }
    process_exit_status = status;
    finish_session_and_exit();
}

[[noreturn]] void end_stuck_session(int32_t status) {
    try {
        if (module_hooks.save_history) module_hooks.save_history();
    } catch (...) {
    }
    _exit(status);
}

// ---- units -----------------------------------------------------------------------------------------

file_unit* c_session::unit_by_lun(int32_t lun) {
    if (uint32_t(lun + 2) > uint32_t(lun_count - 1)) raise_error(E_RANGE);
    return &units.by_lun(lun);
}

int32_t c_session::get_free_lun() { return units.get_free_lun(); }

void c_session::apply_columns() {
    const char* text = raw_getenv("COLUMNS");
    if (!text || !*text) return;
    int32_t columns = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, status] = std::from_chars(text, end, columns, 10);
    if (status != std::errc() || stop != end || columns <= 0 || columns == last_columns) return;
    units.apply_columns(columns);
    last_columns = columns;
}

namespace {

file_unit* writable_unit(c_session& s, int32_t lun) {
    if (!s.units.created()) return nullptr;
    file_unit* u = s.units.entry(lun);
    return u && u->open ? u : nullptr;
}

}  // namespace

void c_session::print_error(const c_error& error) {
    file_unit* u = writable_unit(*this, -2);
    if (!u) return;
    unit_start_message(*u);
    unit_write_cstr(*u, "% Error: ", true);
    unit_write_line_cstr(*u, error_message_text(error, nullptr));
}

void c_session::warn(const char* text) {
    if (executor) executor->warn(text);
}

// ---- routine-table accessors -----------------------------------------------------------------------

c_syscall* c_session::system_function(int32_t index) const {
    c_prog* u = functions.at(index);
    return u && u->compiled == 0 ? static_cast<c_syscall*>(u) : nullptr;
}
c_syscall* c_session::system_procedure(int32_t index) const {
    c_prog* u = procedures.at(index);
    return u && u->compiled == 0 ? static_cast<c_syscall*>(u) : nullptr;
}

namespace {

c_module* module_of(c_prog* u) { return u && u->compiled != 0 ? static_cast<c_module*>(u)->current() : nullptr; }

c_prog* unit_of(c_prog* u) {
    if (c_module* m = module_of(u)) return m;
    return u;
}

// The slot's index when it names a built-in or compiled code, else 0 (also for a class's entry
// that only stands for a method it inherits).
int32_t defined_index(const c_slot_table& table, const char* name) {
    const int32_t i = table.find(name);
    if (i <= 0) return 0;
    c_prog* u = table.at(i);
    if (!u || is_inherited_stand_in(u)) return 0;
    if (u->compiled == 0) return i;
    c_module* m = module_of(u);
    return m && m->compile_stamp != 0 ? i : 0;
}

}  // namespace

c_module* c_session::function_module(int32_t index) const { return module_of(functions.at(index)); }
c_module* c_session::procedure_module(int32_t index) const { return module_of(procedures.at(index)); }
c_prog* c_session::function_unit(int32_t index) const { return unit_of(functions.at(index)); }
c_prog* c_session::procedure_unit(int32_t index) const { return unit_of(procedures.at(index)); }

int32_t c_session::find_function(const char* interned_name) const {
    if (functions.find(interned_name) < 0) {
        uint32_t s = 0;
        if (structures.names.find(interned_name, s) && s < structures.table.size && structures.table.at(s)) return -1;
        return 0;
    }
    return defined_index(functions, interned_name);
}

int32_t c_session::find_procedure(const char* interned_name) const {
    return defined_index(procedures, interned_name);
}

// ---- structures ------------------------------------------------------------------------------------

bool c_session::struct_is_a(uint32_t index, const char* name, int64_t& value) const {
    const c_struct_desc* d = structures.at(index);
    if (!d) return false;
    if (d->name.equals_cstr(name)) return true;
    for (const s_superclass_entry& e : d->superclasses) {
        const c_struct_desc* parent = structures.at(e.index);
        if (parent && parent->name.equals_cstr(name)) {
            value = e.offset;
            return true;
        }
    }
    return false;
}

bool c_session::superclass_offset(uint32_t index, uint32_t superclass, int64_t& value) const {
    value = -1;
    const c_struct_desc* d = structures.at(index);
    if (!d) return false;
    for (const s_superclass_entry& e : d->superclasses) {
        if (uint32_t(e.index) == superclass) {
            value = e.offset;
            return true;
        }
    }
    return false;
}

// ---- common blocks ---------------------------------------------------------------------------------

s_common_record* c_session::find_common(const char* interned_name) const {
    uint32_t index = 0;
    return commons.find(interned_name, index) ? common_blocks[index] : nullptr;
}

s_common_record* c_session::common_block(const char* interned_name) {
    if (s_common_record* found = find_common(interned_name)) return found;
    auto record = std::make_unique<s_common_record>();
    const uint32_t index = uint32_t(common_blocks.size());
    record->segment = int32_t(index) + SEG_COMMON_BASE;
    record->name = interned_name;
    record->definer = global_empty_name ? global_empty_name : empty_text();
    common_blocks.push_back(record.get());
    commons.insert(interned_name, index);
    return record.release();
}

void add_common_variable(c_session& session, s_common_record& block, const char* interned_name) {
    block.store.add_variable(interned_name);
    session.set_segment(uint32_t(block.segment), block.store.variables.data);
}

void c_session::clear_commons() {
    for (s_common_record* c : common_blocks) {
        if (c->view) {
            c->view->names.release();
            delete c->view;
        }
        c->store.destroy();
        if (uint32_t(c->segment) < segment_table.size) segment_table.data[c->segment] = nullptr;
        delete c;
    }
    common_blocks.clear();
    colors_common = nullptr;
    if (commons.entries.data) commons.clear();
}

// ---- native libraries ------------------------------------------------------------------------------

void* c_session::library(const char* interned_full_path) {
    uint32_t index = 0;
    if (libraries.find(interned_full_path, index)) return library_handles.data[index];
    void* handle = load_library(interned_full_path);  // a failure records nothing
    try {
        library_handles.push_back(handle);
    } catch (...) {
        free_library(handle);
        throw;
    }
    libraries.insert(interned_full_path, uint32_t(library_handles.size - 1));
    return handle;
}

void* c_session::library_symbol(const char* path, const char* symbol) {
    const c_host_text full = full_path(path);
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    void* handle = library(global_symbols->intern(full.c_str(), full.length()));
    return ::tl::library_symbol(handle, symbol);
}

void c_session::clear_libraries() {
    for (void* handle : library_handles) free_library(handle);
    library_handles.clear();
    if (libraries.entries.data) libraries.clear();
}

std::string c_session::argument_text() const {
    if (!options) return {};
    const c_string<32>& text = options->extra_arguments();
    return std::string(text.text(), text.length());
}

// ---- breakpoints -----------------------------------------------------------------------------------

void c_session::set_breakpoint(int32_t file, int32_t line, int32_t after, int32_t once, int32_t on_recompile,
                               const char* condition) {
    int32_t index = -1;
    for (uint64_t i = 0; i < breakpoints.size && index < 0; ++i)
        if (breakpoints[i].source_id == file && breakpoints[i].line == line) index = int32_t(i);
    for (uint64_t i = 0; i < breakpoints.size && index < 0; ++i)
        if (!breakpoints[i].active) index = int32_t(i);
    if (index < 0) {
        if (breakpoints.size == breakpoints.capacity)
            breakpoints.reserve(breakpoints.size + breakpoints.size / 2 + 32);
        s_breakpoint& fresh = breakpoints.emplace_back();
        std::memset(static_cast<void*>(&fresh), 0, sizeof fresh);
        index = int32_t(breakpoints.size - 1);
    }
    s_breakpoint& b = breakpoints[uint64_t(index)];
    b.source_id = file;
    b.line = line;
    b.active = 1;
    b.enabled = 1;
    b.once = once;
    b.after = after;
    b.hits = 0;
    b.routine_ref = 0;
    b.condition.assign_cstr(condition ? condition : "");
    if (!on_recompile && executor) arm_breakpoint(*executor, index, true);
}

void c_session::clear_breakpoint(int32_t index) {
    if (index < 0 || uint64_t(index) >= breakpoints.size) return;
    if (executor) arm_breakpoint(*executor, index, false);
    breakpoints[uint64_t(index)].active = 0;
}

void c_session::clear_breakpoints(int32_t file, int32_t line) {
    for (uint64_t i = 0; i < breakpoints.size; ++i)
        if (breakpoints[i].source_id == file && breakpoints[i].line == line) clear_breakpoint(int32_t(i));
}

void c_session::enable_breakpoint(int32_t index, int32_t value) {
    if (index < 0 || uint64_t(index) >= breakpoints.size) return;
    breakpoints[uint64_t(index)].enabled = value;
}

void c_session::enable_breakpoints(int32_t file, int32_t line, int32_t value) {
    for (uint64_t i = 0; i < breakpoints.size; ++i)
        if (breakpoints[i].source_id == file && breakpoints[i].line == line) breakpoints[i].enabled = value;
}

// ---- the executor's, the link pass's and the compiler's view ---------------------------------------

namespace {

c_session& session_of(c_session* s) {
    if (!s) raise_error_text(E_INTERN, "no session");
    return *s;
}

c_session& current_session() { return session_of(global_session); }

c_data** hook_segment_table(c_session* s) { return s ? s->segment_table.data : nullptr; }
c_exec* hook_main_unit(c_session* s) { return s ? s->main_module : nullptr; }
c_module* hook_null_module(c_session* s) { return s ? s->null_module : nullptr; }
file_unit* hook_unit_by_lun(c_session* s, int32_t lun) {
    return s ? s->unit_by_lun(lun) : nullptr;
}
void hook_host_figures(c_session*, int32_t& processors, int32_t& extra, int32_t& l1_kib) {
    const s_host_info* h = host_info();
    processors = h && h->processor_count > 0 ? h->processor_count : 1;
    extra = h ? h->extra_workers : 0;
    l1_kib = h && h->l1_data_kb > 0 ? h->l1_data_kb : 32;
}
s_breakpoint* hook_breakpoints(c_session* s, int32_t& count) {
    count = s ? int32_t(s->breakpoints.size) : 0;
    return s ? s->breakpoints.data : nullptr;
}

bool hook_structure_known(const char* name) {
    c_session& s = current_session();
    uint32_t i = 0;
    const char* key = global_symbols->intern_cstr(name, true);
    return s.structures.names.find(key, i) && i < s.structures.table.size && s.structures.table.at(i);
}

s_common_block* compiler_view(c_session& s, s_common_record& record) {
    if (!record.view) {
        auto view = std::make_unique<s_common_block>();
        view->name = record.name;
        view->segment = uint32_t(record.segment);
        view->definer = record.definer;
        view->named = record.named;
        for (const char* n : record.store.names) view->names.push_back(n);
        record.view = view.release();
    }
    (void)s;
    return record.view;
}

s_common_block* hook_find_common(const char* name) {
    c_session& s = current_session();
    s_common_record* record = s.find_common(global_symbols->intern_cstr(name, true));
    return record ? compiler_view(s, *record) : nullptr;
}

s_common_block* hook_create_common(const char* name, const char* const* names, uint32_t count,
                                   const char* definer) {
    c_session& s = current_session();
    s_common_record& record = *s.common_block(global_symbols->intern_cstr(name, true));
    for (uint32_t i = 0; i < count; ++i) add_common_variable(s, record, names[i]);
    record.definer = definer;
    return compiler_view(s, record);
}

void hook_write_error_line(const char* text, size_t length) {
    c_session& s = current_session();
    if (file_unit* u = writable_unit(s, -2)) unit_write_message_line(*u, text, length);
}

void hook_warn(const char* text) { current_session().warn(text); }

// The executor's messages go through the unit, so they keep their order with the program's output.
void hook_machine_write_line(file_unit* unit, const char* text, size_t length) {
    if (unit && unit->open) unit_write_message_line(*unit, text, length);
}

// What install_session_hooks replaced, put back by remove_session_hooks.
struct s_saved_session_hooks {
    bool saved = false;
    s_machine_hooks machine{};
    s_link_hooks link{};
    s_compiler_hooks compiler{};
} saved_hooks;

}  // namespace

void install_session_hooks(c_session& session) {
    if (!saved_hooks.saved) {
        saved_hooks = {true, machine_hooks, link_hooks, compiler_hooks};
    }
    machine_hooks.segment_table = hook_segment_table;
    machine_hooks.main_unit = hook_main_unit;
    machine_hooks.null_module = hook_null_module;
    machine_hooks.unit_by_lun = hook_unit_by_lun;
    machine_hooks.host_figures = hook_host_figures;
    machine_hooks.write_line = hook_machine_write_line;
    link_hooks.breakpoints = hook_breakpoints;
    compiler_hooks.structure_known = hook_structure_known;
    compiler_hooks.find_common = hook_find_common;
    compiler_hooks.create_common = hook_create_common;
    compiler_hooks.write_error_line = hook_write_error_line;
    compiler_hooks.warn = hook_warn;
    install_registry_hooks(session);
}

void remove_session_hooks() {
    remove_registry_hooks();
    if (!saved_hooks.saved) return;
    machine_hooks.segment_table = saved_hooks.machine.segment_table;
    machine_hooks.main_unit = saved_hooks.machine.main_unit;
    machine_hooks.null_module = saved_hooks.machine.null_module;
    machine_hooks.unit_by_lun = saved_hooks.machine.unit_by_lun;
    machine_hooks.host_figures = saved_hooks.machine.host_figures;
    machine_hooks.write_line = saved_hooks.machine.write_line;
    link_hooks.breakpoints = saved_hooks.link.breakpoints;
    compiler_hooks.structure_known = saved_hooks.compiler.structure_known;
    compiler_hooks.find_common = saved_hooks.compiler.find_common;
    compiler_hooks.create_common = saved_hooks.compiler.create_common;
    compiler_hooks.write_error_line = saved_hooks.compiler.write_error_line;
    compiler_hooks.warn = saved_hooks.compiler.warn;
    saved_hooks.saved = false;
}

}  // namespace tl
