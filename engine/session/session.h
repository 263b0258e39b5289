// c_session: the one object that holds a running interpreter: start-up texts, the engine parts
// (compiler, executor, heap, $MAIN$ and $NULL$), the 131 file units, the routine, structure,
// common-block and system-variable tables, source files, libraries, message blocks,
// breakpoints, and the places where graphics, widgets and data files keep their state.
//
// Construction makes the empty tables and installs the session's tables process-wide (unit
// table, structure registry); the engine parts are made by start-up and owned from then on.
// The member operations live with their topic: routine_registry.cpp (tables, search,
// resolution) and session_services.cpp (units, commons, libraries, breakpoints, accessors). A
// file that needs one table reaches it through that table's header and its free accessors
// (system_variables.h, message_blocks.h, routine_registry.h, session_services.h; the process's
// session pointer alone: current_session.h), not through this class.
#pragma once

#include "core/common_block.h"
#include "core/engine_string.h"
#include "core/name_map.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/vector.h"
#include "exec/breakpoints.h"
#include "io/unit_table.h"
#include "session/compiled_files.h"
#include "session/current_session.h"
#include "session/message_blocks.h"
#include "session/routine_registry.h"
#include "session/system_variables.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tl {

class c_compiler;
class c_compile_driver;
class c_machine;
class c_heap;
class c_prog;
class c_module;
class c_syscall;
class c_command;
class c_options;
class c_input;
class c_error;
struct routine_record;
struct s_common_block;

// Sizes the tables are made for.
inline constexpr uint32_t session_function_capacity = 4096;
inline constexpr uint32_t session_procedure_capacity = 2048;
inline constexpr uint32_t session_structure_capacity = 2048;
inline constexpr uint32_t session_layout_capacity = 2048;
inline constexpr uint32_t session_segment_count = 32;
inline constexpr int32_t session_device_kinds = 6;

// A common block: segment index + 15; cells and names owned here. `view` is the compiler's
// picture of the block (its names are the variables' names).
struct s_common_record {
    int32_t segment = 0;
    int32_t reserved = 0;
    const char* name = nullptr;     // interned
    const char* definer = nullptr;  // interned; the empty name until a COMMON statement fills it
    c_common store;
    int32_t named = 0;
    s_common_block* view = nullptr; // made by the compiler services on first use
};

// One directory's "*.pro" files, as they were when the cache was made.
struct s_dir_cache {
    c_symbol_table file_texts;  // the file-name texts
    c_name_map files;           // file name -> order found
};

// The state other subsystems keep in the session until they are built: each operation is null
// until its owner installs it, and the session skips a null one.
struct s_session_seams {
    void (*delete_all_devices)(c_session& session) = nullptr;
    void (*delete_all_windows)(c_session& session) = nullptr;
    void (*destroy_all_widgets)(c_session& session) = nullptr;
    void (*device_select)(c_session& session, const char* name) = nullptr;  // null name: default
    // CDF, HDF4 and netCDF: code 0 start-up, 1 close every open file.
    void (*data_file_hooks[3])(c_session& session, int32_t code) = {nullptr, nullptr, nullptr};
};

class c_session {
public:
    // ---- start-up texts and names ----
    c_string<512> startup_text{};
    c_string<512> batch_text{};
    c_string<512> eval_text{};
    c_string<512> install_dir{};
    c_string<512> system_functions_path{};
    c_vector<const char*> command_names{};  // the executive-command names, command-table order
    uint32_t last_widget_id = 0;
    c_options* options = nullptr;           // owned
    int32_t last_columns = -1;
    uint8_t daemon = 0;
    uint8_t path_cache_enabled = 1;

    // ---- engine parts, owned once start-up has made them ----
    c_compiler* compiler = nullptr;
    c_compile_driver* compile_driver = nullptr;  // the compiler's driver (reports, finished units)
    c_vector<c_data*> segment_table{};      // session-owned segment bases; commons at 15 + n
    c_machine* executor = nullptr;
    c_module* main_module = nullptr;
    c_module* null_module = nullptr;
    c_input* user_input = nullptr;
    file_unit* unit_minus1 = nullptr;
    file_unit* unit_minus2 = nullptr;
    // How resolution compiles a routine file; the default uses compiler and compile_driver.
    routine_file_compiler compile_routine_file = compile_routine_file_default;

    // ---- name tables ----
    c_symbol_table file_names{};                  // texts of source-file names
    c_name_index<uint32_t> lambda_functions{};    // lambda source text -> slot
    c_name_index<uint32_t> lambda_procedures{};
    c_slot_table functions{};
    c_slot_table procedures{};
    // Named structures (names, descriptors by index), the layout numbering and the
    // anonymous-structure counter (starting at 2^63 - 1).
    c_struct_registry structures{};
    c_name_map source_files{};                    // file name (in file_names) -> file number
    c_vector<uint32_t> source_marks{};            // one per file number
    uint32_t new_file_mark = 0;
    c_compiled_files compiled_files{};            // routine files compiled to their end, by full path
    c_name_index<uint32_t> commons{};             // common name -> index
    std::vector<s_common_record*> common_blocks;
    c_sysvar_table sysvars{};                     // names, cells and !ERROR_STATE's cell
    c_name_index<uint32_t> libraries{};           // full path -> index
    c_vector<void*> library_handles{};
    c_name_index<uint32_t> shared_memory{};
    c_vector<void*> shared_memory_records{};
    c_name_index<uint32_t> semaphores{};
    c_vector<void*> semaphore_records{};
    c_name_index<uint32_t> path_cache{};          // interned absolute directory -> cache number
    std::vector<s_dir_cache*> dir_caches;
    c_vector<void*> dlm_list{};                   // nothing in this system adds to it
    c_vector<c_command*> commands{};
    c_msg_registry message_blocks{};
    c_vector<s_breakpoint> breakpoints{};
    c_heap* heap = nullptr;
    c_lun_table units;                            // the 131 unit records, LUN n at n + 2

    // ---- windows, widgets, devices (owned by their subsystems through the seams) ----
    c_vector<void*> widgets{};
    c_vector<void*> windows{};
    int32_t current_window = -1;
    void* current_device = nullptr;
    void* devices[session_device_kinds] = {};
    s_session_seams seams{};

    s_common_record* colors_common = nullptr;
    uint32_t max_arguments = 0;
    uint32_t max_keywords = 0;
    uint32_t lambda_counter = 0;
    uint32_t socket_state = 0;
    c_string<32> last_error{};
    c_vector<void*> timers{};
    c_vector<void*> finished_timers{};
    c_vector<void*> timer_events{};
    std::mutex lock;                              // timer threads post their firings under it
    uint32_t next_timer_id = 0;
    uint32_t reset_depth = 0;

    // Makes the tables, creates the unit records and installs the unit table and the structure
    // registry process-wide; the session becomes global_session.
    c_session();
    // Releases everything the session still holds, the engine parts included.
    ~c_session();
    c_session(const c_session&) = delete;
    c_session& operator=(const c_session&) = delete;

    // ---- source files ----
    // The file's number (new names numbered from 0 in order of registration); its mark becomes 2.
    uint32_t register_source_file(const char* path);
    // The name of file number n, or the empty text.
    const char* source_file_name(uint32_t number) const;

    // The name of the system variable held by a cell of the system-variable table; "" when no
    // name has its index. A cell outside the table raises E_AARANGE (plain).
    const char* sysvar_name(const c_data* cell) const;

    // ---- segment table ----
    // Stores a session-owned segment base, growing the table (new entries null) as needed.
    void set_segment(uint32_t segment, c_data* base);

    // ---- routine registry (routine_registry.cpp) ----
    int32_t register_function(const routine_record& record);
    int32_t register_procedure(const routine_record& record);
    int32_t alias_function(const char* alias, const char* existing);
    int32_t alias_procedure(const char* alias, const char* existing);
    int32_t function_slot(const char* name);
    int32_t procedure_slot(const char* name);
    void ensure_function_slot(const char* name);
    int32_t function_slot_checked(const char* name);
    int32_t procedure_slot_checked(const char* name);
    // The slot of a user routine; the name becomes the interned one.
    int32_t user_routine_index(const char*& name, int32_t kind);
    int32_t lambda_slot(const char* text, int32_t kind, bool& added);

    // Search and resolution.
    std::string find_in_path(const char* path_list, const char* name, uint32_t flags, int32_t glob_flags);
    std::string find_source_file(const char* name, bool missing_allowed, const char* path_list, int32_t glob_flags);
    std::string find_batch_or_source(const char* name, bool missing_allowed, int32_t glob_flags);
    bool class_define_available(const char* name);
    int32_t resolve_routine(const char* name, int32_t kind, uint32_t flags, bool no_error);
    // Compiles every routine that compiled code calls but that was never compiled; unresolved,
    // when given, receives the names that failed (a STRING array, or the empty string).
    void resolve_all(bool continue_on_error, c_data* unresolved);
    int32_t clear_path_cache();

    // ---- session services (session_services.cpp) ----
    file_unit* unit_by_lun(int32_t lun);
    int32_t get_free_lun();
    void apply_columns();
    void print_error(const c_error& error);
    void warn(const char* text);
    c_syscall* system_function(int32_t index) const;
    c_syscall* system_procedure(int32_t index) const;
    c_module* function_module(int32_t index) const;
    c_module* procedure_module(int32_t index) const;
    c_prog* function_unit(int32_t index) const;
    c_prog* procedure_unit(int32_t index) const;
    int32_t find_function(const char* interned_name) const;
    int32_t find_procedure(const char* interned_name) const;
    bool struct_is_a(uint32_t index, const char* name, int64_t& value) const;
    bool superclass_offset(uint32_t index, uint32_t superclass, int64_t& value) const;
    s_common_record* common_block(const char* interned_name);
    s_common_record* find_common(const char* interned_name) const;
    void* library(const char* interned_full_path);
    void* library_symbol(const char* path, const char* symbol);
    std::string argument_text() const;
    void set_breakpoint(int32_t file, int32_t line, int32_t after, int32_t once, int32_t on_recompile,
                        const char* condition);
    void clear_breakpoint(int32_t index);
    void clear_breakpoints(int32_t file, int32_t line);
    void enable_breakpoint(int32_t index, int32_t value);
    void enable_breakpoints(int32_t file, int32_t line, int32_t value);
    // Session reset: every common block freed (segments cleared), every library unloaded; the
    // tables stay usable.
    void clear_commons();
    void clear_libraries();
    // DLM_LOAD, DLM_REGISTER and the timer's busy mark call these; they do nothing.
    void dlm_load_hook(const char*) {}
    void dlm_register_hook(const char*) {}
    void timer_busy_hook() {}

    // ---- seams ----
    void delete_all_devices();
    void delete_all_windows();
    void destroy_all_widgets();
    void device_select(const char* name);
    void data_file_hooks(int32_t code);

    c_slot_table& table_of(int32_t kind) { return kind == 2 ? functions : procedures; }
    const c_slot_table& table_of(int32_t kind) const { return kind == 2 ? functions : procedures; }

private:
    void free_engine_parts();
};

// The main thread takes the session's end on itself (again and again, as its steps may): a watcher
// of a stuck ending that has already taken it ends the process, and the caller waits for that.
void claim_session_end();
// Ends the process with the stored exit status (EXIT's STATUS, 0 at start).
extern int32_t process_exit_status;
[[noreturn]] void exit_with_status();
// How EXIT, a closed console window and an ending signal leave: the history is saved (a failure
// there keeps nobody alive), then the process ends with the status.
[[noreturn]] void end_session(int32_t status);
// The same from the watcher of an ending signal while the session is stuck in one call: the
// history is saved and the process ends at once, without finishing files the call may be using.
[[noreturn]] void end_stuck_session(int32_t status);

}  // namespace tl
