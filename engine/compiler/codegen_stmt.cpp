// Code generation of statements: assignments, control flow with its labels, block ends, GOTO and
// ON_IOERROR, and the declarations COMMON, COMPILE_OPT, FORWARD_FUNCTION and routine headers.
#include "compiler/codegen_internal.h"

#include "compiler/compile_services.h"
#include "core/error.h"
#include "core/symbol_table.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace {

// The END_ value is the index into this table, so the texts must keep the order of those
// constants. The last two entries are the combined kinds that push_end_kind_else_or pushes.
constexpr const char* end_kind_names[] = {
    "NONE",   "END",    "ENDFOR",  "ENDFOREACH", "ENDIF",         "ENDELSE",
    "ENDREP", "ENDWHILE", "ENDCASE", "ENDSWITCH", "ENDELSE or ENDCASE", "ENDELSE or ENDSWITCH",
};

// The inner operation of a compound store into a chain: the compound-operator service numbers
// # and ## the other way round.
int32_t chain_inner(int32_t op) {
    if (op == OP_POUND) return OP_POUNDPOUND;
    if (op == OP_POUNDPOUND) return OP_POUND;
    return op;
}

// A temporary can be stored into only while it still stands for a place: a subscript chain, a
// system variable or a dereference. A constant or a computed value fails here, and assign raises
// E_NAMED.
bool assignable(uint64_t operand, int32_t state) {
    const uint32_t seg = operand_segment(operand);
    if (seg == SEG_VARIABLES || seg >= SEG_COMMON_BASE) return true;
    return seg == SEG_TEMPS && (state == TEMP_SUBSCRIPT || state == TEMP_SYSVAR || state == TEMP_DEREF);
}

// A word with flags 0 is accepted without setting an option bit; compile_opt acts on STATIC
// separately.
struct s_option_word {
    const char* name;
    uint32_t flags;
};
constexpr s_option_word option_words[] = {
    {"DEFINT32", OPTION_DEFINT32},
    {"HIDDEN", OPTION_HIDDEN},
    {"VUV2", OPTION_VUV2},
    {"LOGICAL_PREDICATE", OPTION_LOGICAL_PREDICATE},
    {"NOP", 0},
    {"STATIC", 0},
    {"STRICTARR", OPTION_STRICTARR},
    {"STRICTARRSUBS", OPTION_STRICTARRSUBS},
};

}  // namespace

// A kind outside the table gives an empty text instead of reading past the array.
const char* end_kind_name(int32_t kind) {
    return kind >= 0 && kind <= END_ELSE_OR_SWITCH ? end_kind_names[kind] : "";
}

// ---- assignments ----

void c_compiler::set_assign_operator(int32_t op) {
    trace_number("set_assign_operator", op);
    // push_assign_target copies this operator and leaves it set, so the operator has to be set
    // before its target is pushed.
    pending_assign_op_ = op;
}

void c_compiler::push_assign_target() {
    trace("push_assign_target");
    // Target and operator leave the operand stack as a pair, so an assignment nested in the
    // right-hand side can push and pop its own pair without disturbing this one.
    assign_targets_.push_back(s_assign_target{pop_operand(), pending_assign_op_, 0});
}

void c_compiler::assign(bool value_wanted) {
    trace(value_wanted ? "assign_value" : "assign");
    // The target already left the operand stack in push_assign_target, so the top is now the
    // right-hand value.
    const uint64_t value = pop_value();
    if (assign_targets_.size == 0) raise_error_text(E_INTERN, "assignment target");
    const s_assign_target at = assign_targets_.pop_back();
    const uint64_t target = at.target;
    const int32_t state = temp_state(target);
    if (!assignable(target, state)) raise_error(E_NAMED);
    const int32_t op = at.op;

    if (state == TEMP_SUBSCRIPT) {
        if (op == OP_STORE && !value_wanted) {
            write_chain(target, value, OP_STORE, operand_none);
            return;
        }
        // write_chain fills this temporary with the result, which is then pushed for the enclosing
        // expression. Without a wanted value the result operand is absent.
        const uint64_t r = value_wanted ? new_temp() : operand_none;
        write_chain(target, value, op == OP_STORE ? op : chain_inner(op), r);
        if (value_wanted) push_operand(r);
        return;
    }

    // A system variable is written by name through OP_SYSVAR_STORE. A compound operator therefore
    // takes three instructions: operate into a temporary, fetch the reference again, store.
    if (state == TEMP_SYSVAR) {
        const char* name = temp_of(target)->sysvar;
        uint64_t source = value;
        if (op != OP_STORE) {
            // The result goes to a temporary: the store below checks the variable's protection.
            source = new_temp();
            const uint64_t h = begin_instruction(uint32_t(op));
            put_operand(target);
            put_operand(value);
            put_operand(source);
            end_instruction(h);
            // The operation consumed the reference; the store needs it again.
            const uint64_t again = begin_instruction(OP_SYSVAR);
            put_name(name);
            put_operand(target);
            end_instruction(again);
        }
        const uint64_t h = begin_instruction(OP_SYSVAR_STORE);
        put_operand(source);
        put_name(name);
        put_operand(target);
        end_instruction(h);
        // For a plain store source and value are the same operand, and this test keeps it from
        // being released twice.
        if (source != value) release_operand(source);
        release_operand(value);
        if (value_wanted)
            push_operand(target);
        else
            release_operand(target);
        return;
    }

    const bool for_variable = is_for_variable(target);
    // The plain statement form tries to drop the store altogether. For a = b + c the add has just
    // been emitted with a temporary as its result; that last word is rewritten to name a, and no
    // store follows.
    if (op == OP_STORE && !value_wanted) {
        // A FOR variable is never the direct result of an expression: its store checks the type.
        const bool plain_target = state < 0 && !for_variable;
        // A call that was handed a FOR variable is followed by the checks of those variables:
        // its result goes into the target all the same, as without them.
        uint64_t position = last_position_;
        uint32_t opcode = last_opcode_;
        // The unit after a check's header holds the position of the instruction before it in word
        // 1 and that instruction's opcode in word 2. The walk follows these links back over a run
        // of checks to the instruction that made the value.
        while (opcode == OP_FOR_CHECK && code_.size) {
            opcode = code_[position + 1].word[2];
            position = code_[position + 1].word[1];
        }
        if (plain_target && operand_segment(value) == SEG_TEMPS && opcode != OP_DEREF && opcode != OP_NOP &&
            code_.size) {
            const instr_desc& d = instr_desc_of(opcode);
            code_unit* h = &code_[position];
            // Redirecting is right only if the instruction's last operand is this very temporary.
            // If the value came from an earlier instruction, the last one must stay as it is and a
            // store is emitted.
            if (d.redirect && d.results && h[h->length() - 1].operand() == value) {
                h[h->length() - 1].set_operand(target);
                release_operand(value);
                return;
            }
        }
        // Assigning a variable to itself, as in a = a, emits no instruction.
        if (value != target) emit_move(for_variable ? OP_STORE_TYPED : OP_STORE, value, target);
        release_operand(value);
        release_operand(target);
        return;
    }

    // Compound or expression assignments to a FOR variable are checked by the executor.
    uint64_t saved = 0;
    // The old value has to be saved before the write, because OP_FOR_CHECK gets both the old and
    // the new one. Inside a loop over i, i += 2 becomes: move i to t, add i and 2 into i, check t
    // and i.
    if (for_variable) {
        saved = new_temp();
        emit_move(OP_MOVE, target, saved);
    }
    if (op == OP_STORE) {
        emit_move(for_variable ? OP_STORE_TYPED : OP_STORE, value, target);
    } else {
        // The target is both the first input and the result, so a compound operator on a variable
        // needs no temporary of its own.
        const uint64_t h = begin_instruction(uint32_t(op));
        put_operand(target);
        put_operand(value);
        put_operand(target);
        end_instruction(h);
    }
    release_operand(value);
    if (for_variable) {
        const uint64_t h = begin_instruction(OP_FOR_CHECK);
        put_operand(saved);
        put_operand(target);
        end_instruction(h);
        release_operand(saved);
    }
    // The target itself is pushed, not a temporary with a copy, so the enclosing expression reads
    // the variable.
    if (value_wanted)
        push_operand(target);
    else
        release_operand(target);
}

void c_compiler::incdec_statement(int32_t delta) {
    trace_number("incdec_statement", delta);
    // No named-variable check: the statement form steps any operand, a constant or an
    // expression's value included, and the executor refuses what cannot change.
    const uint64_t target = pop_operand();
    // Only the sign of delta counts: 1 gives OP_INC, while -1 or 0 gives OP_DEC.
    const int32_t op = delta > 0 ? OP_INC : OP_DEC;
    if (temp_state(target) == TEMP_SUBSCRIPT) {
        // A subscripted target is stepped in place by the chain write, which takes neither a value
        // nor a result operand here.
        write_chain(target, operand_none, op, operand_none);
        return;
    }
    const uint64_t h = begin_instruction(uint32_t(op));
    put_operand(target);
    end_instruction(h);
    release_operand(target);
}

// ---- block ends ----

void c_compiler::push_end_kind(int32_t kind) {
    trace_number("push_end_kind", kind);
    end_kinds_.push_back(kind);
}

// For the ELSE branch of a CASE or SWITCH, where the closing word may end either the branch or the
// whole statement. Any kind other than END_SWITCH gets the CASE form.
void c_compiler::push_end_kind_else_or(int32_t kind) {
    trace_number("push_end_kind_else_or", kind);
    end_kinds_.push_back(kind == END_SWITCH ? END_ELSE_OR_SWITCH : END_ELSE_OR_CASE);
}

void c_compiler::pop_end_kind() {
    trace("pop_end_kind");
    // The guard keeps the size from going below zero when there is nothing to pop.
    if (end_kinds_.size) --end_kinds_.size;
}

void c_compiler::seen_end(int32_t kind) {
    trace_number("seen_end", kind);
    seen_end_ = kind;
}

// Compares the word noted by seen_end with the innermost expected kind. A plain END closes any
// block. A mismatch only warns and compilation goes on: ENDFOR where ENDIF is due gives "expected:
// ENDIF, got: ENDFOR". With no block open, only the plain form passes.
void c_compiler::check_end_kind() {
    trace("check_end_kind");
    const int32_t expected = end_kinds_.size ? end_kinds_.back() : END_ANY;
    const int32_t seen = seen_end_;
    bool ok = seen == END_ANY || seen == expected;
    if (expected == END_ELSE_OR_CASE) ok = ok || seen == END_ELSE || seen == END_CASE;
    if (expected == END_ELSE_OR_SWITCH) ok = ok || seen == END_ELSE || seen == END_SWITCH;
    if (ok) return;
    std::string text = "expected: ";
    text += end_kind_name(expected);
    text += ", got: ";
    text += end_kind_name(seen);
    warn_at(text.c_str());
}

// ---- IF ----

void c_compiler::else_label() {
    trace("else_label");
    const uint32_t label = label_stack_.pop_back();
    place_label(label);
    pending_else_label_ = label;
}

// Takes back the label else_label has just placed, so that a jump over the ELSE part can go in
// front of it. The code becomes: THEN part, jump to end, else label, ELSE part, end label. Nothing
// may be emitted between else_label and this call, or the check below raises an internal error.
void c_compiler::begin_else() {
    trace("begin_else");
    const uint32_t label = pending_else_label_;
    if (last_opcode_ != OP_LABEL || code_[last_position_ + 2].word[0] != label)
        raise_error_text(E_INTERN, "else label");
    remove_last_instruction();
    const uint32_t end = new_label();
    emit_jump(end);
    place_label(label);
    // end_else_label pops this label once the ELSE part has been generated.
    label_stack_.push_back(end);
}

void c_compiler::end_else_label() {
    trace("end_else_label");
    place_label(label_stack_.pop_back());
}

// ---- loops ----

void c_compiler::push_loop(uint32_t top, uint32_t exit, uint32_t next, bool has_next) {
    // The zeroed record matters: kind and state stay 0 for WHILE and REPEAT, which is how
    // release_open_foreach_cells tells them from a FOREACH.
    s_loop loop{};
    loop.top = top;
    loop.exit = exit;
    loop.next = next;
    loop.has_next = has_next ? 1 : 0;
    loops_.push_back(loop);
}

void c_compiler::while_begin() {
    trace("while_begin");
    const uint32_t top = new_label();
    place_label(top);
    // The label waits here while the condition is compiled. while_test reads it without popping,
    // and end_while removes it.
    label_stack_.push_back(top);
}

void c_compiler::while_test() {
    trace("while_test");
    const uint32_t top = label_stack_.back();
    const uint32_t exit = new_label();
    branch_if_false(exit);
    // The condition sits at the top of the loop, so going on to the next pass means jumping to
    // top, and one label serves as both.
    push_loop(top, exit, top, true);
}

void c_compiler::end_while() {
    trace("end_while");
    const s_loop loop = loops_.pop_back();
    --label_stack_.size;
    emit_jump(loop.top);
    place_label(loop.exit);
}

void c_compiler::repeat_begin() {
    trace("repeat_begin");
    const uint32_t top = new_label();
    place_label(top);
    push_loop(top, new_label(), new_label(), true);
}

void c_compiler::repeat_until_label() {
    trace("repeat_until_label");
    // Placed ahead of the code of the UNTIL condition, so a jump to next still tests it before
    // another pass.
    place_label(loops_.back().next);
}

void c_compiler::end_repeat() {
    trace("end_repeat");
    const s_loop loop = loops_.pop_back();
    // A false condition goes back to the top; a true one falls through to the exit label.
    branch_if_false(loop.top);
    place_label(loop.exit);
}

// Operands come off in reverse order of pushing: variable, step if present, limit, first value.
// The layout is init, top label, body, next label, advance, exit label; end_for emits everything
// after the body.
void c_compiler::for_loop_begin(bool with_step) {
    const uint64_t v = pop_operand();
    uint64_t step = 0;
    if (with_step) step = pop_value();
    const uint64_t limit = pop_value();
    const uint64_t first = pop_value();
    s_loop loop{};
    loop.variable = v;
    loop.hidden[0] = new_hidden_temp();
    // A zero here also records that the loop has no step: end_for picks its opcode by it.
    loop.hidden[1] = with_step ? new_hidden_temp() : 0;
    loop.top = new_label();
    loop.exit = new_label();
    loop.next = new_label();
    loop.has_next = 1;
    const uint64_t h = begin_instruction(with_step ? OP_FOR_INIT_STEP : OP_FOR_INIT);
    put_operand(first);
    put_operand(v);
    put_operand(limit);
    put_operand(loop.hidden[0]);
    if (with_step) {
        put_operand(step);
        put_operand(loop.hidden[1]);
    }
    put_int(int32_t(loop.exit));
    end_instruction(h);
    release_operand(first);
    release_operand(limit);
    release_operand(step);
    place_label(loop.top);
    // loops_ and for_variables_ grow together here and end_for pops both, so an assignment in the
    // body can be recognised as one to a FOR variable.
    loops_.push_back(loop);
    for_variables_.push_back(v);
}

void c_compiler::for_begin() {
    trace("for_begin");
    for_loop_begin(false);
}

void c_compiler::for_step_begin() {
    trace("for_step_begin");
    for_loop_begin(true);
}

void c_compiler::end_for() {
    trace("end_for");
    const s_loop loop = loops_.pop_back();
    if (for_variables_.size) --for_variables_.size;
    // The next label comes before the advance instruction, so a jump to it moves the variable on.
    // The advance itself carries the jump back to top.
    place_label(loop.next);
    const bool with_step = loop.hidden[1] != 0;
    const uint64_t h = begin_instruction(with_step ? OP_FOR_NEXT_STEP : OP_FOR_NEXT);
    put_operand(loop.variable);
    put_operand(loop.hidden[0]);
    if (with_step) put_operand(loop.hidden[1]);
    put_int(int32_t(loop.top));
    end_instruction(h);
    place_label(loop.exit);
    // The cells can be given up only now: the advance instruction above is the last one to name
    // them.
    release_hidden(loop.hidden[0]);
    if (with_step) release_hidden(loop.hidden[1]);
}

// Operands come off as variable, key if wanted, then collection. OP_FOREACH_INIT gets the next
// label, where end_foreach emits the fetch, so the first element is fetched by the same
// instruction as all later ones and an empty collection needs no separate test.
void c_compiler::foreach_loop_begin(bool with_key) {
    const uint64_t v = pop_operand();
    const uint64_t key = with_key ? pop_operand() : 0;
    uint64_t e = pop_value();
    s_loop loop{};
    // Every step reads the collection, but a temporary's reference is detached once followed: a
    // dereference, a system variable or a conditional's variable is held in a hidden cell for the
    // loop. That cell is never handed to other code, since a jump or an error out of the loop
    // leaves the reference in it. Any other temporary collection, and the iteration state, are
    // hidden cells too: an error caught inside the body clears the unit's temporaries, and the
    // loop must go on from where it was.
    if (operand_segment(e) == SEG_TEMPS) {
        const uint64_t held = new_hidden_temp();
        emit_move(OP_BIND_REF, e, held);
        release_operand(e);
        e = held;
        // Tells end_foreach and release_open_foreach_cells that the loop owns this cell. A named
        // collection is read in place and must not be released by the loop.
        loop.copied = 1;
    }
    loop.variable = v;
    loop.value = e;
    // This is the program's own key variable, not a hidden cell, which is why end_foreach does not
    // release it as one.
    loop.hidden[1] = key;
    loop.state = new_hidden_temp();
    loop.top = new_label();
    loop.exit = new_label();
    loop.next = new_label();
    loop.has_next = 1;
    // Kind 3 means a FOREACH with a key. Without one the kind is 0, as for the other loops, and a
    // nonzero state marks the FOREACH.
    loop.kind = with_key ? 3 : 0;
    const uint64_t h = begin_instruction(OP_FOREACH_INIT);
    put_operand(loop.state);
    put_int(int32_t(loop.next));
    end_instruction(h);
    place_label(loop.top);
    loops_.push_back(loop);
}

void c_compiler::foreach_begin() {
    trace("foreach_begin");
    foreach_loop_begin(false);
}

void c_compiler::foreach_key_begin() {
    trace("foreach_key_begin");
    foreach_loop_begin(true);
}

void c_compiler::end_foreach() {
    trace("end_foreach");
    const s_loop loop = loops_.pop_back();
    const bool with_key = loop.kind == 3;
    place_label(loop.next);
    const uint64_t h = begin_instruction(with_key ? OP_FOREACH_NEXT_KEY : OP_FOREACH_NEXT);
    put_operand(loop.value);
    put_operand(loop.variable);
    put_operand(loop.state);
    if (with_key) put_operand(loop.hidden[1]);
    put_int(int32_t(loop.top));
    end_instruction(h);
    place_label(loop.exit);
    // The release comes after the exit label, so leaving early through that label drops the held
    // collection as well as running to the end does.
    if (loop.copied) {
        const uint64_t r = begin_instruction(OP_RELEASE);
        put_operand(loop.value);
        end_instruction(r);
    }
    release_hidden(loop.state);
    release_operand(loop.value);
}

// A RETURN leaves the routine with its hidden cells kept: a collection a FOREACH took over from a
// temporary, or its iteration state, would outlive the call (and the objects in it their CLEANUP
// time), as a temporary does not.
void c_compiler::release_open_foreach_cells() {
    // Goes from the innermost loop outwards and only emits instructions. The records stay on
    // loops_, because the body after the RETURN is still compiled inside these loops.
    for (uint64_t i = loops_.size; i-- > 0;) {
        const s_loop& loop = loops_[i];
        const bool foreach_loop = loop.kind == 3 || (loop.kind == 0 && loop.state != 0);
        if (!foreach_loop) continue;
        // The collection is included only if the loop took it over; a named variable's value is
        // not the loop's to release. Zero entries are skipped.
        for (const uint64_t cell : {loop.copied ? loop.value : uint64_t(0), loop.state}) {
            if (!cell) continue;
            const uint64_t r = begin_instruction(OP_RELEASE);
            put_operand(cell);
            end_instruction(r);
        }
    }
}

// ---- CASE and SWITCH ----

void c_compiler::selector_begin(int32_t kind) {
    const uint64_t e = pop_value();
    s_loop c{};
    c.kind = kind;
    c.selector = e;
    if (operand_segment(e) == SEG_TEMPS) {
        c.selector = new_hidden_temp();
        c.copied = 1;
        emit_move(OP_STORE, e, c.selector);
        release_operand(e);
    }
    c.next = new_label();  // the next item's test
    c.exit = new_label();
    // Only SWITCH needs a body label: it lets a finished item run on into the next item's
    // statements past that item's test.
    c.body = kind == 2 ? new_label() : 0;
    c.has_next = 0;
    loops_.push_back(c);
}

void c_compiler::case_begin() {
    trace("case_begin");
    selector_begin(1);
}

void c_compiler::switch_begin() {
    trace("switch_begin");
    selector_begin(2);
}

// A failed test jumps to next. Two SWITCH items give: test 1 (else N1), B1, statements, jump B2,
// N1, test 2 (else N2), B2, statements. The body label is therefore placed after the test, and a
// new one is made for the item that follows.
void c_compiler::case_item_test() {
    trace("case_item_test");
    const uint64_t v = pop_value();
    s_loop& c = loops_.back();
    const uint64_t h = begin_instruction(OP_CASE_TEST);
    put_operand(c.selector);
    put_operand(v);
    put_int(int32_t(c.next));
    end_instruction(h);
    release_operand(v);
    if (c.kind == 2) {
        place_label(loops_.back().body);
        loops_.back().body = new_label();
    }
}

void c_compiler::end_case_item() {
    trace("end_case_item");
    s_loop& c = loops_.back();
    // A finished CASE item leaves the statement; a SWITCH item goes on to the following body.
    emit_jump(c.kind == 2 ? c.body : c.exit);
    place_label(loops_.back().next);
    loops_.back().next = new_label();
}

// ELSE has no test: a failed last test lands here through next, and a SWITCH item before it falls
// in through body. Both labels are used up by this, so new ones are made for selector_end to
// place.
void c_compiler::begin_case_else() {
    trace("begin_case_else");
    s_loop& c = loops_.back();
    c.else_seen = 1;
    place_label(loops_.back().next);
    loops_.back().next = new_label();
    if (loops_.back().kind == 2) {
        place_label(loops_.back().body);
        loops_.back().body = new_label();
    }
}

void c_compiler::selector_end() {
    const s_loop c = loops_.pop_back();
    // Reached only when no item matched, since a matched item jumped to exit. A SWITCH without a
    // match simply goes on.
    if (c.kind == 1 && !c.else_seen) end_instruction(begin_instruction(OP_NO_CASE));
    place_label(c.next);
    if (c.kind == 2) place_label(c.body);
    place_label(c.exit);
    // The hidden selector is released behind the exit label, where matched and unmatched paths
    // meet.
    if (c.copied) {
        emit_statement_start();
        const uint64_t h = begin_instruction(OP_RELEASE);
        put_operand(c.selector);
        end_instruction(h);
        release_hidden(c.selector);
    }
}

void c_compiler::end_case() {
    trace("end_case");
    selector_end();
}

void c_compiler::end_switch() {
    trace("end_switch");
    selector_end();
}

// ---- labels, GOTO, ON_IOERROR ----

void c_compiler::label_instruction(const char* name) {
    trace("label_instruction", name);
    // Label and GOTO go through the same lookup by name, so a GOTO can be compiled before the
    // label it names.
    place_label(user_label(name));
}

void c_compiler::goto_label(const char* name) {
    trace("goto_label", name);
    emit_jump(user_label(name), 1);
}

void c_compiler::on_ioerror(const char* name) {
    trace("on_ioerror", name);
    if (target && target->command_like()) raise_error_text(E_NOINTER, "ON_IOERROR");
    // NULL is taken as the word that selects the separate opcode, so it cannot name a label here.
    if (name_is(name, "NULL")) {
        end_instruction(begin_instruction(OP_ON_IOERROR_NULL));
        return;
    }
    const uint64_t h = begin_instruction(OP_ON_IOERROR);
    put_int(int32_t(user_label(name)));
    end_instruction(h);
}

// ---- declarations ----

void c_compiler::compile_opt() {
    // The option words are the top arg_count names of the name stack, read in place in source
    // order and dropped together at the end.
    trace("compile_opt");
    const uint32_t n = uint32_t(arg_count);
    const char* const* words = name_stack_.end() - n;
    for (uint32_t i = 0; i < n; ++i) {
        const char* word = words[i];
        const s_option_word* found = nullptr;
        for (const s_option_word& o : option_words)
            if (name_is(word, o.name)) found = &o;
        if (!found) raise_error_text(E_INVOPT, word);
        // Options add up over several COMPILE_OPT statements; begin_routine sets them back to 0.
        options |= found->flags;
        // This word also emits an instruction, carrying all options gathered so far. Words listed
        // after it in the same statement are not in that value.
        if (name_is(word, "LOGICAL_PREDICATE")) {
            const uint64_t h = begin_instruction(OP_OPTION);
            put_int(int32_t(options));
            end_instruction(h);
        }
        // STATIC counts only while a routine header waits to be installed; install_header then
        // turns it into CALL_STATIC.
        if (name_is(word, "STATIC") && header_.pending && current_routine != main_unit && target &&
            target->module_like())
            header_.is_static = true;
    }
    name_stack_.size -= n;
    // Options given in a command-like unit are kept aside, so they outlast the unit.
    if (target && target->command_like()) command_options = options;
}

void c_compiler::forward_function() {
    trace("forward_function");
    const uint32_t n = uint32_t(arg_count);
    for (uint32_t i = 0; i < n; ++i) {
        s_routine_slot slot;
        compiler_hooks.routine_slot(name_stack_[name_stack_.size - n + i], ROUTINE_FUNCTION, false, slot);
        // The mark is set on the function's module, so the name is known as a function before its
        // definition is compiled.
        if (slot.module) slot.module->declared_function = true;
    }
    name_stack_.size -= n;
}

void c_compiler::common_block() {
    trace("common_block");
    const uint32_t n = uint32_t(arg_count);
    // The names are copied because their stack entries are given up before the last use. The first
    // one is the block's own name, so arg_count must be at least 1.
    std::vector<const char*> names(name_stack_.end() - n, name_stack_.end());
    name_stack_.size -= n;
    const char* block_name = names[0];
    const uint32_t count = n - 1;
    const char* const* listed = names.data() + 1;
    c_exec* o = owner ? owner : null_unit;
    const char* owner_name = o->name ? o->name : global_empty_name;

    s_common_block* block = compiler_hooks.find_common(block_name);
    if (block) {
        // A unit may name fewer cells than the block has, but not more: a block of 3 accepts 2
        // names and refuses 4.
        if (block->names.size < count) raise_error_text(E_COMSIZE, block_name);
    } else {
        if (count == 0) raise_error_text(E_COMEMP, block_name);
        // Names are compared by pointer, which relies on equal names being interned to the same
        // text.
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (listed[i] == listed[j]) raise_error_text(E_ALREADY, listed[i]);
        block = compiler_hooks.create_common(block_name, listed, count, owner_name);
    }

    std::string report;
    auto bind = [&](const char* name, uint32_t index) {
        const uint64_t word = make_operand(block->segment, index);
        bool added = false;
        const uint64_t held = o->bind_variable(name, word, added);
        // Repeating the same declaration is harmless, since the name already holds this very cell.
        // Any other earlier binding is a conflict; conflicts are collected so that one error
        // reports them all.
        if (!added && held != word) {
            if (!report.empty()) report += '\n';
            report += "% Variable already defined: ";
            report += name;
        }
    };
    if (count) {
        for (uint32_t k = 0; k < count; ++k) bind(listed[k], k);
        const char* definer = block->definer ? block->definer : global_empty_name;
        // Until a bare COMMON has used the block's names, a definer whose name sorts at or before
        // the current one replaces them. If B defined the block and A declares it later, A's names
        // take over; a later C changes nothing.
        if (!block->named && std::strcmp(owner_name, definer) <= 0) {
            for (uint32_t k = 0; k < count; ++k) block->names[k] = listed[k];
            block->definer = owner_name;
        }
    } else {
        // A COMMON with only the block name takes over the stored cell names. Setting named then
        // fixes them, since units now depend on them.
        for (uint32_t k = 0; k < uint32_t(block->names.size); ++k) bind(block->names[k], k);
        block->named = 1;
    }
    if (!report.empty()) {
        compiler_hooks.write_error_line(report.data(), report.size());
        // The text has already been written above, so the error raised here is the quiet one.
        raise_error(E_QUIET);
    }
}

// ---- routine headers ----

void c_compiler::begin_routine(int32_t kind) {
    trace_number("begin_routine", kind);
    const char* name = name_stack_.size ? name_stack_.pop_back() : global_empty_name;
    s_routine_slot slot;
    compiler_hooks.routine_slot(name, kind, true, slot);
    // A builtin's slot gives no module to fill, so the header is not pending and install_header
    // will do nothing.
    current_routine = slot.builtin ? nullptr : slot.module;
    current_routine_hidden = current_routine && slot.index == 0;
    header_.keywords.clear();
    header_.pending = current_routine != nullptr;
    header_.call_kind = uint32_t(kind);
    header_.positional_count = header_.keyword_count = 0;
    header_.extra_kind = EXTRA_NONE;
    header_.extra_index = 0;
    header_.method = header_.is_static = false;
    // Has to run before the resets below: added_variables still counts the main unit's new
    // variables, and owner still points to it.
    if (added_variables && owner == main_unit && flush_main) flush_main(*this);
    // The unit's name is carried over the reset by hand.
    const char* null_name = null_unit->name;
    null_unit->reset_module();
    null_unit->name = null_name;
    target = owner = null_unit;
    clear_unit_code();
    options = 0;
    added_variables = 0;
    routine_positional_ = 0;
    routine_method_ = 0;
    keyword_params_.clear();
    if (const char* colon = std::strstr(name, "::")) {
        routine_method_ = 1;
        bool added = false;
        // SELF is added before any parameter and so takes the first cell. This is why
        // routine_method_ is added to the counts in define_keywords.
        null_unit->add_variable(global_symbols->intern_cstr("SELF"), added);
        ++added_variables;
        // For CLS::GET, colon + 2 points at GET. Defining an overload method moves the generation
        // on.
        if (compiler_hooks.is_overload_method(colon + 2)) ++overload_generation;
    }
}

void c_compiler::positional_parameter(const char* name) {
    trace("positional_parameter", name);
    bool added = false;
    // Cells are handed out in order of adding, so these calls must come in the order of the
    // arguments. A name already present, SELF in a method included, is an error.
    null_unit->add_variable(name, added);
    if (!added) raise_error_text(E_ALREADY, name);
    ++added_variables;
    ++routine_positional_;
}

void c_compiler::keyword_parameter(const char* keyword, const char* name) {
    if (action_trace) {
        std::string text = keyword;
        text += '=';
        text += name;
        trace("keyword_parameter", text.c_str());
    }
    // Only collected here: the variables are added by define_keywords, after sorting, so cell
    // order follows the keywords and not the source.
    keyword_params_.push_back(s_keyword_param{keyword, name});
}

// Puts the keyword parameters in their final order, plain ones sorted by keyword and the extra one
// last, and gives each its variable. The header's keyword list and the cells share that order.
void c_compiler::define_keywords() {
    trace("define_keywords");
    std::vector<s_keyword_param> plain, extras;
    for (const s_keyword_param& k : keyword_params_) {
        if (name_is(k.keyword, "_EXTRA") || name_is(k.keyword, "_REF_EXTRA"))
            extras.push_back(k);
        else
            plain.push_back(k);
    }
    std::stable_sort(plain.begin(), plain.end(), [](const s_keyword_param& a, const s_keyword_param& b) {
        return std::strcmp(a.keyword, b.keyword) < 0;
    });
    // A repeated keyword name could never be matched by a call.
    for (size_t i = 1; i < plain.size(); ++i)
        if (std::strcmp(plain[i - 1].keyword, plain[i].keyword) == 0) raise_error_text(E_KEYDUP, plain[i].keyword);
    int32_t extra = 0, ref_extra = 0;
    for (const s_keyword_param& k : extras) {
        // The reference picks the counter for this spelling, so two of the same raise E_KEYDUP,
        // while one of each gets past this loop and raises E_KEYCOMB.
        int32_t& seen = name_is(k.keyword, "_EXTRA") ? extra : ref_extra;
        if (++seen > 1) raise_error_text(E_KEYDUP, k.keyword);
    }
    if (extra && ref_extra) raise_error_text(E_KEYCOMB, "_EXTRA and _REF_EXTRA");
    plain.insert(plain.end(), extras.begin(), extras.end());
    const int32_t nkw = int32_t(plain.size());
    const bool routine = header_.pending && current_routine != main_unit;
    for (const s_keyword_param& k : plain) {
        if (routine) header_.keywords.push_back(k.keyword);
        bool added = false;
        null_unit->add_variable(k.name, added);
        if (!added) raise_error_text(E_ALREADY, k.name);
        ++added_variables;
    }
    compiler_hooks.note_keyword_parameters(uint32_t(nkw));
    keyword_params_.clear();
    // Without a pending routine header the variables are still added, but there is nothing to
    // describe to callers.
    if (!routine) return;
    header_.extra_kind = extra ? EXTRA_PLAIN : ref_extra ? EXTRA_REF : EXTRA_NONE;
    // The extra formal is the last keyword parameter.
    if (header_.extra_kind != EXTRA_NONE) header_.extra_index = uint32_t(routine_positional_ + routine_method_ + nkw - 1);
    header_.method = routine_method_ != 0;
    header_.positional_count = uint32_t(routine_positional_ + routine_method_);
    header_.keyword_count = uint32_t(nkw);
}

void c_compiler::install_header(c_module& routine) {
    // The header is used up by the first call; a second call leaves the module untouched.
    if (!header_.pending) return;
    header_.pending = false;
    routine.kind = UNIT_MODULE;
    routine.call_kind = header_.call_kind;
    routine.keywords.clear();
    for (const char* k : header_.keywords) routine.keywords.push_back(k);
    header_.keywords.clear();
    routine.positional_count = header_.positional_count;
    // Keyword cells start right behind the positional ones, SELF included in the count, so the
    // count is also the first keyword's index.
    routine.first_keyword_cell = header_.positional_count;
    routine.max_args = header_.positional_count;
    // No argument is required by the header: a call may pass fewer than declared.
    routine.min_args = 0;
    routine.keyword_count = header_.keyword_count;
    routine.extra_kind = header_.extra_kind;
    routine.extra_index = header_.extra_index;
    // Cleared first because the module may still carry the flag from an earlier definition of the
    // routine.
    routine.call_flags &= ~uint32_t(CALL_STATIC);
    if (header_.is_static) routine.call_flags |= CALL_STATIC;
    if (header_.method) routine.call_flags |= CALL_METHOD;
}

}  // namespace tl
