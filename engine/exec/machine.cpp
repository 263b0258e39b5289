/*
 * Builds, resizes and tears down the state an executor runs on: constant and scratch cells, the
 * segment stack, call frames, run levels, the worker pool and the operator tables. Construction
 * follows a fixed order, ends by publishing the machine in global_machine, and goes through the
 * same teardown as destruction when a step throws. Other subsystems are reached through the
 * replaceable table machine_hooks, and free callbacks find the machine through global_machine. Run
 * levels hold the argument blocks of built-in calls; the block pointers cached in the machine must
 * be refreshed whenever the current level or its blocks change. When cells are moved elsewhere, a
 * walk over the running state rewrites the addresses that pointed at them.
 */
#include "exec/machine.h"

#include "core/allocation_failure.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/memory.h"
#include "core/symbol_table.h"
#include "core/tpool.h"
#include "compiler/code_unit.h"
#include "compiler/compile_services.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "exec/cell_ranges.h"
#include "exec/link_pass.h"
#include "exec/random_mt.h"
#include "ops/bin_op_driver.h"
#include "ops/matmul.h"
#include "ops/op_tables.h"
#include "session/session.h"
#include "subscript/subscript_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace tl {

// ---- services of later subsystems: the stand-ins ---------------------------------------------------

namespace {

// A null result is a valid answer here: build then falls back to the machine's own_segment_table.
c_data** no_segment_table(c_session*) { return nullptr; }
c_exec* no_main_unit(c_session*) { return nullptr; }
c_module* no_null_module(c_session*) { return nullptr; }
file_unit* no_unit(c_session*, int32_t) { return nullptr; }
// With these figures build asks for 1 * 32 * 32768 = 1048576 bytes of shared scratch, unless its
// minimum or the pool's own need is larger.
void default_host(c_session*, int32_t& processors, int32_t& extra, int32_t& l1_kib) {
    processors = 1;
    extra = 0;
    l1_kib = 32;
}
void no_profiles(c_session*) {}
int32_t no_routine(c_session*, const char*, int32_t) { return 0; }
// A quiet lookup reports failure by returning 0; otherwise the name is put into an E_RESOLVE
// error.
int32_t no_resolve(c_session*, const char* name, int32_t, bool quiet) {
    if (!quiet) raise_error_text(E_RESOLVE, name);
    return 0;
}
void no_alias(c_session*, int32_t, int32_t, int32_t) {}
int64_t no_generation(c_compiler*) { return 0; }
void plain_command_pop(c_machine& m) { m.pop_frame(); }
void no_flush(c_heap*) {}
c_struct_desc* no_object_class(c_heap*, s_heap_handle) { return nullptr; }
// Without logical units the lines go to the process's error stream.
void stderr_line(file_unit*, const char* text, size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fputc('\n', stderr);
}
void no_free(void*) {}

// The record starts value-initialised, so a hook that gets no assignment below is null rather than
// indeterminate.
s_machine_hooks default_machine_hooks() {
    s_machine_hooks h{};
    h.segment_table = no_segment_table;
    h.main_unit = no_main_unit;
    h.null_module = no_null_module;
    h.unit_by_lun = no_unit;
    h.host_figures = default_host;
    h.reset_routine_profiles = no_profiles;
    h.find_routine = no_routine;
    h.resolve_routine = no_resolve;
    h.routine_slot = no_routine;
    h.routine_slot_checked = no_routine;
    h.make_alias = no_alias;
    h.overload_generation = no_generation;
    h.unit_view = program_unit_view;
    h.command_pop = plain_command_pop;
    h.destroy_unit = destroy_program_unit;
    h.syscall_name = syscall_unit_name;
    h.flush_pending_releases = no_flush;
    h.releases_waiting = nullptr;
    h.object_class = no_object_class;
    h.write_line = stderr_line;
    // Compound assignment reaches the same operator entries as the operator instructions.
    for (int32_t k = 0; k < machine_binary_entry_count; ++k) h.binary[k] = machine_binary_entries[k];
    h.matrix_multiply = machine_matrix_multiply;
    h.regex_free = no_free;
    h.free_assign_context = no_free;
    return h;
}

}  // namespace

// Hooks are read at each use, but build stores some results (segment table, null module, output
// units, main unit) in the machine. Replacing one of those hooks later affects only machines built
// afterwards.
s_machine_hooks machine_hooks = default_machine_hooks();
void restore_machine_hooks() { machine_hooks = default_machine_hooks(); }

// Set as soon as build has succeeded and cleared by the teardown of the same machine. Callbacks
// that carry no machine argument go through it and must cope with null.
c_machine* global_machine = nullptr;

// The unit depends on the platform: processor time-stamp ticks on x86, steady_clock ticks
// elsewhere. Only differences between two readings of the same process mean anything.
uint64_t machine_clock() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Returns without effect for a cell that lacks FIXVAL. The name is looked up only for system
// variables, and only with a live machine and session; when there is none, the error carries the
// cell alone.
void require_writable(c_data& cell) {
    if (!(cell.flags & c_data::FIXVAL)) return;
    // A read-only system variable names itself.
    const char* name = cell.storage_kind() == STORAGE_SYSVAR && global_machine && global_machine->session
                           ? global_machine->session->sysvar_name(&cell)
                           : nullptr;
    if (name) raise_error_cell_text(E_FIXVAL, &cell, name);
    raise_error_cell(E_FIXVAL, &cell);
}

// ---- class names of plain values -------------------------------------------------------------------

namespace {

// Indexed by type code, so the order must match the type numbering. Codes 13, 15 and 16 hold an
// empty text because they have no class name here.
constexpr const char* type_class_texts[type_table_size] = {
    "VUV_BYTE", "VUV_SBYTE", "VUV_UINT",     "VUV_INT",    "VUV_ULONG",  "VUV_LONG",
    "VUV_FLOAT", "VUV_DOUBLE", "VUV_ULONG64", "VUV_LONG64", "VUV_COMPLEX", "VUV_DCOMPLEX",
    "VUV_STRING", "",          "VUV_POINTER", "",           ""};

// Shared by the whole process and filled by the first build that gets that far. The flag is set
// after the loop, so if interning raises halfway, the next build fills the table again from the
// start.
const char* type_class_names[type_table_size] = {};
bool type_class_names_filled = false;

// The symbol table must exist before a machine is built, because build interns several names;
// without it this raises an internal error.
const char* intern_name(const char* text) {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return global_symbols->intern_cstr(text);
}

// Turns a failed allocation into the engine's own E_OOM error, with the size of the record as its
// number, so callers never receive a null pointer.
template <typename T, typename... A>
T* make_record(A&&... args) {
    try {
        return new T(static_cast<A&&>(args)...);
    } catch (const std::bad_alloc&) {
        raise_error_number(E_OOM, int64_t(sizeof(T)));
    }
}

}  // namespace

// Yields the empty text for a type outside the table and also before the first machine has filled
// the names, so the result can be used without a null test.
const char* type_class_name(int32_t type) {
    if (type < 0 || type >= type_table_size || !type_class_names_filled) return empty_text();
    return type_class_names[type];
}

// ---- construction and teardown ---------------------------------------------------------------------

namespace {

// The compiler's notes of call maxima go to the process's executor.
void note_compiled_calls(uint32_t positional, uint32_t keywords) {
    if (global_machine) global_machine->note_call_counts(positional, keywords);
}

// The maximum only grows. Here keyword_seen is treated as 32 bits per element: 40 parameters need
// more than one word, and ((40 + 16) >> 5) + 1 gives 2 words, or 64 bits. The added 16 leaves some
// room before the next resize.
void note_compiled_keyword_parameters(uint32_t count) {
    c_machine* m = global_machine;
    if (!m || count <= m->max_keywords) return;
    m->max_keywords = count;
    if (32 * m->keyword_seen.size < m->max_keywords)
        m->keyword_seen.resize_fill(((m->max_keywords + 16) >> 5) + 1, 0);
}

}  // namespace

c_machine::c_machine(c_session* owner, c_heap* owner_heap) {
    session = owner;
    heap = owner_heap;
    // C++ does not run the destructor of an object whose constructor throws, so both handlers call
    // teardown themselves to release whatever build had already made.
    try {
        build();
    } catch (const std::bad_alloc& e) {
        teardown();
        throw allocation_error(e);
    } catch (...) {
        teardown();
        throw;
    }
    // Published only after build succeeded, so callbacks never find a half-built machine through
    // it. The function pointers below are process-wide, and a machine built later takes them over.
    global_machine = this;
    call_maxima_notes.call_counts = note_compiled_calls;
    call_maxima_notes.keyword_parameters = note_compiled_keyword_parameters;
    unit_cells_moved = follow_moved_cells;
    unit_segments_hold = segments_hold_variables;
    address_reservation_reclaim = reclaim_idle_cell_ranges;
}

c_machine::~c_machine() {
    // The test must come before teardown, which clears global_machine. A machine that is no longer
    // the global one leaves the reclaim callback to its successor.
    if (global_machine == this) address_reservation_reclaim = nullptr;
    teardown();
}

namespace {

// A linear search by name, used only while building. Null means no table has that name, and build
// stores that null in the operator's slot.
const bin_op_table* find_bin_table(const char* name) {
    for (int i = 0; i < bin_op_table_count; ++i)
        if (std::strcmp(bin_op_tables[i].name, name) == 0) return bin_op_tables[i].table;
    return nullptr;
}
const una_op_table* find_una_table(const char* name) {
    for (int i = 0; i < una_op_table_count; ++i)
        if (std::strcmp(una_op_tables[i].name, name) == 0) return una_op_tables[i].table;
    return nullptr;
}

// Operator table slots by opcode: binary opcodes 0-16, unary opcodes 17-27.
constexpr const char* bin_slot_names[] = {"add", "sub", "mul", "div", "mod",     "pow",    "min",    "max", "eq",
                                          "ne",  "ge",  "gt",  "le",  "lt",      "bit_and", "bit_or", "bit_xor"};
// The position is the opcode minus 17: neg (17) is slot 0 and tan (27) is slot 10. Reordering the
// names would bind opcodes to the wrong operator.
constexpr const char* una_slot_names[] = {"neg", "bit_not", "log_not", "abs", "alog", "alog10",
                                          "cos", "exp",     "sin",     "sqrt", "tan"};

}  // namespace

// The steps depend on each other: segments are filled before their headers are written, the main
// unit is fetched before frame 0 takes it, and the scratch block exists before the pool is given
// it. Any step may throw, and the constructor then calls teardown on what exists.
void c_machine::build() {
    // 1. The three fixed segments.
    entry_clocks.clear();
    compiler = nullptr;
    for (auto& c : constants) c.flags = c_data::FLAGS_UNDEF | (STORAGE_CONST << c_data::SEGM_SHIFT);
    for (auto& c : scratch2) c.flags = c_data::FLAGS_UNDEF | (STORAGE_REG << c_data::SEGM_SHIFT);
    // The storage kind set here is what scratch_index later tests to recognise these cells, so it
    // has to stay on them.
    for (auto& c : scratch3) c.flags = c_data::FLAGS_UNDEF | (STORAGE_ALU << c_data::SEGM_SHIFT);
    // Each slot starts at its own cell. Slots can be pointed at other cells later; clear_scratch
    // restores this arrangement.
    for (uint32_t i = 0; i < machine_scratch3_count; ++i) scratch3_table[i] = &scratch3[i];

    // 2. The handle table with its reserved entry.
    handles = make_record<c_handle_table>();
    handles->init();
    except_level = 0;
    quiet = 0;
    call_progress = 0;

    // 3. The constants, then made read-only.
    constants[CONST_EMPTY_STRING].set_empty_string();
    constants[CONST_NULL].set_null();
    constants[CONST_BYTE_0].set_byte(0);
    constants[CONST_INT_0].set_int(0);
    constants[CONST_LONG_0].set_long(0);
    // The ones are laid out by type code, so the constant 1 of a given type is found as
    // CONST_ONE_FIRST plus the type, without a switch.
    constants[CONST_ONE_FIRST + uint32_t(BYTE)].set_byte(1);
    constants[CONST_ONE_FIRST + uint32_t(SBYTE)].set_sbyte(1);
    constants[CONST_ONE_FIRST + uint32_t(UINT)].set_uint(1);
    constants[CONST_ONE_FIRST + uint32_t(INT)].set_int(1);
    constants[CONST_ONE_FIRST + uint32_t(ULONG)].set_ulong(1);
    constants[CONST_ONE_FIRST + uint32_t(LONG)].set_long(1);
    constants[CONST_ONE_FIRST + uint32_t(FLOAT)].set_float(1.0f);
    constants[CONST_ONE_FIRST + uint32_t(DOUBLE)].set_double(1.0);
    constants[CONST_ONE_FIRST + uint32_t(ULONG64)].set_ulong64(1);
    constants[CONST_ONE_FIRST + uint32_t(LONG64)].set_long64(1);
    constants[CONST_ONE_FIRST + uint32_t(COMPLEX)].set_complex(1.0f, 0.0f);
    constants[CONST_ONE_FIRST + uint32_t(DCOMPLEX)].set_dcomplex(1.0, 0.0);
    constants[CONST_INT_2].set_int(2);
    constants[CONST_LONG_2].set_long(2);
    constants[CONST_INT_M1].set_int(-1);
    constants[CONST_LONG_M1].set_long(-1);
    constants[CONST_INT_M2].set_int(-2);
    constants[CONST_LONG_M2].set_long(-2);
    // Comes after the last set call, since the values must be in place before the cells are marked
    // as fixed.
    for (auto& c : constants) c.flags |= c_data::FIXED_MASK;

    // 4. Modes, the first entry clock, the segment table and the logical units.
    modes = s_run_modes{};
    entry_clocks.push_back(0);
    // The table may belong to the session. Its first three kinds of entry are pointed at cells
    // inside this machine, so they are valid only as long as the machine lives.
    segment_table = machine_hooks.segment_table(session);
    if (!segment_table) segment_table = own_segment_table;
    segment_table[SEG_CONSTANTS] = constants;
    segment_table[SEG_SCRATCH2] = scratch2;
    segment_table[SEG_SCRATCH3] = scratch3;
    null_module = machine_hooks.null_module(session);
    out_unit = machine_hooks.unit_by_lun(session, -1);
    err_unit = machine_hooks.unit_by_lun(session, -2);

    // 5. The default random generator.
    random = random_create_default();

    // 6.
    reset_profile();

    // 7. The segment stack: a header covering cells 1..1022, and the bottom header at 1023.
    // Without the range the stack grows by chunks, and a segment that outgrows its chunk moves.
    segments.reserve_run(segment_stack_reserved_chunks);
    // The cells must exist before the two headers are written through at().
    for (uint32_t i = 0; i < segment_stack_initial; ++i) segments.push();
    s_segment_header{segment_bottom - 1, 0, 0, 0}.write(segments.at(0));
    s_segment_header{0, 0, 0, 0}.write(segments.at(segment_bottom));
    segment_top = segment_bottom;

    // 8.
    unit = nullptr;
    ip = nullptr;
    routine_name = nullptr;
    statement_count = 0;
    error_in_call = 1;
    clock_events = machine_clock();

    // 9.
    for (int32_t i = 0; i < frame_vars_reserved; ++i) frame_vars.push();
    // May be null. Frame 0 then has no unit, which the frame walks below allow for by skipping it.
    unit = machine_hooks.main_unit(session);

    // 10. Run levels: capacity 1, one empty slot, none in use.
    run_levels = mem_alloc<s_run_level*>(1);
    run_levels[0] = nullptr;
    run_level_capacity = 1;
    run_level = 0;
    run_level_current = nullptr;

    // 11. Frames, frame 0 belonging to $MAIN$.
    frames = mem_alloc<s_call_frame>(frames_initial);
    // The block comes without constructed contents, so each frame is cleared before use.
    // frames_last marks the last usable frame, not the place after it.
    for (uint32_t i = 0; i < frames_initial; ++i) frames[i].clear();
    frames[0].unit = unit;
    frame = frames;
    frames_last = frames + (frames_initial - 1);

    // 12.
    scratch_cells = mem_alloc<c_data>(machine_scratch_cells);
    // mem_alloc yields raw storage; the cells must be constructed in place before anything reads
    // their flags or calls undef on them.
    for (uint32_t i = 0; i < machine_scratch_cells; ++i) new (scratch_cells + i) c_data();
    std::memset(overload_guard, 0, sizeof overload_guard);
    callback_depth = 0;
    timer_pending = 0;
    for (auto& p : pool_positions) p = -1;
    assign_depth = -1;

    // 13. Names, and the class names of plain values the first time.
    name_extra = intern_name("_EXTRA");
    name_ref_extra = intern_name("_REF_EXTRA");
    name_strict_extra = intern_name("_STRICT_EXTRA");
    if (!type_class_names_filled) {
        for (int32_t t = 0; t < type_table_size; ++t) type_class_names[t] = intern_name(type_class_texts[t]);
        type_class_names_filled = true;
    }

    // 14. The worker pool and its shared scratch area.
    int32_t processors = 1, extra = 0, l1 = 32;
    machine_hooks.host_figures(session, processors, extra, l1);
    // Figures from the hook are brought into range first, because they set the block size. The
    // 64-bit cast makes the whole product 64-bit: 4 processors with 32 give 4 * 32 * 32768 =
    // 4194304 bytes, and very large figures do not overflow an int32_t.
    if (processors < 1) processors = 1;
    if (extra < 0) extra = 0;
    if (l1 < 1) l1 = 32;
    int64_t size = std::max<int64_t>(int64_t(processors) * l1 * 32768, machine_scratch_minimum);
    // The pool states its own need for processors plus extra workers; taking the larger value
    // keeps the block big enough for every worker's part.
    size = std::max(size, c_tpool::scratch_bytes_needed(processors + extra, l1));
    scratch_block = mem_alloc_bytes(size_t(size));
    scratch_size = size;
    pool = make_record<c_tpool>();
    pool->init(processors, extra, l1, scratch_block, scratch_size);

    // 15. Regular expressions and the operator table slots (by opcode).
    for (auto& r : regex_cache) r = nullptr;
    for (uint32_t i = 0; i < sizeof bin_slot_names / sizeof bin_slot_names[0]; ++i)
        bin_tables[i] = find_bin_table(bin_slot_names[i]);
    for (uint32_t i = 0; i < sizeof una_slot_names / sizeof una_slot_names[0]; ++i)
        una_tables[i] = find_una_table(una_slot_names[i]);

    // 16. The subscript list, ready for 9 dimensions.
    subscript = make_record<c_subscript>();
    subscript->prepare(9);
    except_level = 1;
    quiet = 0;
    name_null = intern_name("_NULL_");
    // No run level is current yet, so this sets the argument views to null and selects the
    // machine's own arg_frame.
    refresh_views();
}

// Serves both the destructor and a failed build, so it has to accept members that were never made.
// Pointers are set to null once released, and cells are undefined before their block is freed,
// because freeing raw storage runs no destructor.
void c_machine::teardown() {
    for (auto& r : regex_cache) {
        if (r) machine_hooks.regex_free(r);
        r = nullptr;
    }
    auto destroy_units = [](c_vector<c_exec*>& v) {
        for (c_exec* u : v)
            if (u) machine_hooks.destroy_unit(u);
        v.release();
    };
    for (auto& v : callback_pools) destroy_units(v);
    destroy_units(command_cache);
    for (auto& v : call_caches) destroy_units(v);
    if (assign_contexts) {
        for (int64_t i = 0; i < assign_context_count; ++i)
            if (assign_contexts[i]) machine_hooks.free_assign_context(assign_contexts[i]);
        mem_free(assign_contexts);
        assign_contexts = nullptr;
        assign_context_count = 0;
    }
    for (auto& c : constants) c.undef();
    for (auto& c : scratch2) c.undef();
    for (auto& c : scratch3) c.undef();
    // The pool goes before the block its workers were cut from.
    delete pool;
    pool = nullptr;
    mem_free(scratch_block);
    scratch_block = nullptr;
    scratch_size = 0;
    if (scratch_cells) {
        for (uint32_t i = 0; i < machine_scratch_cells; ++i) scratch_cells[i].undef();
        mem_free(scratch_cells);
        scratch_cells = nullptr;
    }
    if (run_levels) {
        while (run_level > 0) pop_run_level();
        // Runs over the whole capacity, not just the levels in use: popped levels keep their
        // record and blocks for reuse, and those must be freed here too. Blocks retired by levels
        // still in use were already released by the pops above.
        for (uint32_t i = 0; i < run_level_capacity; ++i) {
            s_run_level* level = run_levels[i];
            if (!level) continue;
            if (level->keyword_temps) {
                for (uint32_t k = 0; k < level->keyword_cell_count; ++k) level->keyword_temps[k].undef();
                mem_free(level->keyword_temps);
            }
            if (level->literal_copies) {
                for (uint32_t k = 0; k < level->literal_copy_count; ++k) level->literal_copies[k].undef();
                mem_free(level->literal_copies);
            }
            // Holds only addresses of cells owned elsewhere, so the block is freed without
            // touching what it points at.
            mem_free(level->pointers);
            level->retired_cells.release();
            level->retired_pointers.release();
            if (level->raw_keywords) {
                level->raw_keywords->release();
                delete level->raw_keywords;
            }
            delete level;
        }
        mem_free(run_levels);
        run_levels = nullptr;
    }
    run_level_capacity = 0;
    run_level_current = nullptr;
    mem_free(frames);
    frames = frames_last = frame = nullptr;
    if (handles) {
        handles->destroy();
        delete handles;
        handles = nullptr;
    }
    delete subscript;
    subscript = nullptr;
    delete random;
    random = nullptr;
    hash_iterators.release();
    overload_names.release();
    mem_free(bind_words);
    bind_words = nullptr;
    bind_word_count = 0;
    for (auto* v : {&bind_scratch, &extra_scratch, &keyword_seen, &bind_values, &bind_tags}) v->release();
    segments.clear();
    frame_vars.clear();
    eval_temps_una.destroy();
    eval_temps_bin.destroy();
    eval_temps_list.destroy();
    entry_clocks.release();
    dims_buffer.clear();
    spare_cell.undef();
    // With run_level_current null this resets the cached argument pointers, which would otherwise
    // still point into the blocks just freed.
    refresh_views();
    if (global_machine == this) global_machine = nullptr;
}

// ---- cells that moved ---------------------------------------------------------------------------------

namespace {

// Points every reference and cell address running code holds into moved cells at their new
// places. moved(p, base) is the new place of p, null when p did not move; base: p is a segment
// base, which stands just past the last cell of its run when its group is empty.
template <class Moved>
void follow_cells(c_machine* m, Moved moved) {
    // Only reference cells carry a target. A cell's own address is of no interest here, just the
    // address it refers to.
    auto follow = [&](c_data& c) {
        if (!c.is_ref()) return;
        if (c_data* to = moved(c.target, false)) c.target = to;
    };
    // A unit's cells form one run: own cells, temporaries, hidden cells, then variables. The sum
    // is taken in 64 bits so that four large counts cannot wrap.
    auto follow_unit = [&](c_exec* u) {
        c_data* cells = unit_cells(u);
        if (!cells) return;
        const s_cell_counts n = unit_cell_counts(u);
        const uint64_t total = uint64_t(n.own) + n.temps + n.hidden + n.vars;
        for (uint64_t i = 0; i < total; ++i) follow(cells[i]);
    };
    // By-reference arguments live in the cells of the routines on the stack (first
    // activations), in variable segments (later ones) and in a frame's extra records.
    for (s_call_frame* f = m->frames; f <= m->frame; ++f) {
        if (!f->unit) continue;
        follow_unit(f->unit);
        // A unit may run within the scope of another unit, whose cells can hold references as
        // well. The comparison avoids walking the same unit twice for one frame.
        c_exec* scope = unit_scope(f->unit);
        if (scope && scope != f->unit) follow_unit(scope);
    }
    for (uint32_t i = 0; i < m->segments.size; ++i) follow(m->segments.at(i));
    for (uint32_t i = 0; i < m->frame_vars.size; ++i) follow(m->frame_vars.at(i).cell);
    for (uint32_t i = 0; i < m->run_level_capacity && m->run_levels; ++i)
        if (s_run_level* level = m->run_levels[i]; level && level->keyword_temps)
            for (uint32_t k = 0; k < level->keyword_cell_count; ++k) follow(level->keyword_temps[k]);
    for (c_data& c : m->scratch2) follow(c);
    for (c_data& c : m->scratch3) follow(c);
    if (m->scratch_cells)
        for (uint32_t i = 0; i < machine_scratch_cells; ++i) follow(m->scratch_cells[i]);
    follow(m->spare_cell);

    // Built-in calls in progress hold their argument values, keyword slots, temporaries to release
    // and result cells by address, at every run level (in pointer blocks since replaced too).
    auto follow_address = [&](c_data*& p) {
        if (c_data* to = moved(p, false)) p = to;
    };
    auto follow_block = [&](c_data** block, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) follow_address(block[i]);
    };
    // Only levels in use are walked here, as a popped level has no call in progress that would use
    // its addresses. The keyword cells above were walked for all levels, since those cells persist
    // between calls.
    for (uint32_t i = 0; i < m->run_level && m->run_levels; ++i) {
        s_run_level* level = m->run_levels[i];
        if (!level) continue;
        if (level->pointers)
            follow_block(level->pointers, 2 * uint64_t(level->positional_capacity) +
                                              2 * uint64_t(level->keyword_capacity) + 2);
        // A retired block stores no count beside it, so its number of entries comes from the size
        // of its memory block.
        for (c_data** block : level->retired_pointers) follow_block(block, mem_block_size(block) / sizeof(c_data*));
        follow_address(level->arg.result);
    }
    // Native code waiting for a method holds its operands, subscripts and results by address.
    c_held_cells::for_each(follow_address);
    // Call units on the stack hold their callers' cells in their operands (arguments, results).
    for (s_call_frame* f = m->frames; f <= m->frame; ++f) {
        c_callback* callback = as_callback(f->unit);
        if (!callback) continue;
        code_unit* code = callback->code.data;
        const int64_t length = int64_t(callback->code.size);
        for (int64_t at = 0; code && at < length;) {
            // Some instructions carry their own length; for the others it is worked out from the
            // code.
            const int32_t n = code[at].length() > 0 ? code[at].length() : instruction_length(code + at);
            // A length of zero or less would keep the loop in place, and one past the end would
            // read beyond the unit, so either ends the walk of this unit.
            if (n <= 0 || at + n > length) break;
            try {
                for_each_operand_unit(code + at, n, [&](int32_t i) {
                    // The operand is reached through a getter and a setter, so the address is
                    // copied out, followed, and written back whether or not it changed.
                    c_data* cell = code[at + i].cell();
                    follow_address(cell);
                    code[at + i].set_cell(cell);
                });
            } catch (const c_error&) {
                // Call units hold only instructions the walk knows; any other is passed over.
            }
            at += n;
        }
    }
    // The running unit's bases, and those saved to be put back when a nested run or a link ends.
    auto follow_base = [&](c_data*& base) {
        if (!base) return;
        // Passing true lets a base just past the end of a run move with that run, as happens when
        // its group of cells is empty.
        if (c_data* to = moved(base, true)) base = to;
    };
    if (m->segment_table)
        for (uint32_t k = SEG_LITERALS; k <= SEG_VARIABLES; ++k) follow_base(m->segment_table[k]);
    c_saved_segments::for_each_saved_base(follow_base);
}

}  // namespace

// Handles one contiguous block. With 16-byte cells, old_first at 1000 and count 4, the range is
// 1000 to 1064: address 1032 becomes new_first + 2, while 1064 is accepted only for a base and
// becomes new_first + 4.
void follow_moved_cells(const c_data* old_first, uint64_t count, c_data* new_first) {
    c_machine* m = global_machine;
    if (!m || count == 0 || old_first == new_first || !m->frames) return;
    // Addresses are compared as integers because pointers into unrelated blocks have no defined
    // order in C++.
    const uintptr_t low = reinterpret_cast<uintptr_t>(old_first);
    const uintptr_t high = low + count * sizeof(c_data);
    follow_cells(m, [&](const c_data* p, bool base) -> c_data* {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (at < low || at > high || (at == high && !base)) return nullptr;
        return new_first + (at - low) / sizeof(c_data);
    });
}

namespace {

// follow_cells over sorted runs; headers: a run's first cell is referred to by nothing, so a
// place there (just past the run below) belongs to the run below.
void follow_moved_runs(const s_moved_run* runs, uint64_t count, bool headers) {
    // The binary search requires the runs in ascending order of old_first. Without frames there is
    // no running state to correct, so the function returns at once.
    c_machine* m = global_machine;
    if (!m || count == 0 || !m->frames) return;
    const s_moved_run* const end = runs + count;
    follow_cells(m, [&](const c_data* p, bool base) -> c_data* {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        // The last run starting below p (at or below it, for blocks); a base may stand just past
        // its last cell.
        const s_moved_run* after = std::upper_bound(runs, end, at, [&](uintptr_t a, const s_moved_run& r) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(r.old_first);
            return headers ? a <= first : a < first;
        });
        // The address lies below every run, so it did not move.
        if (after == runs) return nullptr;
        const s_moved_run& r = after[-1];
        const uintptr_t bytes = at - reinterpret_cast<uintptr_t>(r.old_first);
        const uint64_t offset = bytes / sizeof(c_data);
        // Rejects an address in a gap between runs, and one that is not at the start of a cell.
        if (bytes % sizeof(c_data) != 0 || offset >= r.count + (base ? 1 : 0)) return nullptr;
        return r.new_first + offset;
    });
}

}  // namespace

// Segments begin with a header cell, so an address equal to a run's start is read as the end of
// the segment below.
void follow_moved_segments(const s_moved_run* runs, uint64_t count) { follow_moved_runs(runs, count, true); }

// Blocks have no header: the first cell is an ordinary one that references may point at.
void follow_moved_blocks(const s_moved_run* runs, uint64_t count) { follow_moved_runs(runs, count, false); }

// ---- modes, clocks, scratch --------------------------------------------------------------------------

void c_machine::set_run_mode(char letter, int32_t value) {
    // 'O' also records the current frame depth, while 'S' changes the count and leaves the
    // recorded depth alone. 'c' switches three modes together, which 'r' and 'l' can then change
    // one by one.
    switch (letter) {
    case 'O':
        modes.step_count = value;
        modes.step_depth = frame_depth();
        break;
    case 'S': modes.step_count = value; break;
    case 'c':
        modes.coverage = value;
        modes.profile_user = value;
        modes.count_lines = value;
        break;
    case 'l': modes.count_lines = value; break;
    case 'i': modes.mode_i = value; break;
    case 'p': modes.mode_p = value; break;
    case 'r': modes.profile_user = value; break;
    case 's': modes.profile_system = value; break;
    case 't': modes.mode_t = value; break;
    case 'x': modes.mode_x = value; break;
    default: break;
    }
    // Recomputed after every letter so that it never lags behind its parts. With 's' at 1, setting
    // 'r' back to 0 leaves profiling on.
    modes.profiling = modes.profile_system | modes.profile_user | modes.count_lines;
}

void c_machine::reset_profile() {
    machine_hooks.reset_routine_profiles(session);
    // One reading serves all three clocks, so they start equal. It is taken after the hook, whose
    // own running time is therefore not counted.
    const uint64_t now = machine_clock();
    clock_reset = now;
    clock_entry = now;
    clock_switch = now;
}

// Drops the cached expressions and leaves their slots null, ready to be filled again. Both levels
// return to the values build ends with.
void c_machine::reset_after_session_reset() {
    for (auto& r : regex_cache) {
        if (r) machine_hooks.regex_free(r);
        r = nullptr;
    }
    except_level = 1;
    quiet = 0;
}

void c_machine::clear_scratch() {
    for (auto& c : scratch2) c.undef();
    for (uint32_t i = 0; i < machine_scratch3_count; ++i) scratch3_table[i] = &scratch3[i];
    if (!unit) return;
    s_unit_view v;
    machine_hooks.unit_view(unit, v);
    // The first activation of a routine keeps its temporaries in the unit's own cells; further
    // ones keep them in the segment at segment_top. Clearing the unit's cells during a nested
    // activation would destroy temporaries of the outer one.
    if (v.activations && *v.activations > 1) {
        const s_segment_header h = s_segment_header::read(segments.at(segment_top));
        // The temporaries follow the header directly, so the first one is a cell further on. The
        // pointer arithmetic relies on the segment lying in one piece.
        c_data* first = &segments.at(segment_top) + 1;
        for (uint32_t i = 0; i < h.temp_count(); ++i) first[i].undef();
    } else if (v.cells) {
        // Temporaries come after the own cells: with own_count 5 and temp_count 3, cells 5, 6 and
        // 7 are cleared.
        for (uint32_t i = 0; i < v.temp_count; ++i) v.cells[v.own_count + i].undef();
    }
}

// An index outside the scratch cells, such as the -1 from scratch_index, falls back to slot 0 or 1
// of extra_max. If neither is valid the value is dropped; a stored maximum is never lowered.
void c_machine::track_max(int32_t index, int32_t fallback_slot, int64_t value) {
    int64_t* slot = nullptr;
    if (index >= 0 && uint32_t(index) < machine_scratch3_count)
        slot = &scratch_max[index];
    else if (fallback_slot >= 0 && fallback_slot < 2)
        slot = &extra_max[fallback_slot];
    if (slot && value > *slot) *slot = value;
}

int32_t c_machine::scratch_index(const c_data* cell) const {
    // The storage kind settles most negative cases without a search. A cell inside scratch3 gets
    // its position by subtraction; the table is searched for a cell elsewhere that a slot has been
    // pointed at.
    if (!cell || cell->storage_kind() != STORAGE_ALU) return -1;
    if (cell >= scratch3 && cell < scratch3 + machine_scratch3_count) return int32_t(cell - scratch3);
    for (uint32_t i = 0; i < machine_scratch3_count; ++i)
        if (scratch3_table[i] == cell) return int32_t(i);
    return -1;
}

// ---- run levels --------------------------------------------------------------------------------------

s_run_level* c_machine::push_run_level() {
    // Grows by 8 slots at a time, so the first growth goes from 1 to 9. The array holds pointers
    // to the records, so references to existing levels remain valid when it is replaced.
    if (run_level == run_level_capacity) {
        const uint32_t capacity = run_level_capacity + 8;
        s_run_level** grown = mem_alloc<s_run_level*>(capacity);
        for (uint32_t i = 0; i < capacity; ++i) grown[i] = i < run_level_capacity ? run_levels[i] : nullptr;
        mem_free(run_levels);
        run_levels = grown;
        run_level_capacity = capacity;
    }
    s_run_level*& slot = run_levels[run_level];
    // A record made for this depth earlier is reused with its blocks; the fixed fields of its
    // argument frame are set once, when it is created.
    if (!slot) {
        slot = make_record<s_run_level>();
        slot->arg.init();
        slot->arg.heap = heap;
        slot->arg.session = session;
        slot->arg.machine = this;
    }
    ++run_level;
    // Set before reserving, because reserve_run_level refreshes the machine's views only for the
    // current level.
    run_level_current = slot;
    reserve_run_level(*slot, max_positional, max_system_keywords);
    return slot;
}

void c_machine::pop_run_level() {
    if (run_level == 0) raise_error(E_INTERN);
    s_run_level& level = *run_levels[run_level - 1];
    // Blocks replaced while the level was running can go now, since the calls that might still use
    // them have ended. The level's present blocks stay for the next push.
    for (c_data* block : level.retired_cells) {
        const size_t n = mem_block_size(block) / sizeof(c_data);
        for (size_t k = 0; k < n; ++k) block[k].undef();
        mem_free(block);
    }
    level.retired_cells.clear();
    for (c_data** block : level.retired_pointers) mem_free(block);
    level.retired_pointers.clear();
    --run_level;
    run_level_current = run_level ? run_levels[run_level - 1] : nullptr;
    refresh_views();
}

void c_machine::reserve_run_level(s_run_level& level, uint32_t positional, uint32_t keywords) {
    // Each group below only grows, so repeated calls with covered counts allocate nothing. At
    // least one cell is made even for zero keywords, which keeps the pointer non-null.
    if (level.keyword_cell_count < keywords || !level.keyword_temps) {
        const uint32_t n = std::max<uint32_t>(keywords, 1);
        c_data* block = mem_alloc<c_data>(n);
        for (uint32_t k = 0; k < n; ++k) new (block + k) c_data();
        // Frames of this level may still point into the old block: it lives until the level ends.
        if (level.keyword_temps) level.retired_cells.push_back(level.keyword_temps);
        level.keyword_temps = block;
        level.keyword_cell_count = n;
    }
    if (level.positional_capacity < positional || level.keyword_capacity < keywords || !level.pointers) {
        // Each count keeps its larger value, so a request that raises only one of them does not
        // shrink the other.
        const uint32_t a = std::max(level.positional_capacity, positional);
        const uint32_t n = std::max(level.keyword_capacity, keywords);
        // The block holds a positional values, n keyword slots, then a + n + 2 caller slots. For a
        // = 8 and n = 4 that is 26 entries, with keywords from 8 and caller slots from 12.
        const uint64_t entries = 2 * uint64_t(a) + 2 * uint64_t(n) + 2;
        c_data** block = mem_alloc<c_data*>(entries);
        std::memset(static_cast<void*>(block), 0, entries * sizeof(c_data*));
        if (level.pointers) {
            // A built-in of this level may be running (a routine it names was compiled for it):
            // its argument frame is made to point here, so the slots it was given come along,
            // each group at its new place.
            const uint32_t a0 = level.positional_capacity, n0 = level.keyword_capacity;
            c_data** old = level.pointers;
            // The groups start elsewhere when the capacities change, so one plain copy would
            // misplace them. Growing from 2 and 1 to 4 and 3 moves old entry 2 to 4, and the five
            // entries from 3 to 7 onwards.
            std::memcpy(static_cast<void*>(block), old, a0 * sizeof(c_data*));
            std::memcpy(static_cast<void*>(block + a), old + a0, n0 * sizeof(c_data*));
            std::memcpy(static_cast<void*>(block + a + n), old + a0 + n0, (uint64_t(a0) + n0 + 2) * sizeof(c_data*));
            level.retired_pointers.push_back(old);
        }
        level.pointers = block;
        level.positional_capacity = a;
        level.keyword_capacity = n;
    }
    // Uses the capacities just updated above, so it has to follow that step. There is one copy
    // cell per positional and keyword place, the keyword ones starting at positional_capacity.
    if (level.literal_copy_count < level.positional_capacity + level.keyword_capacity || !level.literal_copies) {
        const uint32_t n = std::max<uint32_t>(level.positional_capacity + level.keyword_capacity, 1);
        c_data* block = mem_alloc<c_data>(n);
        for (uint32_t k = 0; k < n; ++k) new (block + k) c_data();
        for (uint32_t k = 0; k < n; ++k) block[k].set_storage_kind(STORAGE_LITERAL);
        // A call of this level may still hold copies in the old block: it lives until the level ends.
        if (level.literal_copies) level.retired_cells.push_back(level.literal_copies);
        level.literal_copies = block;
        level.literal_copy_count = n;
    }
    if (!level.raw_keywords) level.raw_keywords = make_record<c_vector<const char*>>();
    // Replacing blocks of the current level makes the cached pointers stale; other levels are
    // refreshed when they become current.
    if (&level == run_level_current) refresh_views();
}

void c_machine::refresh_views() {
    // The machine keeps direct pointers into the current level to spare a lookup on each access.
    // Without a usable level they all become null and the machine's own argument frame is
    // selected.
    s_run_level* level = run_level_current;
    if (!level || !level->pointers) {
        arg_values = keyword_slots = caller_slots = nullptr;
        keyword_temps = nullptr;
        literal_copies = nullptr;
        literal_copy_count = 0;
        literal_keyword_base = 0;
        arg_frame_current = &arg_frame;
        raw_keywords = nullptr;
        return;
    }
    const uint32_t a = level->positional_capacity, n = level->keyword_capacity;
    arg_values = level->pointers;
    keyword_slots = level->pointers + a;
    caller_slots = level->pointers + a + n;
    keyword_temps = level->keyword_temps;
    literal_copies = level->literal_copies;
    literal_copy_count = level->literal_copy_count;
    literal_keyword_base = level->positional_capacity;
    arg_frame_current = &level->arg;
    raw_keywords = level->raw_keywords;
    // The argument frame of a built-in already running is redirected too, so it sees the new
    // blocks with the slots copied into them.
    level->arg.args = arg_values;
    level->arg.keywords = keyword_slots;
}

void c_machine::select_arg_frame() {
    // The maxima may have grown since the level was pushed, so its capacity is checked again
    // before the views are set.
    if (run_level_current) reserve_run_level(*run_level_current, max_positional, max_system_keywords);
    refresh_views();
}

void c_machine::note_call_counts(uint32_t positional, uint32_t keywords) {
    max_positional = std::max(max_positional, positional);
    max_call_keywords = std::max(max_call_keywords, keywords);
    // Both buffers are sized from the highest keyword count seen so far: with 10 keywords
    // keyword_seen gets at least 26 elements and bind_words at least 52 words.
    if (keyword_seen.size < uint64_t(max_call_keywords) + 16) keyword_seen.resize_fill(uint64_t(max_call_keywords) + 16, 0);
    const uint64_t words = 2 * uint64_t(max_call_keywords) + 32;
    if (bind_word_count < words) {
        uint64_t* block = mem_alloc<uint64_t>(words);
        // The whole block is zeroed before the old words are copied in, so the added words start
        // at 0 and the earlier ones keep their contents.
        std::memset(block, 0, words * sizeof(uint64_t));
        if (bind_words) std::memcpy(block, bind_words, bind_word_count * sizeof(uint64_t));
        mem_free(bind_words);
        bind_words = block;
        bind_word_count = words;
    }
    // A level already running must have room for the new maxima before the newly compiled call
    // uses it; with no level in use, the next push reserves it.
    if (run_level_current) reserve_run_level(*run_level_current, max_positional, max_system_keywords);
}

}  // namespace tl
