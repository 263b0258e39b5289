// The code generator's machinery: emitting instructions into the code vector, the operand stack,
// temporaries, labels, statement starts, the final pass that turns labels into code positions and
// the end of a unit.
#include "compiler/codegen_internal.h"

#include "compiler/compile_services.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/symbol_table.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl {

// ---- lifetime ----

void c_compiler::init_codegen() {
    // Creates the two built-in units that stand in when no other unit is being compiled. own_main_
    // and own_null_ own them and release_codegen deletes them through those pointers; main_unit
    // and null_unit are plain aliases.
    user_labels_.init(16);
    own_main_ = new c_module(nullptr, ROUTINE_PROCEDURE);
    own_main_->kind = UNIT_MAIN;
    own_null_ = new c_module(nullptr, 0);
    // Named on the first reset, from the name table in use then.
    own_main_->name = own_null_->name = nullptr;
    main_unit = own_main_;
    null_unit = own_null_;
}

void c_compiler::release_codegen() {
    // chains_ owns every chain record, while free_chains_ only points at some of them. Records are
    // therefore deleted through chains_ alone; deleting through both lists would free one twice.
    for (s_chain* c : chains_) {
        c->release();
        delete c;
    }
    chains_.release();
    free_chains_.release();
    pending_calls_.release();
    code_.release();
    operand_stack_.release();
    name_stack_.release();
    temps_.release();
    free_temps_.release();
    free_hidden_.release();
    arg_entries_.release();
    calls_.release();
    loops_.release();
    for_variables_.release();
    assign_targets_.release();
    fields_.release();
    pending_names_.release();
    keyword_params_.release();
    header_.keywords.release();
    label_stack_.release();
    value_stack_.release();
    end_kinds_.release();
    user_labels_.destroy();
    delete own_main_;
    delete own_null_;
    own_main_ = own_null_ = nullptr;
}

// Brings the compiler back to an empty state between units. Vectors are cleared rather than
// released, and the built-in units get their names only when a symbol table exists, so a reset
// without one leaves the names null for a later reset to fill.
void c_compiler::reset() {
    if (global_symbols) {
        if (!main_unit->name) main_unit->name = global_symbols->intern_cstr("$MAIN$");
        if (!null_unit->name) null_unit->name = global_symbols->intern_cstr("$NULL$");
    }
    operand_stack_.clear();
    name_stack_.clear();
    arg_entries_.clear();
    calls_.clear();
    assign_targets_.clear();
    fields_.clear();
    pending_names_.clear();
    keyword_params_.clear();
    header_.pending = false;
    header_.keywords.clear();
    value_stack_.clear();
    end_kinds_.clear();
    clear_unit_code();
    if (target && target->command_like()) options = command_options;
}

// Drops everything tied to the code of one unit. The chain records go back to the free list after
// temps_ is emptied, so no temporary still points at a recycled record. A last_return_ of -1 means
// no return has been recorded.
void c_compiler::clear_unit_code() {
    code_.clear();
    pending_calls_.clear();
    flushing_calls_ = false;
    release_literals();
    temps_.clear();
    free_temps_.clear();
    hidden_count_ = 0;
    free_hidden_.clear();
    release_chains();
    loops_.clear();
    for_variables_.clear();
    label_stack_.clear();
    user_labels_.clear();
    user_label_count_ = 0;
    label_counter_ = compiler_label_base;
    last_position_ = 0;
    last_opcode_ = OP_NOP;
    last_return_ = -1;
    pending_else_label_ = 0;
}

// Has to run before reset(), which zeroes the counts read here. Since freed slots are reused and
// not removed, temps_.size and hidden_count_ are the largest numbers of slots the unit ever needed
// at once.
void c_compiler::take_constants(c_exec& into) {
    into.install_cells(constants_.data, constants_.size, temps_.size, hidden_count_);
    // The values now live in the unit's cells; the emptied literal cells go.
    release_literals();
}

// ---- emission ----

uint64_t c_compiler::begin_instruction(uint32_t opcode, uint32_t flag) {
    // A method call written before this instruction runs before it.
    if (pending_calls_.size && !flushing_calls_) flush_pending_calls();
    // The start is kept as an index, not a pointer, because each later put_* may grow code_ and
    // move it. It is read after the flush above, which may itself emit instructions.
    const uint64_t header = code_.size;
    code_unit& h = code_.emplace_back();
    h.set_header(opcode, 0);
    code_unit& cu = code_.emplace_back();
    cu.clear();
    cu.word[0] = flag;
    // While compiling, the compiler unit links back to the previous instruction.
    cu.word[1] = uint32_t(last_position_);
    // last_position_ and last_opcode_ still describe the previous instruction here; they move on
    // only in end_instruction.
    cu.word[2] = last_opcode_;
    return header;
}

void c_compiler::put_operand(uint64_t operand) {
    code_unit& u = code_.emplace_back();
    u.clear();
    u.set_operand(operand);
}

void c_compiler::put_int(int32_t w0, int32_t w1) {
    code_unit& u = code_.emplace_back();
    u.clear();
    u.set_i32(0, w0);
    u.set_i32(1, w1);
}

void c_compiler::put_halves(uint64_t first, uint64_t second) {
    code_unit& u = code_.emplace_back();
    u.half[0] = first;
    u.half[1] = second;
}

void c_compiler::put_name(const char* name, uint64_t first) {
    code_unit& u = code_.emplace_back();
    u.half[0] = first;
    u.set_name(name);
}

// Closes an instruction by comparing the length its opcode calls for with the units really
// emitted. A jump begun at 10 holds header, compiler unit and label unit, so code_.size must be
// 13; a missing or extra operand raises an internal error here instead of derailing later walks
// over the code.
void c_compiler::end_instruction(uint64_t header) {
    code_unit* h = &code_[header];
    const int32_t length = instruction_length(h);
    if (uint64_t(length) != code_.size - header) raise_error_text(E_INTERN, "instruction layout");
    h->set_length(length);
    last_position_ = header;
    last_opcode_ = h->opcode();
}

// Recomputes lengths from the last known instruction to the end of the code and leaves
// last_position_ on the final one. Each step advances by the length just computed, so the units
// after last_position_ must form whole instructions laid end to end.
void c_compiler::fix_sizes() {
    if (last_opcode_ == OP_NOP && code_.size == 0) return;
    for (uint64_t p = last_position_; p < code_.size;) {
        const int32_t length = instruction_length(&code_[p]);
        code_[p].set_length(length);
        last_position_ = p;
        last_opcode_ = code_[p].opcode();
        p += uint64_t(length);
    }
}

// Cuts the code back to where the last instruction began and follows its back link. With
// instructions at 0, 3 and 7, removing the last leaves size 7 and last_position_ 3. The link has
// to be read before last_position_ is overwritten.
void c_compiler::remove_last_instruction() {
    if (last_opcode_ == OP_NOP && code_.size == 0) return;
    const uint64_t previous = code_[last_position_ + 1].word[1];
    code_.size = last_position_;
    last_position_ = previous;
    // The header tells the opcode as it stands now (a fused branch was rewritten in place).
    last_opcode_ = code_.size ? code_[previous].opcode() : uint32_t(OP_NOP);
}

// These ids count up from compiler_label_base, which is how resolve_labels tells them from the ids
// of named labels.
uint32_t c_compiler::new_label() { return label_counter_++; }

// A label occupies real units in code_ until resolve_labels drops it. It also becomes the last
// opcode, so a statement start emitted after it is not merged with one before it.
void c_compiler::place_label(uint32_t label) {
    const uint64_t h = begin_instruction(OP_LABEL);
    put_int(int32_t(label));
    end_instruction(h);
}

// The flag lands in word 0 of the compiler unit. resolve_labels looks past a jump when judging
// redundant statement starts only if that flag is 0.
void c_compiler::emit_jump(uint32_t label, uint32_t flag) {
    const uint64_t h = begin_instruction(OP_JUMP, flag);
    put_int(int32_t(label));
    end_instruction(h);
}

// The running count is kept because resolve_labels sizes its tables from it and places the
// compiler's labels after the named ones.
uint32_t c_compiler::user_label(const char* name) {
    const uint32_t id = user_labels_.add_next(name);
    user_label_count_ = user_labels_.next;
    return id;
}

void c_compiler::emit_move(uint32_t opcode, uint64_t from, uint64_t to) {
    const uint64_t h = begin_instruction(opcode);
    put_operand(from);
    put_operand(to);
    end_instruction(h);
}

// ---- operand stack and temporaries ----

uint64_t c_compiler::pop_operand() {
    if (operand_stack_.size == 0) raise_error_text(E_INTERN, "operand stack");
    return operand_stack_.pop_back();
}

uint64_t c_compiler::pop_value() { return emit_subscript(pop_operand()); }

// Returns null for operands outside the temporaries segment or past the table. It does not look at
// in_use, so callers check that themselves. The pointer goes stale once new_temp grows temps_.
c_compiler::s_temp* c_compiler::temp_of(uint64_t operand) {
    if (operand_segment(operand) != SEG_TEMPS) return nullptr;
    const uint32_t slot = operand_slot_index(operand);
    return slot < temps_.size ? &temps_[slot] : nullptr;
}

// Gives -1 both for an operand that is no temporary and for one already released, so callers can
// compare against a TEMP_ state without a separate test.
int32_t c_compiler::temp_state(uint64_t operand) {
    const s_temp* t = temp_of(operand);
    return t && t->in_use ? t->state : -1;
}

// Reuses the most recently freed slot first. After slots 0, 1 and 2 are handed out and 1 is
// released, the next call returns 1 and the table stays at three entries. The whole record is
// overwritten so nothing of the former user remains.
uint64_t c_compiler::new_temp() {
    uint32_t slot;
    if (free_temps_.size) {
        slot = free_temps_.pop_back();
    } else {
        slot = uint32_t(temps_.size);
        temps_.emplace_back();
    }
    s_temp& t = temps_[slot];
    t = s_temp{};
    t.in_use = 1;
    return make_operand(SEG_TEMPS, slot);
}

// Hidden temporaries live in their own segment and have no record, only a slot number and a
// high-water count.
uint64_t c_compiler::new_hidden_temp() {
    const uint32_t slot = free_hidden_.size ? free_hidden_.pop_back() : hidden_count_++;
    return make_operand(SEG_HIDDEN_TEMPS, slot);
}

// With no in-use mark to consult, each hidden slot must be released once; a second release would
// put the slot on the free list twice and hand it to two users.
void c_compiler::release_hidden(uint64_t operand) {
    if (operand_segment(operand) == SEG_HIDDEN_TEMPS) free_hidden_.push_back(operand_slot_index(operand));
}

// The record is looked up after new_temp has returned, since that call may move the table. Only
// base is filled in: recycled chains were cleared before they went on the free list.
uint64_t c_compiler::new_subscript_temp(uint64_t base) {
    const uint64_t r = new_temp();
    s_chain* c = acquire_chain();
    c->base = base;
    s_temp& t = *temp_of(r);
    t.state = TEMP_SUBSCRIPT;
    t.chain = c;
    return r;
}

uint64_t c_compiler::new_sysvar_temp(const char* name) {
    const uint64_t r = new_temp();
    s_temp& t = *temp_of(r);
    t.state = TEMP_SYSVAR;
    t.sysvar = name;
    return r;
}

// Frees a temporary, its chain and whatever it holds. Operands that are not temporaries, or are
// already free, are ignored, so callers may release any operand without testing it.
void c_compiler::release_operand(uint64_t operand) {
    s_temp* t = temp_of(operand);
    if (!t || !t->in_use) return;
    // Cleared before anything else so that a nested release reaching this same slot returns at
    // once.
    t->in_use = 0;
    // Must come before the chain is cleared, because calls_only is read from the chain and the
    // operand still has to lead to it.
    if (t->chain && t->chain->calls_only) drop_pending_call(operand);
    if (t->chain) {
        t->chain->clear();
        free_chains_.push_back(t->chain);
        t->chain = nullptr;
    }
    // Held is copied out and zeroed before the slot is offered for reuse; 0 means nothing is held.
    // If slot 5 holds slot 2, 5 is freed first and then 2, so the next new_temp returns 2.
    const uint64_t held = t->held;
    t->held = 0;
    t->state = TEMP_PLAIN;
    free_temps_.push_back(operand_slot_index(operand));
    if (held) release_operand(held);
}

// Enters a name in the table of the current owner, or of null_unit when there is none.
// added_variables counts only names that were new; end_unit uses it to decide whether $MAIN$ needs
// cells for them.
uint64_t c_compiler::variable_word(const char* name) {
    c_exec* o = owner ? owner : null_unit;
    bool added = false;
    const uint64_t word = o->add_variable(name, added);
    if (added) ++added_variables;
    return word;
}

bool c_compiler::is_for_variable(uint64_t operand) const {
    for (uint64_t v : for_variables_)
        if (v == operand) return true;
    return false;
}

// ---- chain records ----

c_compiler::s_chain* c_compiler::acquire_chain() {
    if (free_chains_.size) return free_chains_.pop_back();
    s_chain* c = new s_chain();
    // Until push_back succeeds nothing owns the new record, so a failed growth of chains_ has to
    // delete it here.
    try {
        chains_.push_back(c);
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

void c_compiler::release_chains() {
    // The free list is emptied first and rebuilt from chains_. Records already free would
    // otherwise be listed twice and later be given to two temporaries.
    free_chains_.clear();
    for (s_chain* c : chains_) {
        c->clear();
        free_chains_.push_back(c);
    }
}

// ---- statement starts ----

void c_compiler::emit_statement_start() {
    // The low 32 bits hold the line number. The upper 32 bits must match for two starts to be
    // merged.
    const uint64_t line = statement_line;
    if (last_opcode_ == OP_LINE || last_opcode_ == OP_MARK) {
        code_unit& u = code_[last_position_ + 2];
        if ((u.half[0] >> 32) == (line >> 32)) {
            if (last_opcode_ == OP_LINE) u.half[0] = line;
            return;
        }
    }
    const uint64_t h = begin_instruction(OP_LINE);
    put_halves(line, 0xFFFFFFFFull);
    end_instruction(h);
}

void c_compiler::statement_start() {
    trace("statement_start");
    emit_statement_start();
}

void c_compiler::same_line_start() {
    trace("same_line_start");
    // Unlike emit_statement_start, this adds an instruction even when a start directly precedes
    // it.
    const uint64_t h = begin_instruction(OP_MARK);
    put_halves(statement_line, 0);
    end_instruction(h);
}

// ---- end of a routine ----

void c_compiler::add_implicit_return() {
    // Ends a routine that can run off its last statement with a return. $MAIN$ and units that are
    // not module-like get none.
    c_module* routine = current_routine;
    if (!routine || routine == main_unit || !routine->module_like()) return;
    // The scan starts at last_return_ itself, so only statement starts may lie from there to the
    // end for the return to be left out. A label there counts as an instruction and forces one,
    // since a branch could arrive after the explicit return.
    bool needed = last_return_ < 0;
    for (uint64_t p = last_return_ < 0 ? code_.size : uint64_t(last_return_); p < code_.size;
         p += uint64_t(code_[p].length())) {
        const uint32_t op = code_[p].opcode();
        if (op != OP_LINE && op != OP_MARK) needed = true;
    }
    if (!needed) return;
    // A trailing start has no statement behind it, so it is dropped before the return is added.
    if (last_opcode_ == OP_LINE || last_opcode_ == OP_MARK) remove_last_instruction();
    if (routine_kind() == uint32_t(ROUTINE_FUNCTION)) {
        const uint64_t h = begin_instruction(OP_RETURN_VALUE);
        // A function that reaches its end without a return yields the operand const_long_0.
        put_operand(const_long_0);
        end_instruction(h);
    } else {
        end_instruction(begin_instruction(OP_RETURN));
    }
}

// ---- the final pass ----

namespace {

bool is_loop_end(uint32_t op) {
    return op == OP_FOR_NEXT || op == OP_FOR_NEXT_STEP || op == OP_FOREACH_NEXT || op == OP_FOREACH_NEXT_KEY;
}

bool is_start(uint32_t op) { return op == OP_LINE || op == OP_MARK; }

}  // namespace

// Copies code_ into the unit without labels and redundant starts, then patches the branches. Two
// passes are needed because a forward branch names a label whose final position is unknown until
// the copy is complete.
void c_compiler::resolve_labels(c_exec& unit) {
    const uint32_t users = user_label_count_;
    const uint32_t made = label_counter_ - compiler_label_base;
    // Named labels take the first entries and compiler labels follow: with 2 named labels,
    // compiler_label_base + 3 maps to entry 5. position holds where a label falls in the output,
    // before the output instruction preceding it; -1 means none.
    std::vector<int64_t> position(size_t(users) + made, -1);
    std::vector<int64_t> before(size_t(users) + made, -1);
    auto label_index = [&](uint32_t id) -> size_t {
        const uint64_t i = id >= compiler_label_base ? uint64_t(users) + (id - compiler_label_base) : id;
        if (i >= position.size()) raise_error_text(E_INTERN, "label");
        return size_t(i);
    };

    // A raw pointer into code_, valid because nothing is emitted while this method runs.
    const code_unit* in = code_.data;
    const uint64_t n = code_.size;
    // The next instruction after p that the start rules do not skip.
    auto next_significant = [&](uint64_t p, bool starts) -> uint32_t {
        while (p < n) {
            const uint32_t op = in[p].opcode();
            const bool skip = starts ? ((op == OP_JUMP && in[p + 1].word[0] == 0) || is_loop_end(op) || op >= OP_LINE_CHECKED)
                                     : op == OP_LABEL;
            if (!skip) return op;
            p += uint64_t(in[p].length());
        }
        // Reaching the end gives OP_NOP, which matches neither test below, so a start with nothing
        // after it is kept.
        return OP_NOP;
    };

    c_vector<code_unit>& out = unit.code;
    out.clear();
    int64_t previous = -1;
    uint32_t first_line = 0, last_line = 0, starts = 0;
    for (uint64_t p = 0; p < n;) {
        const uint32_t op = in[p].opcode();
        const uint64_t length = uint64_t(in[p].length());
        const uint64_t next = p + length;
        if (op == OP_LABEL) {
            // A label copies nothing and stands for the next instruction output. After a
            // three-unit start written at 20, a label gets position 23 and before 20.
            const size_t i = label_index(in[p + 2].word[0]);
            position[i] = int64_t(out.size);
            before[i] = previous;
            p = next;
            continue;
        }
        // Two line starts with only skippable instructions between them make the first redundant.
        // Just the start is dropped; the skipped instructions are still copied.
        if (op == OP_LINE && next_significant(next, true) == OP_LINE) {
            p = next;
            continue;
        }
        if (op == OP_MARK && is_loop_end(next_significant(next, false))) {
            p = next;
            continue;
        }
        const uint64_t at = out.size;
        for (uint64_t k = p; k < next; ++k) out.push_back(in[k]);
        // Links are rebuilt from output positions, since dropped labels and starts shift
        // everything behind them. The previous opcode in word 2 serves only during compilation and
        // is zeroed.
        out[at + 1].word[1] = previous < 0 ? 0u : uint32_t(previous);
        out[at + 1].word[2] = 0;
        if (is_start(op)) {
            const uint32_t line = uint32_t(out[at + 2].half[0]);
            // Takes minimum and maximum instead of first and last seen, so the range holds even if
            // lines do not ascend.
            if (starts == 0 || line < first_line) first_line = line;
            if (starts == 0 || line > last_line) last_line = line;
            ++starts;
        }
        previous = int64_t(at);
        p = next;
    }

    // Targets become positions; a label right after a statement start means that start.
    std::vector<uint64_t> branches;
    for (uint64_t p = 0; p < out.size; p += uint64_t(out[p].length())) {
        const int32_t tu = instr_desc_of(out[p].opcode()).target_unit;
        // Unit 0 is the header, so a target_unit of 0 can mean that the opcode has no branch
        // target.
        if (tu == 0) continue;
        const size_t i = label_index(out[p + uint64_t(tu)].word[0]);
        // A label never placed is named (the compiler's own labels are always placed).
        if (position[i] < 0) raise_error_text(E_LABEL, i < users ? user_labels_.name_of(uint32_t(i)) : "");
        int64_t to = position[i];
        // With position 23 and a start at 20, the branch goes to 20, so the start runs on that
        // path too.
        if (before[i] >= 0 && is_start(out[uint64_t(before[i])].opcode())) to = before[i];
        out[p + uint64_t(tu)].word[0] = uint32_t(to);
        branches.push_back(p);
    }

    // One level of jump threading, from the targets as they stand.
    std::vector<uint32_t> threaded;
    // New targets are collected first and written afterwards, so the result does not depend on
    // branch order. A branch to a start at 20 followed by a jump to 50 becomes a branch to 50; if
    // 50 is itself a jump, it is not followed, so circular jumps cannot hang the pass.
    threaded.reserve(branches.size());
    for (uint64_t p : branches) {
        const int32_t tu = instr_desc_of(out[p].opcode()).target_unit;
        uint64_t to = out[p + uint64_t(tu)].word[0];
        // A label at the very end has no instruction behind it to inspect.
        if (to < out.size) {
            uint64_t jump = to;
            if (is_start(out[to].opcode())) jump = to + uint64_t(out[to].length());
            if (jump < out.size && out[jump].opcode() == OP_JUMP) to = out[jump + 2].word[0];
        }
        threaded.push_back(uint32_t(to));
    }
    for (size_t k = 0; k < branches.size(); ++k) {
        const uint64_t p = branches[k];
        out[p + uint64_t(instr_desc_of(out[p].opcode()).target_unit)].word[0] = threaded[k];
    }

    unit.statement_count = starts;
    unit.first_line = starts ? first_line : 0;
    unit.last_line = last_line;
}

// ---- end of a unit ----

void c_compiler::take_code(c_exec& from, c_module& to) {
    std::swap(from.code, to.code);
    to.first_line = from.first_line;
    to.last_line = from.last_line;
    to.statement_count = from.statement_count;
    from.code.clear();
    // $MAIN$ keeps its variables: its names were entered in its own table.
    if (&to == main_unit) return;
    // A routine's variables are those its compilation entered into the unit it was built in; their
    // cells come with the driver's count of added names.
    to.drop_variables();
    std::swap(from.variable_index, to.variable_index);
    std::swap(from.variable_names, to.variable_names);
    // Read before from.drop_variables(), which discards the tables of the building unit.
    to.variable_slots = from.variable_slots;
    from.drop_variables();
}

// Finishes the current unit and readies the compiler for the next. The order matters: the code is
// closed, labels are resolved, the result is handed over, and only then does reset() discard the
// working state.
void c_compiler::end_unit() {
    trace("end_unit");
    const bool file_routine_search = requested_kind != 0;
    if (main_ended && !file_routine_search) raise_error_text(E_SYNTAX, "statement after $MAIN$");
    if (target && target->module_like() && current_routine == main_unit) main_ended = 1;

    add_implicit_return();
    // add_implicit_return removes a trailing start only when it adds a return, so the other cases
    // are handled here. OP_END comes last, giving labels at the end of the source an instruction
    // to point at.
    if (last_opcode_ == OP_LINE || last_opcode_ == OP_MARK) remove_last_instruction();
    end_instruction(begin_instruction(OP_END));

    // While a file is searched for a routine, main-level code is not kept; a null current_routine
    // makes a module-like target skip the installing branch below.
    if (current_routine == main_unit && file_routine_search) current_routine = nullptr;

    if (target && (target->command_like() || current_routine)) {
        resolve_labels(*target);
        c_exec* unit = target;
        const bool routine = target->module_like() && current_routine;
        if (routine && current_routine != target) {
            take_code(*target, *current_routine);
            unit = current_routine;
            // The rest of the method, and the unit_finished hook, must see the routine that now
            // holds the code as the target.
            target = unit;
        }
        if (routine) install_header(*current_routine);
        take_constants(*unit);
        // The file index of the input the unit was compiled from (0: none).
        unit->source_id = input_ ? input_->source_id : 0;
        unit->option_flags = options;
        if (unit->command_like()) command_options = options;
        if (unit_finished) unit_finished(*this, *unit, routine);
        ++unit->compile_stamp;
        // Only the routine of the kind asked for ends the search: a function and a procedure
        // may share a name in one file.
        if (routine && requested_kind && requested_name && unit->name == requested_name &&
            current_routine->call_kind == uint32_t(requested_kind))
            requested_done = 1;
    } else if (added_variables && owner == main_unit && flush_main) {
        // Main-level code met while searching a file for a routine is dropped, but the names it
        // entered are $MAIN$'s now and need their cells.
        flush_main(*this);
    }

    current_routine_hidden = false;
    const bool had_target = target != nullptr;
    // reset() consults target, so null_unit is put in place first. If there was no target on
    // entry, null is restored further down.
    target = null_unit;
    reset();
    current_routine = file_routine_search ? nullptr : main_unit;
    null_unit->reset_module();
    // Decides where variable_word enters the names of the next unit.
    owner = variables_to_main ? main_unit : null_unit;
    added_variables = 0;
    if (!had_target) target = nullptr;
    // Thrown last, with the request cleared and the state already reset, so whoever catches it
    // finds the compiler ready for another unit.
    if (requested_done) {
        requested_done = 0;
        requested_kind = 0;
        throw e_target(1);
    }
}

void c_compiler::refresh_main() { trace("refresh_main"); }

// ---- warnings ----

void c_compiler::warn_at(const char* text) {
    // Without an input the name is empty and the text begins with ", line ".
    std::string line = input_ ? input_->name() : "";
    line += ", line ";
    line += std::to_string(uint32_t(line_counter));
    line += ": ";
    line += text;
    // The pointer is valid only during the call; a hook that keeps the text must copy it.
    compiler_hooks.warn(line.c_str());
}

}  // namespace tl
