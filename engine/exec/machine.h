// c_machine: the executor. The one object holding everything the byte-code machine needs between
// two instructions: the constant and scratch segments, call frames and variable segments, run
// levels with their argument frames, caches, the worker pool and the default random generator.
// One per process, made by the session after the heap.
#pragma once

#include "compiler/overload_names.h"
#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/object_vector.h"
#include "core/seg_vector.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/handle_tree.h"
#include "exec/machine_hooks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tl {

class c_tpool;
class c_random;
class c_subscript;
struct c_arena;
struct una_op_table;
struct bin_op_table;

inline constexpr uint32_t machine_constant_count = 24;
inline constexpr uint32_t machine_scratch2_count = 38;
inline constexpr uint32_t machine_scratch3_count = 32;
inline constexpr uint32_t machine_scratch_cells = 32;
inline constexpr uint32_t machine_regex_slots = 8;
inline constexpr uint32_t machine_una_slots = 15;
inline constexpr uint32_t machine_bin_slots = 20;
inline constexpr uint32_t machine_call_caches = 10;
inline constexpr uint32_t machine_callback_pools = 3;
inline constexpr uint32_t machine_pool_positions = 14;
inline constexpr int64_t machine_scratch_minimum = 8388608;

// Constant slots of storage segment 1.
enum e_constant_slot : uint32_t {
    CONST_UNDEF = 0,
    CONST_EMPTY_STRING = 1,
    CONST_NULL = 2,
    CONST_BYTE_0 = 3,
    CONST_INT_0 = 4,
    CONST_LONG_0 = 5,
    CONST_ONE_FIRST = 6,  // slot 6 + type code: the value 1 of each numeric type
    CONST_INT_2 = 18,
    CONST_LONG_2 = 19,
    CONST_INT_M1 = 20,
    CONST_LONG_M1 = 21,
    CONST_INT_M2 = 22,
    CONST_LONG_M2 = 23,
};

// The time-stamp counter of the profile clocks.
uint64_t machine_clock();

// The class name of values that are no objects, by type code (the empty name for STRUCT, OBJREF
// and undefined). Filled by the first executor construction.
const char* type_class_name(int32_t type);


// Scratch of structure-layout serialisation.
struct s_layout_writer {
    int64_t position = 0;
    int64_t length = 0;
    const char* key = nullptr;
    c_arena* arena = nullptr;
};

// One nested run of the machine.
struct s_run_level {
    c_data* keyword_temps = nullptr;  // keyword_capacity undefined cells
    c_data** pointers = nullptr;      // positional, keyword and caller slots: 2a + 2n + 2 entries
    c_arg arg;
    uint32_t positional_capacity = 0;
    uint32_t keyword_capacity = 0;
    uint32_t keyword_cell_count = 0;     // cells in keyword_temps
    // Copies of literal arguments of a built-in call: positional_capacity cells, then one per
    // keyword slot; released after the call.
    c_data* literal_copies = nullptr;
    uint32_t literal_copy_count = 0;
    c_vector<c_data*> retired_cells;     // replaced keyword blocks: frames may still point there
    c_vector<c_data**> retired_pointers; // replaced pointer arrays
    c_vector<const char*>* raw_keywords = nullptr;
};

// Run modes of set_run_mode.
struct s_run_modes {
    int32_t profile_system = 0;  // 's'
    int32_t profile_user = 0;    // 'r'
    int32_t count_lines = 0;     // 'l'
    int32_t coverage = 0;        // 'c'
    int32_t mode_i = 0;          // 'i'
    int32_t profiling = 0;       // any of the three profiles
    int32_t mode_t = 0;          // 't'
    int32_t step_count = 0;      // 'S' and 'O'
    int32_t step_depth = 0;      // frame depth recorded by 'O'
    int32_t mode_x = 0;          // 'x'
    int32_t mode_p = 0;          // 'p'
};

// Math condition bits.
enum e_math_condition : uint32_t {
    MATH_INT_DIVIDE = 1,
    MATH_FLOAT_DIVIDE = 2,
    MATH_OVERFLOW = 4,
    MATH_INVALID = 8,
    MATH_ALL = 15,
};

// Frames a call stack may hold unless TL_CALL_DEPTH sets another limit.
inline constexpr uint64_t default_call_depth_limit = 100000;

class c_machine {
public:
    // ---- clocks ----
    uint64_t clock_events = 0;
    uint64_t clock_run = 0;
    uint64_t clock_reset = 0;
    uint64_t clock_entry = 0;
    uint64_t clock_switch = 0;
    c_vector<uint64_t> entry_clocks;

    c_session* session = nullptr;
    c_compiler* compiler = nullptr;
    c_module* null_module = nullptr;

    // ---- segments 1 to 3 ----
    c_data constants[machine_constant_count];
    c_data scratch2[machine_scratch2_count];
    c_data scratch3[machine_scratch3_count];

    int32_t except_level = 1;
    int32_t quiet = 0;
    file_unit* out_unit = nullptr;
    file_unit* err_unit = nullptr;
    c_random* random = nullptr;
    c_heap* heap = nullptr;
    c_handle_table* handles = nullptr;
    s_layout_writer layout_writer;
    c_data* scratch_cells = nullptr;

    // ---- operator work area ----
    int64_t scratch_max[machine_scratch3_count] = {};
    int64_t extra_max[2] = {};
    c_data* scratch3_table[machine_scratch3_count] = {};
    const una_op_table* una_tables[machine_una_slots] = {};
    const bin_op_table* bin_tables[machine_bin_slots] = {};
    c_tpool* pool = nullptr;
    c_object_vector<c_data, stack_cell_traits<c_data>> eval_temps_una;
    c_object_vector<c_data, stack_cell_traits<c_data>> eval_temps_bin;
    c_object_vector<c_data, stack_cell_traits<c_data>> eval_temps_list;
    void* regex_cache[machine_regex_slots] = {};

    // ---- running ----
    c_exec* unit = nullptr;
    const code_unit* ip = nullptr;
    const code_unit* resume_ip = nullptr;
    const char* routine_name = nullptr;
    uint32_t call_progress = 0;
    // Index of the frame whose built-in routine runs innermost, -1 none: language code that
    // built-in runs makes its frame's cells held (see c_exec::native_holds), and the frames its
    // by-reference arguments (in the run level's argument frame) lie in.
    int64_t builtin_frame = -1;
    uint32_t segment_top = segment_bottom;
    int32_t statement_count = 0;
    int32_t error_in_call = 1;
    c_frame_var_stack frame_vars;
    s_run_modes modes;
    c_cell_stack segments;  // its size is the end of the cells in use
    c_data** segment_table = nullptr;
    c_data spare_cell;
    void* scratch_block = nullptr;
    int64_t scratch_size = 0;
    c_arg arg_frame;
    c_dims dims_buffer;
    c_subscript* subscript = nullptr;

    // ---- argument binding scratch ----
    c_vector<uint64_t> bind_scratch;
    const char* name_extra = nullptr;
    const char* name_ref_extra = nullptr;
    const char* name_strict_extra = nullptr;
    c_vector<uint64_t> extra_scratch;
    uint32_t max_positional = 0;
    uint32_t max_call_keywords = 0;
    uint32_t max_keywords = 0;
    c_vector<uint64_t> keyword_seen;
    uint64_t* bind_words = nullptr;
    uint64_t bind_word_count = 0;
    c_vector<uint64_t> bind_values;
    c_vector<uint64_t> bind_tags;

    // ---- frames ----
    s_call_frame* frames = nullptr;
    s_call_frame* frames_last = nullptr;
    s_call_frame* frame = nullptr;
    // The frame the outermost run started on: frames up to it belong to runs stopped before
    // (kept for .CONTINUE), the frames above it to the code running now.
    int64_t run_base_frame = 0;
    // Most frames above $MAIN$: a runaway recursion stops here, long before memory runs out.
    uint64_t call_depth_limit = default_call_depth_limit;
    uint32_t max_system_keywords = 0;

    // ---- run levels and the views into the current one ----
    s_run_level** run_levels = nullptr;
    uint32_t run_level_capacity = 0;
    uint32_t run_level = 0;
    s_run_level* run_level_current = nullptr;
    c_data** arg_values = nullptr;
    c_data** keyword_slots = nullptr;
    c_data** caller_slots = nullptr;
    c_data* keyword_temps = nullptr;
    c_data* literal_copies = nullptr;   // the level's copies of literal arguments
    uint32_t literal_copy_count = 0;
    uint32_t literal_keyword_base = 0;  // index of keyword slot 0's copy among them
    c_arg* arg_frame_current = nullptr;
    c_vector<const char*>* raw_keywords = nullptr;

    // ---- call API caches ----
    c_vector<c_exec*> callback_pools[machine_callback_pools];
    c_vector<c_exec*> command_cache;
    c_vector<c_exec*> call_caches[machine_call_caches];
    void** assign_contexts = nullptr;
    int64_t assign_context_count = 0;
    int64_t pool_positions[machine_pool_positions] = {};
    int64_t assign_depth = -1;
    int64_t callback_depth = 0;
    uint32_t timer_pending = 0;
    const char* name_null = nullptr;
    c_vector<void*> hash_iterators;

    // ---- method lookup ----
    c_string_list overload_names;
    const char* overload_symbols[overload_name_count] = {};
    int32_t object_entries[overload_name_count] = {};  // VUV_OBJECT's default methods
    int32_t list_entries[overload_name_count] = {};
    int32_t hash_entries[overload_name_count] = {};
    int32_t overload_guard[4] = {};

    // ---- arithmetic conditions ----
    uint32_t math_errors = 0;  // accumulated condition bits

    // The segment table used when the session has none to offer.
    c_data* own_segment_table[64] = {};

    // ---- construction ----
    c_machine(c_session* session, c_heap* heap);
    ~c_machine();
    c_machine(const c_machine&) = delete;
    c_machine& operator=(const c_machine&) = delete;

    c_data& constant(uint32_t slot) { return constants[slot]; }

    // ---- modes and clocks ----
    void set_run_mode(char letter, int32_t value);
    void reset_profile();
    void reset_after_session_reset();
    void clear_scratch();
    // The running maximum of a scratch cell (index >= 0) or of a fallback slot takes the value
    // when it is larger.
    void track_max(int32_t scratch_index, int32_t fallback_slot, int64_t value);
    // Index among the scratch3 cells when the cell's storage kind is 3, else -1.
    int32_t scratch_index(const c_data* cell) const;

    // ---- run levels ----
    s_run_level* push_run_level();
    void pop_run_level();
    void reserve_run_level(s_run_level& level, uint32_t positional, uint32_t keywords);
    void select_arg_frame();
    void note_call_counts(uint32_t positional, uint32_t keywords);

    // ---- frames and segments ----
    int32_t frame_depth() const { return int32_t(frame - frames); }
    uint32_t segments_end() const { return segments.size; }
    // A larger frame array (n + n/8 + 64 records, at most the depth limit allows); the current
    // frame stays the same record. E_FAILED past call_depth_limit.
    void grow_frames();
    // Sets call_depth_limit; the frame array then grows (and fails) exactly at the limit.
    void set_call_depth_limit(uint64_t limit);
    // The current frame keeps ip as its return position; a fresh frame for callee becomes current.
    // Inline: every user call and return goes through these.
    void push_frame(c_exec* callee) {
        if (frame == frames_last) grow_frames();
        s_call_frame* f = frame;
        f->return_ip = ip;
        ++f;
        frame = f;
        f->clear();
        f->unit = callee;
        unit = callee;
    }
    // Drops the current frame (with its extra keyword records); unit and ip come from the one below.
    void pop_frame() {
        if (frame == frames) raise_error(E_INTERN);
        if (frame->flags & FRAME_OWNS_EXTRA) release_frame_extras(*frame);
        s_call_frame* f = frame - 1;
        frame = f;
        unit = f->unit;
        ip = f->return_ip;
    }
    void pop_frame_simple();
    // A variable segment on top of the stack for the current frame; returns its first variable.
    c_data* new_segment(uint32_t vars, uint32_t temps, uint32_t hidden);
    // new_segment's common case inline: the segment fits in the chunk holding the stack's end.
    [[gnu::always_inline]] c_data* push_segment(uint32_t vars, uint32_t temps, uint32_t hidden) {
        const uint32_t end = segments.size;
        const uint64_t need = 1 + uint64_t(temps) + hidden + vars;
        const uint32_t k = seg_chunk_of(end);
        // Cells from end to the chunk's last one; the first chunk past capacity has none yet.
        const uint64_t room = (uint64_t(2) << k) - 1 - end;
        if (end >= segments.capacity || need > room || (temps | hidden) > 0xffff) [[unlikely]]
            return new_segment(vars, temps, hidden);
        // Cells past the end are in their released state; the header owns nothing.
        c_data* head = segments.chunks[k] + (uint64_t(end) + 1 - (uint64_t(1) << k));
        segments.size = end + uint32_t(need);
        head->flags = c_data::SCALAR | uint32_t(ULONG);
        head->aux = 0;
        head->pointer_word = nullptr;
        const s_segment_header h{vars, hidden | (temps << 16), 0, segment_top};
        std::memcpy(head->value.bytes, &h, sizeof h);
        // Each run starts at its own bound, so none waits for where the one before ended.
        c_data* const temps_end = head + 1 + temps;
        c_data* const hidden_end = temps_end + hidden;
        c_data* const vars_end = hidden_end + vars;
        for (c_data* cell = head + 1; cell != temps_end; ++cell)
            cell->flags = c_data::FLAGS_UNDEF | (STORAGE_TEMP << c_data::SEGM_SHIFT);
        for (c_data* cell = temps_end; cell != hidden_end; ++cell)
            cell->flags = c_data::FLAGS_UNDEF | (STORAGE_HIDDEN << c_data::SEGM_SHIFT);
        for (c_data* cell = hidden_end; cell != vars_end; ++cell)
            cell->flags = c_data::FLAGS_UNDEF | (STORAGE_LOCAL << c_data::SEGM_SHIFT);
        segment_top = end;
        s_call_frame* f = frame;
        f->segment = int32_t(end);
        f->segment_head = head;
        return hidden_end;
    }
    // count more variables for the newest segment: in place within the stack's reserved run,
    // else within its chunk; a segment with too little room there moves to a larger one.
    void grow_segment(uint32_t count);
    // count more variables for the segment whose header is at `header`, the newest or one below
    // it: the segments above it move up to make room, each to the first place after the one
    // below where its cells lie adjacent (the frames and every cell reference follow). Returns
    // the segment's header index afterwards (it moves too when its run cannot hold it grown),
    // 0 with nothing changed when a segment that would move is held by a built-in (FRAME_HELD).
    uint32_t grow_segment_at(uint32_t header, uint32_t count);
    // The index of the frame below `below` whose variables hold cell, -1 when none does (the
    // cell is a temporary, on the heap, in a common block or in a frame at or above `below`).
    int64_t frame_of_cell(const c_data* cell, int64_t below);
    // Segment table entries 4 to 7 for a unit's stored cells; returns entry 7.
    c_data* install_unit_segments(c_exec* owner);
    void install_frame_segments(c_exec* running);
    void install_segment_at(c_exec* running, uint32_t header);
    // The same for the segment whose header cell is head (the newest one at a call).
    void install_segment_head(c_exec* running, c_data* head);
    // Returns from a first or a recursive activation; both give the instruction after the call.
    // With a returned value staged in spare_cell, the caller's old value in the call's result
    // goes before the callee's cells, as every road of a return orders the releases.
    const code_unit* leave_routine(bool with_value = false);
    const code_unit* leave_recursive_routine(bool with_value = false);
    // That release, once the frame is popped, the caller's cells installed and the callee's not
    // yet released; a value that refers to the result's own cell, or to none, leaves it alone.
    // A value that refers to a heap variable is made a copy first: the callee's pointers may
    // take the variable with them.
    void release_old_result();
    // The cell a call's result goes into (what its result operand refers to), through the
    // installed segments; null when there is none. Found anew where it is needed: releases in
    // between may run CLEANUP code that moves the caller's cells.
    c_data* call_result_cell(const code_unit* call) const;
    // Leaves the current frame by its unit's kind; false when it is frame 0 or of no known kind.
    bool pop_one_frame();
    void reset_to_main();
    // Whether the unit has an activation in the code running now (not only in a stopped run).
    bool runs_now(const c_exec* unit) const;
    // $MAIN$ got new code: a run stopped in its old code, or in routines it called, cannot go on.
    void main_code_replaced();
    void mark_catch();
    int32_t scope_level() const;
    // Level 0 the current scope, n > 0 the n-th routine frame from the bottom, n < 0 counted down
    // from the current routine; null when there is none.
    c_exec* module_at_level(int32_t level, int32_t* segment_index) const;
    bool in_lifecycle_method() const;
    s_call_frame* find_command_frame(const c_exec* command) const;
    c_exec* next_command_unit(const c_exec* after) const;
    void* assign_context_at(int64_t index, int32_t& kind) const;

    // ---- method lookup and overload names ----
    // The overload-name table and the default methods of the root object class, LIST and HASH.
    void init_overload_names();
    // CLASS::METHOD for the class, then its superclasses in order; 0 when absent and quiet, else
    // E_RESOLVE. inherited is 1 when a superclass answered.
    int32_t find_method(int32_t class_index, const char* method, int32_t kind, int32_t& inherited, bool quiet);
    int32_t find_overload_method(c_data& object, int32_t id);
    int32_t overload_for_operator(c_data& object, int32_t id, int32_t& is_object);
    int32_t find_cleanup_method(c_struct_desc* desc);
    // True when the running routine's name begins with the class's name, or a superclass's, and "::".
    bool is_method_of_class(int32_t class_index) const;
    void alias_routine(const char* name, uint32_t name_length, const char* target, uint32_t target_length,
                       bool system, bool function);

    // ---- compound assignment and arithmetic conditions ----
    c_data* compound_assign(int32_t code, c_data& target, c_data& right);
    uint32_t check_math(const char* label, uint32_t mask, bool keep, bool quiet_check);
    void print_math_warnings(const char* suffix, uint32_t conditions);
    void warn(const char* text);
    void assign_sysvar(const char* name, c_data& value, c_data& variable);
    // A value into a system variable by the assignment rules of its name (the variable's cell
    // found in the session's table).
    void store_sysvar(c_data& variable, c_data& value);

    // ---- running units (machine_run.cpp) ----
    int32_t argument_names = 1;  // error messages may name the failing instruction's arguments
    int32_t stop_kept = 0;       // a stopped run left its frames and ip for .CONTINUE
    uint64_t error_halts = 0;    // runs halted at the top by an unhandled error (the exit status)
    // A STOP, breakpoint or step end inside an EXECUTE or call unit that no prompt holds (a
    // statement of a batch file or a text), whose traceback is shown: the built-in call that ran
    // the unit finishes, then its caller stops quietly.
    int32_t stop_after_call = 0;
    int32_t stop_shown = 0;      // the traceback of the stop being handled is shown already
    // 1 ran to its end, 0 stopped or ended at an EXECUTE or call-unit boundary.
    int run(c_exec* code);
    int continue_run();
    int step_run();
    // Traceback lines on an output unit; max_frames 0 means all frames.
    void print_traceback(file_unit* out, const char* header, int32_t max_frames);
    // Names of values for messages; the texts stay valid until the next call.
    const char* argument_name(int32_t index, bool with_common);
    // The value that argument index designates in the failing instruction, while it is still
    // defined; null when there is none to look at.
    const c_data* argument_value(int32_t index);
    // The upper-case name of the keyword a negative argument index designates in the failing
    // built-in call; empty when there is none.
    const char* keyword_name(int32_t index);
    const char* operand_name(uint64_t operand, bool with_common, c_exec* owner);

    // ---- calls from native code through pooled call units (call_api.cpp) ----
    void call_function(int32_t index, int32_t n, c_data* const* values, c_data& result);
    void call_procedure(int32_t index, int32_t n, c_data* const* values);
    void call_function_1(int32_t index, c_data& value, c_data& result);
    void call_function_2(int32_t index, c_data& a, c_data& b, c_data& result);
    void call_function_3(int32_t index, c_data& a, c_data& b, c_data& c, c_data& result);
    void call_procedure_1(int32_t index, c_data& value);
    // Keyword pairs go by their interned names; a failure inside the procedure fails the
    // caller's statement (SAVE's and RESTORE's library procedures).
    void call_procedure_with_keywords(int32_t index, int32_t n, c_data* const* values, int32_t nkw,
                                      const char* const* keyword_names, c_data* const* keywords);
    void call_function_with_keywords(int32_t index, int32_t n, c_data* const* values, int32_t nkw,
                                     const char* const* keyword_names, c_data* const* keywords, c_data& result);
    // Keywords, when given, go by their interned names (OBJ_DESTROY's keywords to CLEANUP).
    void call_method_procedure(int32_t index, c_data& self, int32_t n, c_data* const* values, int32_t nkw = 0,
                               const char* const* keyword_names = nullptr, c_data* const* keywords = nullptr);
    void get_property(c_data& object, const char* name, c_data& result);
    void set_property(c_data& object, const char* name, c_data& value);
    void run_call_unit(c_exec* code, c_data* const* values, int32_t count);

private:
    void build();
    void teardown();
    void refresh_views();
    void release_frame_extras(s_call_frame& f);
    void finish_leave_profile(c_exec* leaving);
    // installed: the caller's segments are in place already (a recursive caller's unless its
    // segment grows).
    const code_unit* finish_leave(bool installed = false);
    void write_err_line(const char* text, size_t length);
};

// The process-wide executor (null when none exists).
extern c_machine* global_machine;

// References held by running code into cells that moved are pointed at the cells' new places
// (the program units' unit_cells_moved, installed when an executor is made). Cells move only when
// a unit's cells are rebuilt, grow without an address range to grow in (c_cell_block), take or
// give back a routine's range while it does not run (exec/cell_ranges.h), or lie in segments above
// one that grows (grow_segment_at).
void follow_moved_cells(const c_data* old_first, uint64_t count, c_data* new_first);
// Cells that moved together: count cells from old_first now stand from new_first.
struct s_moved_run {
    const c_data* old_first;
    uint64_t count;
    c_data* new_first;
};
// follow_moved_cells for several moved segments of the cell stack at once, sorted by old_first;
// a run's first cell is its segment's header, which nothing refers to.
void follow_moved_segments(const s_moved_run* runs, uint64_t count);
// The same for cell blocks that moved apart from each other (their first cells included).
void follow_moved_blocks(const s_moved_run* runs, uint64_t count);
// The variable cells of the activation of module (a routine's scope) whose frame has segment
// index segment_index (0: its first activation, in the module's own cells), and how many there
// are. complete: a later activation whose segment has fewer variables than the module (entered
// while it did not run) gets the missing ones first; E_OOM when a built-in holds a segment that
// would move.
c_data* activation_variables(c_machine& m, c_exec* module, int32_t segment_index, uint32_t& count, bool complete);
// The program units' unit_segments_hold: every held frame of the module's later activations has
// room for count variables in the run its segment lies in (it grows there, at once or on return).
bool segments_hold_variables(c_exec* module, uint64_t count);

// A cell with a fixed value refuses stores: E_FIXVAL naming the cell.
void require_writable(c_data& cell);

}  // namespace tl
