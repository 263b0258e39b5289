/*
 * Builds, resets and ends the session that runs behind tlmain. Creation starts the optional
 * modules, takes over the start-up texts, then makes the program units, file units, heap, executor
 * and compiler and has session_init fill the name tables. Failures of the first two steps pass up
 * to tlmain, while later ones end the process as session errors. session_reset empties the same
 * tables in a fixed order: mode 1 keeps the engine objects and runs session_init again, mode 0
 * deletes them and serves session_destroy. The entry functions hold the session in started_session
 * and destroy it when the run ends or throws.
 */
#include "toplevel/session_lifecycle.h"


#include "compiler/compiler.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "convert/format_cache.h"
#include "core/error.h"
#include "core/options.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/compile_driver.h"
#include "exec/machine.h"
#include "graphics/device_selection.h"
#include "host/host_env.h"
#include "host/host_ipc.h"
#include "host/host_spawn.h"
#include "host/host_time.h"
#include "io/console_port.h"
#include "io/file_unit.h"
#include "io/unit_kind.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "session/message_blocks.h"
#include "session/predefined_structs.h"
#include "session/root_walk.h"
#include "session/session.h"
#include "session/session_services.h"
#include "session/system_variables.h"
#include "toplevel/builtin_table.h"
#include "toplevel/command_loop.h"
#include "toplevel/engine_entry.h"
#include "toplevel/input_sources.h"
#include "toplevel/session_wiring.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace tl {

namespace {

void save_interactive_history() {
    if (interactive_input) interactive_input->save_history();
}

// Aliases of built-in routines: the alias first, then the routine it names.
struct s_alias {
    const char* alias;
    const char* target;
    int32_t kind;  // 2 function, 1 procedure
};
constexpr s_alias session_aliases[] = {
    {"STRSPLIT", "STRTOK", 2},          {"DETERM", "LA_DETERM", 2},
    {"DL_DOS", "DOC_LIBRARY", 1},       {"DL_UNIX", "DOC_LIBRARY", 1},
    {"GAUSSINT", "GAUSS_PDF", 2},       {"HQR", "LA_HQR", 2},
    {"LUMPROVE", "LA_LUMPROVE", 2},     {"LUSOL", "LA_LUSOL", 2},
    {"LUDC", "LA_LUDC", 1},             {"ERRORF", "ERF", 2},
    {"LIST::WHERE", "LIST::FINDVALUE", 2}, {"HASH::WHERE", "HASH::FINDVALUE", 2},
    {"WIDGET_MESSAGE", "DIALOG_MESSAGE", 2},
};

constexpr const char* colors_variables[] = {"R_ORIG", "G_ORIG", "B_ORIG", "R_CURR", "G_CURR", "B_CURR"};

constexpr uint32_t reset_structure_capacity = 2048;
constexpr int32_t window_console_width = 80;

const char* intern(const char* text) { return global_symbols->intern_cstr(text, true); }

void assign(c_string<512>& target, const c_host_text& text) { target.assign(text.c_str(), text.length()); }

template <typename Map>
void grow_map_to(Map& map, uint32_t buckets) {
    while (map.bucket_count() < buckets) map.grow();
}

template <typename Map>
void clear_if_made(Map& map) {
    if (map.entries.data) map.clear();
}
// Being no template, this overload is preferred for c_name_map, whose storage is made in chunks
// and has to be tested by their count.
void clear_if_made(c_name_map& map) {
    if (map.entries.chunk_count) map.clear();
}

// Raised while a reset runs, lowered on every way out.
struct s_reset_depth {
    c_session& session;
    // A count rather than a flag, so a reset nested in another does not end the mark for the outer
    // one.
    explicit s_reset_depth(c_session& s) : session(s) { ++session.reset_depth; }
    ~s_reset_depth() { --session.reset_depth; }
    s_reset_depth(const s_reset_depth&) = delete;
    s_reset_depth& operator=(const s_reset_depth&) = delete;
};

// Null for a table not yet created, a missing unit and a closed one alike; callers then write
// elsewhere or skip the output.
file_unit* open_unit(c_session& s, int32_t lun) {
    if (!s.units.created()) return nullptr;
    file_unit* u = s.units.entry(lun);
    return u && u->open ? u : nullptr;
}

// ---- the start, steps 11 to 19: what fails here leaves to tlmain ----------------------------------

void start_modules(c_session& s) {
    // Here 0 stands for the start; session_destroy calls number_format_hook and url_module again
    // with 1. A module whose hook is null is passed over.
    number_format_hook(0);
    clear_fp_exceptions();
    if (module_hooks.url_module) module_hooks.url_module(0);
    if (module_hooks.system_routine_tags) module_hooks.system_routine_tags();
    if (module_hooks.image_query_tags) module_hooks.image_query_tags();
    if (module_hooks.file_query_tags) module_hooks.file_query_tags();
    if (module_hooks.ncdf_module) module_hooks.ncdf_module(s, 0);
    if (module_hooks.cdf_data_files) s.seams.data_file_hooks[0] = module_hooks.cdf_data_files;
    if (module_hooks.image_data_files) s.seams.data_file_hooks[1] = module_hooks.image_data_files;
    if (module_hooks.hdf_module) module_hooks.hdf_module(s, 0);
    s.data_file_hooks(0);
}

void take_startup_texts(c_session& s, s_startup_options& startup) {
    assign(s.startup_text, startup.startup_text);
    assign(s.batch_text, startup.batch_text);
    assign(s.eval_text, startup.e_text);
    assign(s.install_dir, startup.install_dir);
    std::string functions(startup.install_dir.view());
    // "/opt/tl" and "/opt/tl/" both give "/opt/tl/lib/system_functions.pro".
    if (functions.empty() || functions.back() != '/') functions += '/';
    functions += "lib/system_functions.pro";
    s.system_functions_path.assign(functions.data(), uint32_t(functions.size()));
    s.daemon = startup.daemon ? 1 : 0;
    delete s.options;
    s.options = startup.options.release();
    global_session = &s;
}

// ---- the start, steps 20 to 32: session errors ------------------------------------------------------

void make_main_and_null(c_session& s) {
    // Both must exist before make_engine_parts, which hands them to the compiler as null_unit and
    // main_unit.
    s.null_module = new c_module(intern("$NULL$"), ROUTINE_PROCEDURE);
    s.main_module = new c_module(intern("$MAIN$"), ROUTINE_PROCEDURE);
    if (s.main_module->kind != UNIT_MODULE) raise_error(E_INTERN);
    s.main_module->scope = s.main_module;
    s.main_module->kind = UNIT_MAIN;
    s.main_module->activations = 0;
    // Variables entered from a callback at the main level grow it in place.
    s.main_module->take_cell_range();
}

void open_standard_units(c_session& s, const s_startup_options& startup) {
    const uint32_t mode = startup.mode == engine_mode_window ? input_mode_window : input_mode_console;
    // Made before the units are opened: if it raises E_DISPLAY or E_NOTIMP, unit -2 is not open
    // yet and fail_session falls back to fail_session_start.
    auto* input = new c_input_user(mode);
    s.user_input = input;
    s.units.open_standard(startup.mode == engine_mode_window ? CONSOLE_MODE_WINDOW : CONSOLE_MODE_TERMINAL,
                          startup.output_file.c_str());
    s.unit_minus2 = s.units.entry(-2);
    s.unit_minus1 = s.units.entry(-1);
    interactive_input = input;
    module_hooks.save_history = save_interactive_history;
    s.apply_columns();
    // Comes after the session's own call so that the fixed width of 80 is the one that stays in
    // window mode.
    if (startup.mode == engine_mode_window) s.units.apply_columns(window_console_width);
}

// TL_CALL_DEPTH: a positive count of frames; anything else keeps the default.
uint64_t call_depth_limit_setting() {
    const char* text = raw_getenv("TL_CALL_DEPTH");
    if (!text || !*text) return default_call_depth_limit;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    // strtoull leaves end at the first character it cannot use: "5000" is read whole and taken,
    // "12x" stops at the x and keeps the default, and so does "0".
    return *end == 0 && n > 0 && text[0] != '-' ? uint64_t(n) : default_call_depth_limit;
}

void make_engine_parts(c_session& s) {
    // The heap comes first because the executor is built on it, and the compiler before the driver
    // that takes a reference to it.
    s.heap = new c_heap;
    install_heap(s.heap);
    s.executor = new c_machine(&s, s.heap);
    s.executor->set_call_depth_limit(call_depth_limit_setting());
    s.compiler = new c_compiler;
    s.compiler->main_unit = s.main_module;
    s.compiler->null_unit = s.null_module;
    s.compile_driver = new c_compile_driver(*s.compiler);
    s.executor->compiler = s.compiler;
    // The interactive input stays at the bottom of the compiler's input stack (statement mode).
    s.compiler->push_input(s.user_input, 0);
    install_session_services(s);
    // Heap collection marks from every value the session and the executor hold.
    heap_services.walk_roots = walk_session_roots;
}

// The order follows the dependencies: $MAIN$ and $NULL$, then the units with the interactive
// input, then the parts that are given both, and session_init last because it also sets up the
// executor.
void creation_steps(c_session& s, s_startup_options& startup) {
    install_command_names(s);
    install_engine_services();
    // The executor reads the segment table, $MAIN$, $NULL$ and units -1 and -2 through these.
    install_session_hooks(s);
    command_loop_session_reset = session_reset;
    make_main_and_null(s);
    open_standard_units(s, startup);
    make_engine_parts(s);
    session_init(s);
}

// ---- session_init -----------------------------------------------------------------------------------

void define_null_entries(c_session& s) {
    s.register_source_file("<NULL>");
    s.structures.number_text(intern("$NULL$"));
    define_struct_tags(s.structures, "$NULL$", {}, 0);
    s.function_slot_checked("$NULL$");
    s.procedure_slot_checked("$NULL$");
}

void raise_keyword_capacity(c_session& s) {
    c_machine* m = s.executor;
    if (!m) return;
    // The limit is raised but not lowered here: 40 against s.max_keywords 64 becomes 64, while 100
    // stays 100. The argument frame is selected again in both cases.
    if (m->max_system_keywords < s.max_keywords) m->max_system_keywords = s.max_keywords;
    m->select_arg_frame();
}

// An alias whose routine this build's table does not hold is left out.
void define_aliases(c_session& s) {
    for (const s_alias& a : session_aliases) {
        // The kind picks the table: STRTOK is looked up among the functions, DOC_LIBRARY among the
        // procedures.
        const c_slot_table& table = s.table_of(a.kind);
        const int32_t target = table.find(intern(a.target));
        // Besides a name not found, an empty slot or a routine with a non-zero compiled field is
        // passed over, so aliases are made for built-in targets alone.
        if (target < 0 || !table.at(target) || table.at(target)->compiled != 0) continue;
        if (a.kind == ROUTINE_FUNCTION)
            s.alias_function(a.alias, a.target);
        else
            s.alias_procedure(a.alias, a.target);
    }
}

void define_colors(c_session& s) {
    s.colors_common = s.common_block(intern("COLORS"));
    s.colors_common->definer = intern("$MAIN$");
    for (const char* name : colors_variables) add_common_variable(s, *s.colors_common, intern(name));
}

// ---- session_reset ---------------------------------------------------------------------------------

void clear_system_variables(c_session& s) {
    for (uint32_t i = 0; i < s.sysvars.count(); ++i) {
        c_data& cell = s.sysvars.cell(i);
        cell.flags &= ~c_data::MISC_MASK;
        cell.undef();
    }
    if (s.sysvars.sysvar_names.entries.data) s.sysvars.clear();
}

void stop_journal(c_session& s) {
    c_data* journal = s.sysvars.find("!JOURNAL");
    if (!journal || !journal->is_defined()) return;
    // Only the journal pointer is dropped; the unit itself is left to close_file_units, later in
    // the same reset.
    if (to_i8(*journal) > 0) journal_unit = nullptr;
}

void delete_commands(c_session& s) {
    for (c_command* c : s.commands) delete c;
    s.commands.clear();
}

void release_ipc_records(c_session& s) {
    host_reap_children();
    for (void* record : s.semaphore_records) {
        auto* semaphore = static_cast<s_semaphore*>(record);
        if (!semaphore) continue;
        sem_close(*semaphore);
        delete semaphore;
    }
    s.semaphore_records.clear();
    clear_if_made(s.semaphores);
    for (void* record : s.shared_memory_records) {
        auto* segment = static_cast<s_shm_segment*>(record);
        if (!segment) continue;
        // Forced to 0 so that the segment is handed to shm_segment_free as unused, whatever number
        // of users it still recorded.
        segment->ref_count = 0;
        shm_segment_free(*segment);
        delete segment;
    }
    s.shared_memory_records.clear();
    clear_if_made(s.shared_memory);
}

void wait_for_timers(c_session& s) {
    if (!module_hooks.reap_finished_timers) {
        s.timers.clear();  // no timer threads exist without the timer module
        return;
    }
    // Polls until the list is empty, with 100 ms between passes: a timer thread that ends after
    // 250 ms is collected at about 300 ms. session_reset asks for the cancelling earlier; this is
    // where it waits for the threads.
    while (s.timers.size) {
        module_hooks.reap_finished_timers(s);
        if (s.timers.size) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void forget_source_files(c_session& s) {
    clear_if_made(s.source_files);
    s.source_marks.clear();
    s.compiled_files.clear();
    for (s_breakpoint& b : s.breakpoints) b.condition.release();
    s.breakpoints.clear();
}

// The next anonymous structure keeps counting across the reset.
void clear_structures(c_session& s) {
    c_struct_registry& r = s.structures;
    // destroy() and init() start the registry afresh, so both counters are carried over by hand:
    // with 7 as the next id before the reset, the registry goes on from 7 afterwards instead of
    // reusing earlier ids.
    const uint64_t next_anonymous = r.next_anonymous_id;
    const uint64_t anonymous_names = r.anonymous_names;
    r.destroy();
    r.init();
    grow_map_to(r.names, reset_structure_capacity);
    grow_map_to(r.texts, reset_structure_capacity);
    r.next_anonymous_id = next_anonymous;
    r.anonymous_names = anonymous_names;
}

void forget_builtin_classes() {
    for (int64_t* index : {&builtin_classes.object, &builtin_classes.container, &builtin_classes.list,
                           &builtin_classes.hash, &builtin_classes.orderedhash, &builtin_classes.dictionary,
                           &builtin_classes.url, &builtin_classes.sax})
        *index = -1;
    builtin_classes.container_missing.set_null();
    builtin_classes.list_missing.set_null();
}

// Files, compressed files and string units; sockets and pipes stay open. The variables units
// were handed to are gone, so no unit stays reserved for them.
void close_file_units(c_session& s) {
    if (!s.units.created()) return;
    for (int32_t lun = 1; lun <= lun_last; ++lun) {
        file_unit& u = s.units.by_lun(lun);
        // Has to look at reserved before the next line clears it; an open unit is not marked free
        // here but loses its reservation.
        if (u.reserved && !u.open) u.free = 1;
        u.reserved = 0;
        // The test relies on the order of the kinds: one added between UK_FILE_READ and
        // UK_STRING_WRITE would be closed here as well.
        if (u.open && u.kind >= UK_FILE_READ && u.kind <= UK_STRING_WRITE) unit_close(u);
    }
}

// Takes the parts down while what they use still exists: the modules before the heap, the driver
// before the compiler it was built on, and the heap last because the executor was given it.
// Pointers are nulled along the way, so the null tests of a later reset skip what is gone.
void release_engine_parts(c_session& s) {
    if (s.heap) s.heap->zero_ids();
    delete s.main_module;
    s.main_module = nullptr;
    delete s.null_module;
    s.null_module = nullptr;
    delete s.compile_driver;
    s.compile_driver = nullptr;
    // Empties the input stack, down to and including the interactive input, while the compiler is
    // still there to do it.
    if (s.compiler)
        while (s.compiler->current_input()) s.compiler->pop_input();
    delete s.compiler;
    s.compiler = nullptr;
    if (s.heap) s.heap->reset(0);
    delete s.executor;
    s.executor = nullptr;
    s.segment_table.release();
    delete s.heap;
    s.heap = nullptr;
}

// The mode 1 counterpart of release_engine_parts: the objects are emptied in place, so the
// pointers between executor, compiler, driver and heap stay valid.
void clear_engine_parts(c_session& s) {
    if (s.compiler) s.compiler->reset();
    if (s.heap) {
        // The reset leaves automatic reference counting as it is.
        const uint8_t counting = s.heap->auto_release;
        s.heap->reset(1);
        s.heap->auto_release = counting;
    }
    if (s.executor) s.executor->reset_after_session_reset();
}

// ---- the entry tlmain uses --------------------------------------------------------------------------

c_session* started_session = nullptr;

void finish_started_session() {
    claim_session_end();
    c_session* s = started_session;
    // Cleared before the teardown, so a line sent through entry_write_line during it goes to the
    // console streams, and a second call finds nothing to destroy.
    started_session = nullptr;
    if (!s) return;
    session_destroy(*s);
    delete s;
}

void entry_create(s_startup_options& startup) {
    started_session = new c_session;
    try {
        session_create(*started_session, startup);
    } catch (...) {
        // Serves failures in start_modules and take_startup_texts, which come before units, heap
        // and executor exist; the exception then goes on to tlmain.
        finish_started_session();
        throw;
    }
}

void entry_write_line(int32_t lun, const char* text) {
    file_unit* u = started_session ? open_unit(*started_session, lun) : nullptr;
    if (!u) {
        std::FILE* stream = lun == -2 ? stderr : stdout;
        console_order(stream);
        if (text) std::fputs(text, stream);
        std::fputc('\n', stream);
        return;
    }
    if (text)
        unit_write_line_cstr(*u, text);
    else
        unit_newline(*u);
}

void entry_run(const s_startup_options&) {
    try {
        if (started_session) session_run(*started_session);
    } catch (...) {
        // Both ways out of the run destroy the session; on this one the exception is passed on
        // afterwards.
        finish_started_session();
        throw;
    }
    finish_started_session();
}

[[noreturn]] void entry_exit(int32_t status) {
    // exit_with_status takes no argument, so the status has to be stored first.
    process_exit_status = status;
    exit_with_status();
}

// The library installs its session before any launcher calls tlmain.
[[maybe_unused]] const bool entry_installed = [] {
    install_session_start_entry();
    return true;
}();

}  // namespace

// ---- the operations ----------------------------------------------------------------------------------

void session_create_parts(c_session& session, s_startup_options& startup) {
    // No error is caught here, so the caller sees failures of all three steps as exceptions;
    // session_create differs in ending the process for those of creation_steps.
    start_modules(session);
    take_startup_texts(session, startup);
    creation_steps(session, startup);
}

void session_create(c_session& session, s_startup_options& startup) {
    start_modules(session);
    take_startup_texts(session, startup);
    // Failures above pass up to the caller; from here on they become session errors.
    try {
        creation_steps(session, startup);
    } catch (const c_error& e) {
        fail_session(session, error_message_text(e, nullptr));
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to give this text instead of what().
        fail_session(session, "out of memory");
    } catch (const std::exception& e) {
        fail_session(session, e.what());
    }
}

void fail_session(c_session& session, const char* message) {
    file_unit* err = open_unit(session, -2);
    // fail_session_start does not return, so err is an open unit below.
    if (!err) fail_session_start(message);
    unit_start_message(*err);
    unit_write_cstr(*err, "% Session error: ", true);
    unit_write_line_cstr(*err, message);
    process_exit_status = 1;
    exit_with_status();
}

void session_init(c_session& s) {
    define_null_entries(s);
    define_core_msgblk(s.message_blocks);
    define_system_variables(s.sysvars, s.structures, host_sysvar_inputs(s.install_dir.text()));
    if (module_hooks.dom_names) module_hooks.dom_names(s);
    register_builtin_routines(s);
    raise_keyword_capacity(s);
    if (module_hooks.sax_names) module_hooks.sax_names(s);
    // Must follow register_builtin_routines, whose entries it looks up.
    define_aliases(s);
    if (s.executor) s.executor->init_overload_names();
    define_colors(s);
    install_graphics_seams(s);
    s.device_select(nullptr);
}

// Mode 0 ends the session, mode 1 makes it ready for use again. The null tests below matter
// because entry_create also tears down a session whose creation stopped before the executor, heap
// and modules were made.
void session_reset(c_session& s, int32_t mode) {
    s_reset_depth depth(s);
    if (s.executor) {
        s.executor->reset_to_main();
        s.executor->stop_kept = 0;
    }
    if (mode == 0) {
        if (module_hooks.free_console_screens) module_hooks.free_console_screens();
        if (module_hooks.stop_sockets) module_hooks.stop_sockets(s);
    }
    s.next_timer_id = 0;
    // Asked for early, before the tables are cleared; wait_for_timers collects the finished
    // threads below.
    if (module_hooks.cancel_timers) module_hooks.cancel_timers(s);
    if (mode == 1 && s.heap) s.heap->zero_ids();
    if (s.heap) s.heap->auto_release = 0;

    s.destroy_all_widgets();
    s.delete_all_windows();
    s.windows.clear();
    s.data_file_hooks(1);
    // Has to come before clear_system_variables, since it reads !JOURNAL.
    stop_journal(s);
    clear_system_variables(s);
    s.clear_commons();
    delete_commands(s);
    s.functions.clear();
    s.procedures.clear();
    if (s.main_module) s.main_module->reset_module();
    if (s.null_module) s.null_module->reset_module();
    s.dlm_list.clear();
    s.clear_libraries();
    release_ipc_records(s);
    s.message_blocks.clear();
    s.delete_all_devices();
    wait_for_timers(s);
    forget_source_files(s);
    clear_if_made(s.lambda_functions);
    clear_if_made(s.lambda_procedures);
    s.lambda_counter = 0;

    if (mode == 0)
        release_engine_parts(s);
    else
        clear_engine_parts(s);
    clear_structures(s);
    forget_builtin_classes();
    close_file_units(s);
    s.clear_path_cache();
    if (mode == 0 && module_hooks.ncdf_close_files) module_hooks.ncdf_close_files();
    if (mode == 1 && module_hooks.ncdf_module) module_hooks.ncdf_module(s, 1);
    if (mode == 0 && module_hooks.hdf_end_files) module_hooks.hdf_end_files();
    if (mode == 1 && module_hooks.hdf_module) module_hooks.hdf_module(s, 1);
    // Mode 1 refills the emptied tables; in mode 0 they stay empty for session_destroy.
    if (mode == 1) session_init(s);
}

void session_destroy(c_session& s) {
    // Ends the current output line; left out when creation failed before unit -1 was opened.
    if (file_unit* out = open_unit(s, -1)) unit_newline(*out);
    session_reset(s, 0);
    if (module_hooks.xml_module) module_hooks.xml_module(1);
    if (module_hooks.url_module) module_hooks.url_module(1);
    number_format_hook(1);
    remove_session_services();
    remove_session_hooks();
}

void install_session_start_entry() {
    // The four entries are all set, so none of the fallbacks tlmain has for a null entry applies.
    s_session_entry entry{};
    entry.create = entry_create;
    entry.write_line = entry_write_line;
    entry.run = entry_run;
    entry.exit_process = entry_exit;
    install_session_entry(entry);
}

}  // namespace tl
