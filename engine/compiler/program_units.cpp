/*
 * Manages the cells, names and code of program units through compiling, installing, running and
 * resetting. A unit's cells form one block in a fixed order: cell zero, literals, temporaries,
 * hidden cells, variables. A new variable first gets a name and slot, and its cell comes later
 * from add_variable_cells, so variable_slots may run ahead of variable_count. Since the block can
 * move, holders of cell pointers are told through unit_cells_moved or a return value. Modules add
 * a signature and a replacement chain, and built-in routines are filled from records.
 */
#include "compiler/program_units.h"

#include "core/error.h"
#include "core/symbol_table.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace tl {

// Both hooks may stay null: a move of cells is then not reported, and the segment check in
// add_variable is skipped.
void (*unit_cells_moved)(const c_data* old_first, uint64_t count, c_data* new_first) = nullptr;
bool (*unit_segments_hold)(c_exec* module, uint64_t count) = nullptr;

namespace {

constexpr uint32_t variable_map_buckets = 32;
constexpr uint32_t kept_on_reset = CALL_METHOD | CALL_LIFECYCLE;

// Every cell block starts with this default constant cell, which is why constant_count is 1 after
// a reset and 1 + literal_count after install_cells.
void make_cell_zero(c_cell_block& cells) {
    c_data& zero = cells.emplace_back();
    new (&zero) c_data();
    zero.set_storage_kind(CELLS_CONSTANT);
}

void release_cells(c_cell_block& cells) {
    for (c_data& c : cells) c.release();
    cells.clear();
}

// Gives the index of the first colon, so "A::B" gives 1; a null name or one without a colon gives
// -1.
int32_t first_colon(const char* name) {
    const char* colon = name ? std::strchr(name, ':') : nullptr;
    return colon ? int32_t(colon - name) : -1;
}

}  // namespace

// Units can be built before the symbol table exists, so the plain literal is the last resort.
const char* empty_unit_name() {
    if (global_empty_name) return global_empty_name;
    return global_symbols ? global_symbols->intern("", 0) : "";
}

// ---- c_prog / c_exec -----------------------------------------------------------------------------

c_prog::c_prog() : name(empty_unit_name()) {}

c_exec::c_exec(uint32_t unit_kind) {
    compiled = 1;
    kind = unit_kind;
    variable_index.init(variable_map_buckets);
    make_cell_zero(cells);
}

c_exec::~c_exec() {
    release_cells(cells);
    cells.release();
    code.release();
    variable_index.destroy();
    variable_names.release();
}

// Returns the unit to its newly built state of cell zero, no names and no code. The counts must
// change together with the block, because variables are located by them.
void c_exec::reset() {
    release_cells(cells);
    activations = 0;
    reset_words[0] = reset_words[1] = 0;
    constant_count = 1;
    temp_count = hidden_count = variable_count = 0;
    flag = 0;
    make_cell_zero(cells);
    variable_index.clear();
    variable_names.clear();
    variable_slots = 0;
    code.clear();
}

uint64_t c_exec::find_variable(const char* interned) const {
    uint64_t word = 0;
    variable_index.find(interned, word);
    return word;
}

// A name already present keeps its word and the new one is ignored. The name list grows with new
// names alone, so its last entry is the latest one bound, which forget_new_variable relies on.
uint64_t c_exec::bind_variable(const char* interned, uint64_t word, bool& added) {
    const uint64_t held = variable_index.insert(interned, word);
    added = variable_index.added != 0;
    if (added) variable_names.push_back(interned);
    return held;
}

// Hands out the next slot without making its cell. Both room checks come before the name is bound,
// so a failure leaves the name table as it was. A known name skips them, as it needs no cell.
uint64_t c_exec::add_variable(const char* interned, bool& added) {
    if ((native_holds > 0 || activations > 1) && !find_variable(interned)) {
        // Counts the slots still waiting for cells as well as the new one: 10 cells, 5 slots and 4
        // variable cells need 10 + 1 + 1 = 12.
        const uint64_t need = cells.size + (variable_slots - variable_count) + 1;
        // While native code holds cells the block must not move, so growth has to fit in place or
        // the call fails here.
        if (native_holds > 0 && !cells.reserve_keeps_place(need))
            raise_error_number(E_OOM, int64_t(2 * need * sizeof(c_data)));
        if (activations > 1 && unit_segments_hold && !unit_segments_hold(this, variable_slots + 1))
            raise_error_number(E_OOM, int64_t((variable_slots + 1) * sizeof(c_data)));
    }
    const uint64_t word = bind_variable(interned, make_operand(SEG_VARIABLES, uint32_t(variable_slots)), added);
    if (added) ++variable_slots;
    return word;
}

void c_exec::add_variable_cells(uint64_t n) {
    // The caller must ask for exactly the slots that have no cell yet: with 5 slots and 3 variable
    // cells, n must be 2. The size test ensures the new cells land directly behind the existing
    // variables.
    if (variable_slots != variable_count + n || cells.size != cell_count()) raise_error(E_INTERN);
    c_data* const old_cells = cells.data;
    // Held cells stay where they are: a block without a range takes none while they are held.
    cells.reserve(cells.size + n, native_holds > 0 ? 0 : wanted_range_bytes());
    // Runs before the new cells are added, so cells.size is still the number of cells that moved.
    if (cells.data != old_cells && unit_cells_moved) unit_cells_moved(old_cells, cells.size, cells.data);
    for (uint64_t i = 0; i < n; ++i) {
        c_data& c = cells.emplace_back();
        new (&c) c_data();
        c.set_storage_kind(CELLS_VARIABLE);
    }
    variable_count += n;
}

// Undoes the latest add_variable. The name must own the highest slot and be last in the name list;
// with 5 slots, slot 4 qualifies. Otherwise nothing changes, since removing an earlier name would
// leave a gap in the numbering.
void c_exec::forget_new_variable(const char* interned) {
    const uint64_t word = find_variable(interned);
    if (!word || operand_segment(word) != SEG_VARIABLES || operand_slot_index(word) + 1 != variable_slots) return;
    if (variable_names.size == 0 || variable_names[variable_names.size - 1] != interned) return;
    if (!variable_index.remove_last(interned)) return;
    variable_names.pop_back();
    --variable_slots;
    // The slot may have been given back before its cell was made. A cell exists for it if the
    // count now exceeds the slots, as with 5 cells and 4 slots.
    if (variable_count > variable_slots && cells.size == cell_count()) {
        cells[cells.size - 1].release();
        --cells.size;
        --variable_count;
    }
}

// Lays out the final block once the numbers of literals and temporaries are known. The literals
// are moved out of the caller's cells, not copied. With 3 literals, 2 temporaries, 1 hidden cell
// and 4 variables the total is 1 + 3 + 2 + 1 + 4 = 11, and the variables start at index 7.
void c_exec::install_cells(c_data* const* literals, uint64_t literal_count, uint64_t temp_cells,
                           uint64_t hidden_cells) {
    c_cell_block built;
    const uint64_t total = 1 + literal_count + temp_cells + hidden_cells + variable_count;
    try {
        // Room for the whole total is reserved before any value moves, so a throw here leaves the
        // unit and the literals untouched.
        built.reserve(total, wanted_range_bytes());
    } catch (...) {
        built.release();
        throw;
    }
    make_cell_zero(built);
    for (uint64_t i = 0; i < literal_count; ++i) {
        c_data& c = built.emplace_back();
        new (&c) c_data();
        c.move(*literals[i]);
        c.set_storage_kind(CELLS_CONSTANT);
        // Literals are read-only, as the executor's own constants.
        c.flags |= c_data::FIXED_MASK;
    }
    auto append = [&](uint64_t n, uint32_t storage) {
        for (uint64_t i = 0; i < n; ++i) {
            c_data& c = built.emplace_back();
            new (&c) c_data();
            c.set_storage_kind(storage);
        }
    };
    append(temp_cells, CELLS_TEMP);
    append(hidden_cells, CELLS_HIDDEN);
    // The variables change place, not value.
    c_data* old_vars = variables();
    for (uint64_t i = 0; i < variable_count; ++i) {
        c_data& c = built.emplace_back();
        new (&c) c_data();
        c.move(old_vars[i]);
        c.set_storage_kind(CELLS_VARIABLE);
    }
    // Called while both blocks still exist, with the first variable's old and new place. The
    // variables are the last cells, so they start at total - variable_count.
    if (variable_count > 0 && unit_cells_moved)
        unit_cells_moved(old_vars, variable_count, built.data + (total - variable_count));
    release_cells(cells);
    cells.release();
    cells = built;
    // The counts change after the variables have been moved, because variables() had to find them
    // by the old layout.
    constant_count = 1 + literal_count;
    temp_count = temp_cells;
    hidden_count = hidden_cells;
}

// A result of 0 means the unit gets no address range, which is the case for units that are neither
// $MAIN$ nor module-like.
uint64_t c_exec::cell_range_bytes() const {
    if (kind == UNIT_MAIN) return main_cells_reserved_bytes;
    return module_like() ? routine_cells_reserved_bytes : 0;
}

// True means the block moved, and the caller must refresh its cell pointers, as the hook is not
// called here. A unit that already grows in place is left alone.
bool c_exec::take_entry_range() {
    const uint64_t bytes = cell_range_bytes();
    if (bytes == 0 || cells.grows_in_place()) return false;
    c_data* const old_cells = cells.data;
    cells.reserve(cells.size, bytes);
    return cells.data != old_cells;
}

// Refuses while the unit is running or its cells are held, since leaving the range could move
// them. $MAIN$ keeps its range for good.
bool c_exec::give_back_range(c_address_reservation& range) {
    if (kind == UNIT_MAIN || activations > 0 || native_holds > 0 || !cells.grows_in_place()) return false;
    range = cells.leave_range();
    return true;
}

// Variables sit at the end of the block, so lowering the size cuts off just them: 11 cells with 4
// variables become 7. Slots restart at 0 with the names gone.
void c_exec::drop_variables() {
    c_data* vars = variables();
    for (uint64_t i = 0; i < variable_count; ++i) vars[i].release();
    cells.size -= variable_count;
    variable_count = 0;
    variable_slots = 0;
    variable_index.clear();
    variable_names.clear();
}

// ---- commands ------------------------------------------------------------------------------------

c_command::c_command(uint32_t unit_kind, c_module* scope_module) : c_exec(unit_kind) { scope = scope_module; }

// The reset leaves a fresh cell zero behind, which the c_exec destructor then releases with the
// block.
c_command::~c_command() { reset(); }

c_callback::c_callback(c_module* scope_module) : c_command(UNIT_CALLBACK, scope_module) {}

c_callback::~c_callback() = default;

// ---- signatures ----------------------------------------------------------------------------------

c_call::~c_call() { keywords.release(); }

// Sets the flag for a function method INIT or a procedure method CLEANUP; an INIT procedure does
// not count. The colon is the first of the pair, so in "A::INIT" it is 1 and the method starts at
// 3. The old bit is cleared first, so the answer depends on the current kind and name alone.
void c_call::mark_life_cycle(const char* name, int32_t colon) {
    call_flags &= ~uint32_t(CALL_LIFECYCLE);
    if (colon < 0 || !name || std::strlen(name) < size_t(colon) + 2) return;
    const char* method = name + colon + 2;
    const size_t length = std::strlen(method);
    if (call_kind == uint32_t(routine_kind_function)) {
        if (length == 4 && method[0] == 'I' && std::strcmp(method, "INIT") == 0) call_flags |= CALL_LIFECYCLE;
    } else if (call_kind == uint32_t(routine_kind_procedure)) {
        if (length == 7 && method[0] == 'C' && std::strcmp(method, "CLEANUP") == 0) call_flags |= CALL_LIFECYCLE;
    }
}

// ---- modules -------------------------------------------------------------------------------------

c_module::c_module(const char* interned_name, uint32_t routine_kind) : c_exec(UNIT_MODULE) {
    name = interned_name ? interned_name : empty_unit_name();
    // Must be set before mark_life_cycle, which picks INIT or CLEANUP by it.
    call_kind = routine_kind;
    scope = this;
    const int32_t colon = first_colon(name);
    if (colon >= 0) {
        call_flags |= CALL_METHOD;
        mark_life_cycle(name, colon);
    }
}

c_module::~c_module() { reset_module(); }

void c_module::reset_module() {
    call_kind = 0;
    max_args = min_args = 0;
    keyword_count = 0;
    extra_index = 0;
    extra_kind = EXTRA_NONE;
    // The method and life-cycle bits come from the name, which a reset keeps, so they stay as
    // well.
    call_flags &= kept_on_reset;
    keywords.clear();
    first_keyword_cell = 0;
    positional_count = 0;
    reset();
    reference_count = 0;
    replacement = nullptr;
    source_id = 0;
    activations = 0;
}

// Copies kind, flags, source and stamp, but no argument limits, keywords or code. It also makes
// the other module this one's replacement, so that module must live as long as current() may
// follow the link.
void c_module::copy_signature(const c_module& other) {
    call_kind = other.call_kind;
    call_flags = other.call_flags;
    source_id = other.source_id;
    compiled = other.compiled;
    kind = other.kind;
    compile_stamp = other.compile_stamp;
    replacement = const_cast<c_module*>(&other);
}

// Swaps instead of copying, so the other module ends up owning the old code and keywords and frees
// them with itself. Taking from itself does nothing and leaves the stamp alone.
void c_module::take_code(c_module& other) {
    if (&other == this) return;
    std::swap(code, other.code);
    std::swap(keywords, other.keywords);
    std::swap(keyword_count, other.keyword_count);
    std::swap(max_args, other.max_args);
    std::swap(min_args, other.min_args);
    std::swap(extra_index, other.extra_index);
    std::swap(extra_kind, other.extra_kind);
    std::swap(first_keyword_cell, other.first_keyword_cell);
    std::swap(positional_count, other.positional_count);
    // $MAIN$ keeps its cells: its variables outlive every compilation.
    if (kind != UNIT_MAIN) {
        // The block, its counts and the name table go together, because slot numbers and cell
        // positions mean nothing without the matching layout.
        std::swap(cells, other.cells);
        std::swap(constant_count, other.constant_count);
        std::swap(temp_count, other.temp_count);
        std::swap(hidden_count, other.hidden_count);
        std::swap(variable_count, other.variable_count);
        std::swap(variable_index, other.variable_index);
        std::swap(variable_names, other.variable_names);
        std::swap(variable_slots, other.variable_slots);
    }
    source_id = other.source_id;
    first_line = other.first_line;
    last_line = other.last_line;
    statement_count = other.statement_count;
    option_flags = other.option_flags;
    quiet_compile = other.quiet_compile;
    call_kind = other.call_kind;
    // Flags are joined, so a bit already set here survives even if the other module lacks it.
    call_flags |= other.call_flags;
    ++compile_stamp;
}

// Follows replacements to the newest module. A null link or a module that replaces itself ends the
// walk, and 1024 steps bound any longer loop.
c_module* c_module::current() {
    c_module* m = this;
    // A chain that loops back must not hang the caller: stop at the first repeat.
    for (int32_t steps = 0; m->replacement && m->replacement != m && steps < 1024; ++steps) m = m->replacement;
    return m;
}

// ---- built-in routines ---------------------------------------------------------------------------

c_syscall::c_syscall(const char* interned_name, c_syscall& aliased_unit) {
    // Takes over the aliased routine's entry, limits and keywords as they are now; later changes
    // to that routine do not reach this one. The keyword list is its own, but the strings are
    // shared.
    name = interned_name ? interned_name : empty_unit_name();
    compiled = 0;
    implementation = aliased_unit.implementation;
    inline_opcode = aliased_unit.inline_opcode;
    call_kind = aliased_unit.call_kind;
    max_args = aliased_unit.max_args;
    min_args = aliased_unit.min_args;
    keyword_count = aliased_unit.keyword_count;
    call_flags = aliased_unit.call_flags;
    keywords.reserve(aliased_unit.keywords.size);
    for (const char* k : aliased_unit.keywords) keywords.push_back(k);
    aliased = &aliased_unit;
}

c_syscall::~c_syscall() {
    max_args = min_args = keyword_count = 0;
    keywords.release();
}

routine_impl c_syscall::entry() {
    if (implementation) return implementation;
    if (bind_first_use && binding_state == 0) {
        implementation = nullptr;
        binding_state = 2;
        // The routine loader binds nothing in this system.
        binding_state = 1;
    }
    if (implementation) return implementation;
    raise_error(E_INTERN);
}

// Can refill a unit already in use: the old signature is cleared first, so keywords do not pile
// up.
void syscall_init(c_syscall& unit, const char* interned_name, const routine_record& record) {
    unit.calls = unit.total_ticks = unit.self_ticks = 0;
    unit.compiled = 0;
    unit.call_kind = unit.max_args = unit.min_args = unit.keyword_count = 0;
    unit.extra_index = unit.call_flags = 0;
    unit.keywords.clear();
    unit.extra_kind = EXTRA_NONE;
    unit.aliased = nullptr;
    unit.name = interned_name ? interned_name : empty_unit_name();

    unit.implementation = record.implementation;
    unit.inline_opcode = record.operator_id;
    // Attribute bits outside this mask are dropped before the name adds its own.
    unit.call_flags = record.attributes & (0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x40 | ROUTINE_READS_ARGUMENTS);
    unit.call_kind = record.kind;
    unit.max_args = record.max_args;
    unit.min_args = record.min_args;

    const int32_t colon = first_colon(unit.name);
    if (colon >= 0) {
        unit.call_flags |= CALL_METHOD;
        unit.mark_life_cycle(unit.name, colon);
    }
    unit.bind_first_use = 0;
    unit.binding_state = 0;

    // A null list means no keywords; otherwise a null pointer ends it.
    if (!record.keywords) return;
    std::string text;
    for (const char* const* k = record.keywords; *k; ++k) {
        text = *k;
        // The name stops at the first slash, so "ABC/X" is entered as "ABC".
        const size_t slash = text.find('/');
        if (slash != std::string::npos) text.resize(slash);
        unit.keywords.push_back(global_symbols->intern(text.data(), uint32_t(text.size()), true));
        ++unit.keyword_count;
    }
}

// ---- the executor's views -----------------------------------------------------------------------

void program_unit_view(c_exec* unit, s_unit_view& v) {
    // A null unit leaves the caller's view unchanged.
    if (unit) fill_unit_view(unit, v);
}

uint32_t hooked_unit_kind(c_exec* u) { return unit_view_of(u).kind; }
int32_t* hooked_unit_activations(c_exec* u) { return unit_view_of(u).activations; }
c_exec* hooked_unit_scope(c_exec* u) {
    c_exec* scope = unit_view_of(u).scope;
    return scope ? scope : u;
}
c_data* hooked_unit_cells(c_exec* u) { return unit_view_of(u).cells; }
s_cell_counts hooked_unit_cell_counts(c_exec* u) {
    const s_unit_view v = unit_view_of(u);
    return {v.own_count, v.temp_count, v.hidden_count, v.var_count};
}

void destroy_program_unit(c_exec* unit) { delete unit; }

const char* syscall_unit_name(const c_syscall* routine) { return routine && routine->name ? routine->name : ""; }

// The length is set in every case, and empty code gives null, not a pointer to unused storage.
code_unit* program_unit_code(c_exec* unit, int64_t& length) {
    length = unit ? int64_t(unit->code.size) : 0;
    return length ? unit->code.data : nullptr;
}

// Every unit is cleared, also those that were there before, so no old code survives a resize.
code_unit* resize_program_unit_code(c_exec* unit, int64_t length) {
    if (!unit || length < 0) raise_error(E_INTERN);
    unit->code.resize(uint64_t(length));
    for (code_unit& u : unit->code) u.clear();
    return unit->code.data;
}

uint32_t program_unit_source_id(c_exec* unit) { return unit ? unit->source_id : 0; }

// Units that are not callbacks give null, so callers must test the result.
s_callback_words* program_unit_callback_words(c_exec* unit) {
    c_callback* c = as_callback(unit);
    return c ? &c->call_words : nullptr;
}

}  // namespace tl
