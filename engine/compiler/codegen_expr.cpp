// Code generation of expressions: operators, logical operators, the conditional, constructors,
// dereference, structures, lambdas, system variables and subscript chains.
#include "compiler/codegen_internal.h"

#include "compiler/compile_services.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/name_order.h"
#include "core/symbol_table.h"

#include <string>
#include <vector>

namespace tl {

// ---- attribute names ----

int32_t variable_attribute_code(const char* name) {
    // A code is the table position plus one, so "LENGTH" gives 2 and "TYPENAME" gives 6. Zero is
    // left free to mean that the name is no attribute. The order of the table therefore fixes the
    // codes, and the loop bound must follow its length.
    static constexpr const char* names[] = {"DIM", "LENGTH", "NDIM", "TNAME", "TYPECODE", "TYPENAME"};
    for (int32_t i = 0; i < 6; ++i)
        if (name_is(name, names[i])) return i + 1;
    return 0;
}

// ---- operands ----

void c_compiler::variable_operand(const char* name) {
    trace("variable_operand", name);
    push_operand(variable_word(name));
}

void c_compiler::push_constant(uint64_t operand) {
    // The text is built just for the trace, so the strings cost nothing when tracing is off. It
    // shows the two 32-bit halves of the operand, high half first.
    if (action_trace) {
        std::string text = std::to_string(operand >> 32) + ":" + std::to_string(operand & 0xffffffffu);
        trace("push_constant", text.c_str());
    }
    push_operand(operand);
}

void c_compiler::push_null() {
    trace("push_null");
    push_operand(const_null);
}

void c_compiler::push_name(const char* name) {
    trace("push_name", name);
    name_stack_.push_back(name);
}

// ---- operators ----

void c_compiler::infix_op(int32_t op) {
    trace_number("infix_op", op);
    // The right operand was pushed last and comes off first, but the left one is materialised
    // first, so that the code which reads the operands runs in source order. In a.x + b.y the read
    // of a.x is emitted before that of b.y.
    uint64_t right = pop_operand();
    uint64_t left = emit_subscript(pop_operand());
    right = emit_subscript(right);
    // A result in the slot of an operand that holds a reference would read as a store through it
    // (the form of a compound assignment through a dereference): it gets a slot of its own.
    const bool own_slot = holds_reference(left) || holds_reference(right);
    // Taking the result slot while both operands are still reserved guarantees a different slot.
    // In the other case the operands are released first, so that new_temp may hand one of their
    // slots back for the result.
    const uint64_t early = own_slot ? new_temp() : 0;
    release_operand(right);
    release_operand(left);
    const uint64_t r = own_slot ? early : new_temp();
    const uint64_t h = begin_instruction(uint32_t(op));
    put_operand(left);
    put_operand(right);
    put_operand(r);
    end_instruction(h);
    push_operand(r);
}

void c_compiler::unary_op(int32_t op) {
    trace_number("unary_op", op);
    const uint64_t a = pop_value();
    const bool own_slot = holds_reference(a);
    const uint64_t early = own_slot ? new_temp() : 0;
    release_operand(a);
    const uint64_t r = own_slot ? early : new_temp();
    const uint64_t h = begin_instruction(uint32_t(op));
    put_operand(a);
    // The constant fills the place of a second operand, which gives a unary instruction the same
    // layout as a binary one: two inputs, then the result.
    put_operand(const_byte_1);
    put_operand(r);
    end_instruction(h);
    push_operand(r);
}

void c_compiler::incdec_expression(int32_t op) {
    trace_number("incdec_expression", op);
    // The target is popped without being materialised, because it is a place to store into:
    // reading the chain here would leave just a copy of the value to change. The result slot is
    // taken while the target is still reserved, so the two stay apart.
    const uint64_t target = pop_operand();
    const uint64_t r = new_temp();
    if (temp_state(target) == TEMP_SUBSCRIPT) {
        // The chain form passes the operator as the inner operation and has no value operand.
        // write_chain releases the target itself, which is why just the other branch does so here.
        write_chain(target, operand_none, op, r);
    } else {
        const uint64_t h = begin_instruction(uint32_t(op));
        put_operand(target);
        put_operand(r);
        end_instruction(h);
        release_operand(target);
    }
    push_operand(r);
}

// ---- conditions ----

bool c_compiler::fuse_compare_branch(uint64_t condition, uint32_t label) {
    // The table is indexed by the distance from OP_EQ and holds the opposite test, because the
    // branch must be taken when the comparison is false: OP_EQ becomes OP_IF_NE. It relies on the
    // six comparison opcodes being consecutive, from OP_EQ to OP_LT, in this order.
    static constexpr uint32_t fused[6] = {OP_IF_NE, OP_IF_EQ, OP_IF_LT, OP_IF_LE, OP_IF_GT, OP_IF_GE};
    if (last_opcode_ < OP_EQ || last_opcode_ > OP_LT || code_.size == 0) return false;
    // Fusing is right just when the condition is the very temporary that the last instruction
    // wrote. A constant or a variable fails here. A temporary from an earlier instruction fails
    // the next test, which compares it with the result operand in unit 4, after two header units
    // and the two inputs.
    if (operand_segment(condition) != SEG_TEMPS) return false;
    code_unit* h = &code_[last_position_];
    if (h[4].operand() != condition) return false;
    h->set_opcode(fused[last_opcode_ - OP_EQ]);
    // The label takes the place of the comparison's result. The temporary is then written by
    // nobody, so it is released below and the caller must not use the condition again.
    h[4].word[0] = label;  // the high word keeps the segment number
    last_opcode_ = h->opcode();
    release_operand(condition);
    return true;
}

void c_compiler::branch_if_false(uint32_t label) {
    const uint64_t c = pop_value();
    // After a successful fusion the condition is already released and the branch exists, so
    // nothing more may be emitted or released for it.
    if (fuse_compare_branch(c, label)) return;
    const uint64_t h = begin_instruction(OP_IF_FALSE);
    put_operand(c);
    put_int(int32_t(label));
    end_instruction(h);
    release_operand(c);
}

void c_compiler::begin_if() {
    trace("begin_if");
    // The label marks the start of the false part. It stays on label_stack_ until the construct
    // that closes the condition pops it, so nested conditions must close in reverse order of
    // opening.
    const uint32_t label = new_label();
    branch_if_false(label);
    label_stack_.push_back(label);
}

void c_compiler::conditional_middle() {
    trace("conditional_middle");
    const uint64_t b = pop_value();
    const uint32_t f = label_stack_.pop_back();
    // Releasing b first lets new_temp return the same slot. In that case b equals r, the value is
    // already in place and no move is needed.
    release_operand(b);
    const uint64_t r = new_temp();
    if (b != r) emit_move(OP_BIND_REF, b, r);
    const uint32_t e = new_label();
    // The jump ends the true part and must come before the false label is placed, or the true part
    // would run on into the false one. For c ? x : y the code is: branch to f if c is false, x
    // into r, jump to e, f:, y into r, e:.
    emit_jump(e);
    place_label(f);
    label_stack_.push_back(e);
    // r is kept aside on value_stack_ and stays reserved while the false part is compiled, since
    // both parts must deliver into the same slot.
    value_stack_.push_back(r);
}

void c_compiler::end_conditional() {
    trace("end_conditional");
    const uint64_t c = pop_value();
    const uint64_t r = value_stack_.pop_back();
    const uint32_t e = label_stack_.pop_back();
    // The move belongs to the false part alone, so the end label is placed after it. The true part
    // has filled r already and jumps past this move.
    emit_move(OP_BIND_REF, c, r);
    release_operand(c);
    place_label(e);
    // A branch that names a variable leaves a reference to it here: an operator must not take
    // this slot for its result, or it would store through the reference.
    if (s_temp* t = temp_of(r)) t->state = TEMP_BOUND_REF;
    push_operand(r);
}

namespace {
// One form describes both operators. The result starts as first, each operand is tested with
// branch, which leaves for the end label when that operand decides the outcome, and last is stored
// when neither did. For a && b: r = 0, leave if a is false, leave if b is false, r = 1.
struct s_logic_form {
    uint32_t branch;
    uint64_t first;
    uint64_t last;
};
constexpr s_logic_form logic_and = {OP_IF_FALSE_NZ, const_byte_0, const_byte_1};
constexpr s_logic_form logic_or = {OP_IF_TRUE_NZ, const_byte_1, const_byte_0};
}  // namespace

void c_compiler::begin_logic(bool is_and) {
    const s_logic_form& f = is_and ? logic_and : logic_or;
    const uint64_t left = pop_value();
    // The slot is taken while left is still reserved, because the provisional result is stored
    // before left is tested. A shared slot would overwrite left before the branch reads it.
    const uint64_t r = new_temp();
    const uint32_t label = new_label();
    emit_move(OP_MOVE, f.first, r);
    const uint64_t h = begin_instruction(f.branch);
    put_operand(left);
    put_int(int32_t(label));
    end_instruction(h);
    release_operand(left);
    // The label and the result slot wait on their stacks while the right operand is compiled.
    // end_logic must be called with the same is_and, or the second test and the final value would
    // not match the first half.
    label_stack_.push_back(label);
    push_operand(r);
}

void c_compiler::end_logic(bool is_and) {
    const s_logic_form& f = is_and ? logic_and : logic_or;
    const uint64_t right = pop_value();
    const uint64_t r = pop_operand();
    const uint32_t label = label_stack_.pop_back();
    const uint64_t h = begin_instruction(f.branch);
    put_operand(right);
    put_int(int32_t(label));
    end_instruction(h);
    release_operand(right);
    // This store is reached when neither operand decided the outcome. The label comes after it, so
    // both early exits keep the value that begin_logic put in r.
    emit_move(OP_MOVE, f.last, r);
    place_label(label);
    push_operand(r);
}

void c_compiler::begin_log_and() {
    trace("begin_log_and");
    begin_logic(true);
}
void c_compiler::end_log_and() {
    trace("end_log_and");
    end_logic(true);
}
void c_compiler::begin_log_or() {
    trace("begin_log_or");
    begin_logic(false);
}
void c_compiler::end_log_or() {
    trace("end_log_or");
    end_logic(false);
}

// ---- constructors ----

void c_compiler::array_concat() {
    trace_number("array_concat", arg_count);
    const uint32_t n = uint32_t(arg_count);
    std::vector<uint64_t> elements(n);
    // Elements come off the stack last first, so filling from the end restores source order.
    // Chains are read in a second pass from the front, which keeps the emitted reads in the order
    // written.
    for (uint32_t i = n; i-- > 0;) elements[i] = pop_operand();
    for (uint64_t& e : elements) e = emit_subscript(e);
    bool all_constructed = n > 0;
    int32_t smallest = 0;
    for (uint64_t& e : elements) {
        s_temp* t = temp_of(e);
        // The level counts nested constructors and grows just when each element is itself a
        // constructor. [[1,2],[3,4]] has two elements of level 1 and gets level 2, while [[1,2],3]
        // falls back to level 1 because of the 3.
        if (!t || !t->in_use || t->state != TEMP_ARRAY) {
            all_constructed = false;
            continue;
        }
        if (smallest == 0 || t->level < smallest) smallest = t->level;
        // A constructor of one element becomes a no-op and its element is used directly.
        code_unit* h = &code_[t->position];
        // Unit 2 holds the element count of the inner OP_CONCAT. Its level has been taken into
        // account above, so dropping the instruction loses no nesting: [[[5]]] ends as one live
        // OP_CONCAT of 5 with level 3.
        if (h[2].i32(0) == 1 && t->held) {
            h->set_opcode(OP_SKIP);
            // Five units is the full size of a one-element OP_CONCAT: two of header, then the
            // count, the element and the result. The skipped instruction thus covers exactly the
            // same space and the code after it stays where it is.
            h->set_length(5);
            h[2].set_i32(0, 2);
            h[2].set_i32(1, 0);
            // last_opcode_ has to agree with the code at last_position_, because
            // fuse_compare_branch relies on the pair to recognise a comparison.
            if (t->position == last_position_) last_opcode_ = OP_SKIP;
            const uint64_t single = t->held;
            // The reserved element passes from the inner constructor to this one. Held is cleared
            // before the release, so that giving up the inner temporary cannot give up the element
            // with it.
            t->held = 0;
            release_operand(e);
            e = single;
        }
    }
    const int32_t level = all_constructed ? smallest + 1 : 1;
    const uint64_t r = new_temp();
    const uint64_t h = begin_instruction(OP_CONCAT);
    put_int(int32_t(n), level);
    for (uint64_t e : elements) put_operand(e);
    put_operand(r);
    end_instruction(h);
    s_temp& t = *temp_of(r);
    t.state = TEMP_ARRAY;
    t.level = level;
    // The position is what allows an enclosing constructor to find this instruction again and turn
    // it into a skip.
    t.position = h;
    if (n == 1) {
        // The single element stays reserved until the constructor's value is consumed.
        t.held = elements[0];
        // Zero in held means that nothing is held, and the test for one-element constructors above
        // needs a value there. An element whose operand word is zero is therefore represented by
        // const_null.
        if (!t.held) t.held = const_null;
    } else {
        for (uint64_t e : elements) release_operand(e);
    }
    push_operand(r);
}

void c_compiler::array_range() {
    trace_number("array_range", arg_count);
    const uint32_t n = uint32_t(arg_count);
    std::vector<uint64_t> parts(n);
    for (uint32_t i = n; i-- > 0;) parts[i] = pop_operand();
    for (uint64_t& p : parts) p = emit_subscript(p);
    // The result slot is taken before the parts are released, so it is never the slot of one of
    // them.
    const uint64_t r = new_temp();
    const uint64_t h = begin_instruction(OP_RANGE_ARRAY);
    put_int(int32_t(n));
    for (uint64_t p : parts) put_operand(p);
    put_operand(r);
    end_instruction(h);
    for (uint64_t p : parts) release_operand(p);
    push_operand(r);
}

void c_compiler::dereference() {
    trace("dereference");
    const uint64_t p = pop_value();
    uint64_t r = p;
    // A temporary that already came from a dereference is reused as its own result, as in **p.
    // Otherwise a new slot is marked TEMP_DEREF, so that later steps see a place to store into
    // instead of a plain value.
    if (temp_state(p) != TEMP_DEREF) {
        r = new_temp();
        temp_of(r)->state = TEMP_DEREF;
    }
    emit_move(OP_DEREF, p, r);
    if (r != p) release_operand(p);
    push_operand(r);
}

// ---- structures ----

void c_compiler::field_tag(const char* name) {
    trace("field_tag", name);
    // The first member is the kind of field: 2 is a tag with a name and a value, 0 a value without
    // a name, 1 an inherited structure, which has a name and no value. make_struct tests these
    // numbers directly.
    fields_.push_back(s_field{2, 0, name, pop_value()});
}

void c_compiler::field_value() {
    trace("field_value");
    fields_.push_back(s_field{0, 0, global_empty_name, pop_value()});
}

void c_compiler::inherits_record(const char* name) {
    trace("inherits_record", name);
    fields_.push_back(s_field{1, 0, name, operand_none});
}

void c_compiler::make_struct(const char* name) {
    if (name)
        trace("make_struct", name);
    else
        trace_number("make_struct_anonymous", arg_count);
    const uint32_t n = uint32_t(arg_count);
    if (fields_.size < n) raise_error_text(E_INTERN, "field list");
    // Just the last n fields belong to this structure, as an enclosing one may have fields waiting
    // below. In {a: 1, b: {c: 2}} the list holds a and c when the inner structure is made. It
    // takes c, and a stays for the outer one.
    std::vector<s_field> fields(fields_.end() - n, fields_.end());
    fields_.size -= n;
    // A tag takes a copy of a system variable, never the reference that reads it.
    for (s_field& f : fields) {
        if (temp_state(f.value) != TEMP_SYSVAR) continue;
        const uint64_t t = new_temp();
        emit_move(OP_MOVE, f.value, t);
        release_operand(f.value);
        f.value = t;
    }

    std::vector<const char*> tags;
    for (const s_field& f : fields)
        if (f.kind == 2) tags.push_back(f.name);
    std::vector<int32_t> order(tags.size());
    // After sorting, order[k] is the index of the tag in k-th place, so equal names stand next to
    // each other and comparing neighbours is enough to find a duplicate.
    if (!tags.empty()) name_sort_order(tags.data(), order.data(), int32_t(tags.size()));
    for (size_t k = 1; k < order.size(); ++k) {
        const char* a = tags[size_t(order[k - 1])];
        const char* b = tags[size_t(order[k])];
        if (a == b || std::strcmp(a, b) == 0) {
            // Refused when it runs, not now.
            for (const s_field& f : fields) release_operand(f.value);
            // The failing structure still yields a result operand, so the operand stack has the
            // same depth as after a normal one and compilation of the surrounding expression can
            // go on.
            const uint64_t r = new_temp();
            const uint64_t h = begin_instruction(OP_RAISE);
            put_name(b, E_DUPTAG);
            put_operand(r);
            end_instruction(h);
            push_operand(r);
            return;
        }
    }

    uint32_t kinds = 0;
    // The mask has one bit for each kind present: tags alone give 4, tags together with an
    // inherited structure give 6.
    for (const s_field& f : fields) kinds |= 1u << f.kind;
    const uint64_t r = new_temp();
    const uint64_t h = begin_instruction(name ? OP_STRUCT_DEFINE : OP_STRUCT_ANON);
    if (name)
        put_name(name);
    else
        put_int(0);
    put_int(0, int32_t(kinds));
    // Each field takes three units below: its kind, its name and its value. The total is written
    // ahead of them.
    put_int(int32_t(3 * n));
    // The order table has entries for tags alone, so it needs a counter that ignores the other
    // kinds. The k-th tag carries the k-th entry of the table and not its own rank: tags C, A, B
    // give the order 1, 2, 0, so C is stored with 1, A with 2 and B with 0.
    size_t tag_k = 0;
    for (const s_field& f : fields) {
        put_int(f.kind);
        if (f.kind == 2)
            put_name(f.name, uint64_t(uint32_t(order[tag_k++])));
        else
            put_name(f.name);
        put_operand(f.value);
    }
    put_operand(r);
    end_instruction(h);
    for (const s_field& f : fields) release_operand(f.value);
    compiler_hooks.note_call_counts(0, n);
    push_operand(r);
}

void c_compiler::named_struct_instance(const char* name) {
    trace("named_struct_instance", name);
    const uint64_t r = new_temp();
    const uint64_t h = begin_instruction(OP_STRUCT_NAMED);
    put_name(name);
    put_int(0);
    put_operand(r);
    end_instruction(h);
    push_operand(r);
}

// ---- lambdas and system variables ----

void c_compiler::lambda(int32_t kind, const char* body) {
    trace(kind == ROUTINE_PROCEDURE ? "lambdap" : "lambda", body);
    // The colon is the one thing checked here. The rest of the body goes into the code as a string
    // literal, so other mistakes in it are not reported at this point.
    if (!std::strchr(body, ':')) raise_error_text(E_SYNTAX, "invalid lambda expression");
    uint64_t c = 0;
    // new_literal sets c to the operand word of the new cell, and that word is the source of the
    // move below.
    c_data* cell = new_literal(c);
    cell->set_string(body, uint32_t(std::strlen(body)));
    const uint64_t r = new_temp();
    emit_move(kind == ROUTINE_PROCEDURE ? OP_LAMBDAP : OP_LAMBDA, c, r);
    push_operand(r);
}

bool c_compiler::lambda_is_variable(const char* word) {
    const c_exec* o = owner ? owner : null_unit;
    return o->find_variable(word) != 0;
}

void c_compiler::sysvar_read(const char* name) {
    trace("sysvar_read", name);
    const uint64_t r = new_sysvar_temp(name);
    const uint64_t h = begin_instruction(OP_SYSVAR);
    put_name(name);
    put_operand(r);
    end_instruction(h);
    push_operand(r);
    // The value is on the operand stack already. This placeholder is pushed because finish_tagsel
    // and subscript_or_call each pop one pending name, and it tells them that no name is left to
    // resolve.
    pending_names_.push_back(s_pending_name{TAGSEL_EXPRESSION, 0, nullptr});
}

// ---- postfix chains ----

void c_compiler::tagsel_name(const char* name) {
    trace("tagsel_name", name);
    // The name is not turned into a variable yet, because what follows decides its meaning. With
    // nothing after it finish_tagsel pushes the variable, while with an argument list
    // subscript_or_call may make it a function call.
    pending_names_.push_back(s_pending_name{TAGSEL_NAME, 0, name});
}

void c_compiler::tagsel_tag(const char* name) {
    trace("tagsel_tag", name);
    pending_names_.push_back(s_pending_name{TAGSEL_TAG, 0, name});
}

void c_compiler::tagsel_method(const char* name) {
    trace("tagsel_method", name);
    pending_names_.push_back(s_pending_name{TAGSEL_METHOD, 0, name});
}

c_compiler::s_pending_name c_compiler::pop_pending_name() {
    if (pending_names_.size == 0) raise_error_text(E_INTERN, "name stack");
    return pending_names_.pop_back();
}

void c_compiler::finish_tagsel() {
    trace("finish_tagsel");
    const s_pending_name p = pop_pending_name();
    switch (p.kind) {
    case TAGSEL_NAME: push_operand(variable_word(p.name)); break;
    case TAGSEL_TAG: {
        uint64_t base = pop_operand();
        // The base is passed by reference, since the first step on a plain operand replaces it
        // with a new subscript temporary. The changed word has to be pushed back, not the one
        // popped.
        add_tag_step(base, p.name);
        push_operand(base);
        break;
    }
    // A method named after a period is called: its argument list is missing.
    case TAGSEL_METHOD: raise_error_text(E_SYNTAX, "'(' expected");
    default: break;
    }
}

c_compiler::s_chain* c_compiler::chain_of(uint64_t operand) {
    s_temp* t = temp_of(operand);
    // Null is the answer for anything but a live temporary with an unread chain, so callers can
    // pass constants, variables and plain temporaries. Once emit_subscript has read a chain, its
    // temporary gives null here too.
    return t && t->in_use && t->state == TEMP_SUBSCRIPT ? t->chain : nullptr;
}

uint64_t c_compiler::chain_for(uint64_t base) {
    // For a.b.c the tag b opens a chain on a, and the tag c finds that chain and extends it. No
    // code is emitted while steps are being collected.
    return chain_of(base) ? base : new_subscript_temp(base);
}

void c_compiler::add_tag_step(uint64_t& base, const char* name) {
    base = chain_for(base);
    s_chain& c = *chain_of(base);
    // The step records where its words and operands begin, so it must be built before the words
    // are pushed. The second of its three words is the one that emit_chain_general writes together
    // with the tag's name.
    c.steps.push_back(s_chain::s_step{STEP_TAG, int32_t(c.words.size), 3, int32_t(c.operands.size), 0, 0, name});
    c.words.push_back(STEP_TAG);
    c.words.push_back(-1);
    c.words.push_back(0);
}

void c_compiler::add_subscript_step(uint64_t& base, int32_t step_kind, const s_arg_entry* entries, uint32_t n,
                                    const uint64_t* operands, uint32_t operand_count) {
    base = chain_for(base);
    s_chain& c = *chain_of(base);
    // A step with n subscripts has 3 + n words: its kind, n, the number of operands, then the kind
    // of each subscript. Three subscripts give six words. specific_opcode and write_chain depend
    // on the subscript kinds starting at the fourth word.
    s_chain::s_step step{step_kind, int32_t(c.words.size), int32_t(3 + n), int32_t(c.operands.size),
                         int32_t(operand_count), int32_t(n), nullptr};
    c.words.push_back(step_kind);
    c.words.push_back(int32_t(n));
    c.words.push_back(int32_t(operand_count));
    for (uint32_t i = 0; i < n; ++i) c.words.push_back(entries[i].kind);
    for (uint32_t i = 0; i < operand_count; ++i) c.operands.push_back(operands[i]);
    c.steps.push_back(step);
}

// Pops the operands of the last n argument entries (materialised, in source order).
void c_compiler::pop_entry_operands(uint32_t n, std::vector<s_arg_entry>& entries, std::vector<uint64_t>& operands) {
    if (arg_entries_.size < n) raise_error_text(E_INTERN, "argument list");
    // Just the last n entries are taken, so the entries of an enclosing argument list stay in
    // place. They are copied out before the size is reduced.
    entries.assign(arg_entries_.end() - n, arg_entries_.end());
    arg_entries_.size -= n;
    size_t count = 0;
    // The number of operands differs from the number of entries, because a subscript kind can need
    // several values or none. A keyword brings one value and is counted without the table.
    for (const s_arg_entry& e : entries) count += e.kind == ARG_KEYWORD ? 1 : size_t(subscript_operands[e.kind]);
    operands.assign(count, 0);
    for (size_t i = count; i-- > 0;) operands[i] = pop_operand();
    for (uint64_t& o : operands) o = emit_subscript(o);
}

void c_compiler::subscript_group(uint32_t n, int32_t step_kind) {
    std::vector<s_arg_entry> entries;
    std::vector<uint64_t> operands;
    pop_entry_operands(n, entries, operands);
    for (const s_arg_entry& e : entries)
        if (e.kind == ARG_KEYWORD) raise_error_text(E_SYNTAX, "subscript expected");
    // The base lies below its subscripts on the operand stack, so it can be popped just after
    // pop_entry_operands has removed them.
    uint64_t base = pop_operand();
    add_subscript_step(base, step_kind, entries.data(), n, operands.data(), uint32_t(operands.size()));
    push_operand(base);
}

void c_compiler::add_subscript_group() {
    trace_number("add_subscript_group", arg_count);
    subscript_group(uint32_t(arg_count), STEP_SUBSCRIPT);
}

void c_compiler::subscript_entry(int32_t kind) {
    trace_number("subscript_entry", kind);
    // Just the kind is recorded here. The values of the subscript are on the operand stack, and
    // pop_entry_operands matches the two again by counting.
    arg_entries_.push_back(s_arg_entry{kind, 0, nullptr});
}

void c_compiler::add_tag_expr_group() {
    trace("add_tag_expr_group");
    // The tag expression was pushed after the base and must come off first. It becomes the single
    // operand of a step that has one word and no name.
    const uint64_t e = pop_value();
    uint64_t base = chain_for(pop_operand());
    s_chain& c = *chain_of(base);
    c.steps.push_back(s_chain::s_step{STEP_TAG_EXPR, int32_t(c.words.size), 1, int32_t(c.operands.size), 1, 0, nullptr});
    c.words.push_back(STEP_TAG_EXPR);
    c.operands.push_back(e);
    push_operand(base);
    pending_names_.push_back(s_pending_name{TAGSEL_EXPRESSION, 0, nullptr});
}

void c_compiler::paren_group() {
    trace("paren_group");
    // (SCOPE_VARFETCH(...)): the reference the call gives is a place to store into.
    if (operand_stack_.size) {
        s_temp* t = temp_of(operand_stack_.back());
        if (t && t->in_use && t->fetched && t->state == TEMP_PLAIN) t->state = TEMP_DEREF;
    }
    if (operand_stack_.size) {
        if (s_chain* c = chain_of(operand_stack_.back())) {
            // The marker records that parentheses closed the chain at this point. (a.b)[2] keeps
            // it between the tag and the subscript and so needs the general form. In (a.b) alone
            // it is the last step, is dropped when the chain is emitted, and leaves one step that
            // fits a specific opcode.
            c->steps.push_back(s_chain::s_step{STEP_MARKER, int32_t(c->words.size), 1, int32_t(c->operands.size), 0, 0, nullptr});
            c->words.push_back(STEP_MARKER);
        }
    }
    pending_names_.push_back(s_pending_name{TAGSEL_EXPRESSION, 0, nullptr});
}

namespace {

// Whether the plain variable at word in main has a cell that is undefined as it was made: a name
// entered by this compilation has no cell yet and is about to get its value.
bool never_held_value(c_module& main, uint64_t word) {
    if (operand_segment(word) != SEG_VARIABLES) return false;
    const uint64_t slot = operand_slot_index(word);
    // A word past the end of the main unit's variables has no cell to look at, so the bound is
    // tested before indexing.
    if (slot >= main.variable_count) return false;
    const c_data& cell = main.variables()[slot];
    // The segment bits are masked off and the remaining flags must equal the undefined state
    // exactly, so one further flag is enough to count the variable as used.
    return (cell.flags & ~c_data::SEGM_MASK) == c_data::FLAGS_UNDEF;
}

}  // namespace

// A known function wins over a variable of its name: a built-in, a compiled user function or a
// FORWARD_FUNCTION name. Other names are calls when no variable holds the name, or when the only
// one is a main-level variable that never held a value (what a first call made before its
// file could be found leaves behind) and the name's file is on the path.
bool c_compiler::is_function_name(const char* name) {
    if (is_inline_function(name)) return true;
    s_routine_slot slot;
    const bool in_table = compiler_hooks.find_routine(name, ROUTINE_FUNCTION, slot);
    // A table entry is enough here just when it is a built-in, has been compiled or was declared
    // as a function. Any other entry leaves the decision to the variable lookup, and counts as a
    // function when no variable has the name.
    if (in_table && (slot.builtin || (slot.module && (slot.module->compile_stamp != 0 || slot.module->declared_function))))
        return true;
    const c_exec* o = owner ? owner : null_unit;
    const uint64_t word = o->find_variable(name);
    if (!word) return is_container_class(name) || in_table || compiler_hooks.file_on_path(routine_file_name(name, "").c_str());
    return o == main_unit && never_held_value(*main_unit, word) &&
           compiler_hooks.file_on_path(routine_file_name(name, "").c_str());
}

void c_compiler::subscript_or_call() {
    trace_number("subscript_or_call", arg_count);
    const uint32_t n = uint32_t(arg_count);
    const s_pending_name p = pop_pending_name();
    switch (p.kind) {
    case TAGSEL_NAME: {
        // An empty list is a call in each mode, since a variable cannot be subscripted with
        // nothing. Under MODE_EITHER the name decides: x(3) is a call if is_function_name accepts
        // x and a subscript otherwise. Under MODE_SUBSCRIPT a list that is not empty subscripts
        // the variable.
        const bool call = n == 0 || subscript_mode == MODE_ARGUMENT ||
                          (subscript_mode == MODE_EITHER && is_function_name(p.name));
        if (call) {
            function_call_kind(p.name);
            emit_call_n(n);
            return;
        }
        // The variable goes below its subscripts.
        std::vector<s_arg_entry> entries;
        std::vector<uint64_t> operands;
        pop_entry_operands(n, entries, operands);
        uint64_t base = variable_word(p.name);
        add_subscript_step(base, STEP_SUBSCRIPT, entries.data(), n, operands.data(), uint32_t(operands.size()));
        push_operand(base);
        return;
    }
    case TAGSEL_METHOD: method_call_on_top(p.name, n); return;
    case TAGSEL_TAG: {
        if (n == 0 || subscript_mode == MODE_ARGUMENT) {
            method_call_on_top(p.name, n);
            return;
        }
        std::vector<s_arg_entry> entries;
        std::vector<uint64_t> operands;
        pop_entry_operands(n, entries, operands);
        uint64_t base = pop_operand();
        // The tag step must stand directly before the step with the arguments, because
        // emit_subscript takes the method's name from the step in front of STEP_METHOD_ARGS.
        add_tag_step(base, p.name);
        // Undecided: the executor tells a method call from a tag subscript.
        const int32_t kind = subscript_mode == MODE_SUBSCRIPT ? STEP_SUBSCRIPT : STEP_METHOD_ARGS;
        add_subscript_step(base, kind, entries.data(), n, operands.data(), uint32_t(operands.size()));
        if (kind == STEP_METHOD_ARGS) {
            // A possible call runs where it is written, before any call to its right: it is made
            // before the next instruction, unless the chain is a store target (then no call).
            chain_of(base)->calls_only = true;
            pending_calls_.push_back(base);
        }
        push_operand(base);
        return;
    }
    default:
        // The operand is a finished expression such as a parenthesised one, with no name that
        // could be called, so an empty list has no meaning here.
        if (n == 0) raise_error_text(E_SYNTAX, "subscript expected");
        subscript_group(n, STEP_SUBSCRIPT);
        return;
    }
}

// ---- emitting chains ----

// The specific read opcode of a one-step chain (the write adds 14), 0 when only the general
// form fits.
uint32_t c_compiler::specific_opcode(const s_chain& c, const s_chain_step& s) {
    switch (s.kind) {
    case STEP_TAG: return OP_TAG_GET;
    case STEP_TAG_EXPR: return OP_TAG_NUM_GET;
    case STEP_SUBSCRIPT: break;
    default: return 0;
    }
    const int32_t n = s.subscripts;
    const int32_t* k = c.words.data + s.first_word + 3;
    bool stars = true, indices = true;
    for (int32_t i = 0; i < n; ++i) {
        stars = stars && k[i] == 0;
        indices = indices && k[i] == 1;
    }
    // A list made up of stars alone is settled first, whatever its length, so the cases below deal
    // with lists that have at least one other kind.
    if (stars) return OP_ALL_GET;
    if (n == 1) {
        static constexpr uint32_t one[6] = {OP_ALL_GET, OP_INDEX_GET, OP_FROM_GET, OP_RANGE_GET, OP_FROM_STEP_GET,
                                            OP_RANGE_STEP_GET};
        return one[k[0]];
    }
    if (n == 2) {
        // Kind 0 is the star and kind 1 a single index. So (*,3) gives OP_COLUMN_GET, (3,*) gives
        // OP_ROW_GET and (2,3) gives OP_INDEX2_GET, while a pair containing a range goes on to
        // OP_SUBS_GET.
        if (k[0] == 0 && k[1] == 1) return OP_COLUMN_GET;
        if (k[0] == 1 && k[1] == 0) return OP_ROW_GET;
        if (indices) return OP_INDEX2_GET;
    }
    if (n > 2 && indices) return OP_INDEXN_GET;
    return OP_SUBS_GET;
}

void c_compiler::emit_chain_single(uint32_t read_opcode, bool write, const s_chain& c, const s_chain::s_step& s,
                                   uint64_t base, uint64_t last) {
    // Reads and writes share one layout and differ in the opcode and in the final operand, which
    // is the destination of a read and the value of a write. The distance of 14 must hold for each
    // opcode that specific_opcode returns.
    const uint64_t h = begin_instruction(write ? read_opcode + 14 : read_opcode);
    put_operand(base);
    const uint64_t* ops = c.operands.data + s.first_operand;
    switch (read_opcode) {
    case OP_ALL_GET: put_int(s.subscripts); break;
    case OP_TAG_GET:
        put_name(s.name);
        put_int(0);
        break;
    case OP_TAG_NUM_GET:
        put_operand(ops[0]);
        put_int(0);
        break;
    case OP_INDEXN_GET:
        put_int(s.subscripts);
        for (int32_t i = 0; i < s.operand_count; ++i) put_operand(ops[i]);
        break;
    case OP_SUBS_GET:
        put_int(s.subscripts);
        // This counts the units between here and the final operand, kinds and operands together.
        // Two subscripts with three operands write 2, then 5, then two kinds and three operands.
        put_int(s.subscripts + s.operand_count);
        for (int32_t i = 0; i < s.subscripts; ++i) put_int(c.words[uint64_t(s.first_word + 3 + i)]);
        for (int32_t i = 0; i < s.operand_count; ++i) put_operand(ops[i]);
        break;
    default:
        // These forms write no counts, because the opcode alone fixes how many operands follow.
        for (int32_t i = 0; i < s.operand_count; ++i) put_operand(ops[i]);
        break;
    }
    put_operand(last);
    end_instruction(h);
}

void c_compiler::emit_chain_general(uint32_t opcode, const s_chain& c, uint32_t first_step, uint32_t end_step,
                                    uint64_t base, uint64_t result_or_null, int32_t inner, uint64_t last) {
    // The totals cover just the steps from first_step up to end_step, as emit_subscript can read a
    // chain in pieces around its method calls.
    int32_t words = 0, operands = 0;
    for (uint32_t i = first_step; i < end_step; ++i) {
        words += c.steps[i].word_count;
        operands += c.steps[i].operand_count;
    }
    const uint64_t h = begin_instruction(opcode);
    put_operand(base);
    put_operand(result_or_null);
    put_int(inner);
    // The 3 stands for the step count and the two totals written next. For a.b[2] the tag has 3
    // words and the subscript 4 with one operand, so the values are 11, 2, 7 and 1.
    put_int(words + operands + 3);
    put_int(int32_t(end_step - first_step));
    put_int(words);
    put_int(operands);
    for (uint32_t i = first_step; i < end_step; ++i) {
        const s_chain::s_step& s = c.steps[i];
        for (int32_t w = 0; w < s.word_count; ++w) {
            const int32_t word = c.words[uint64_t(s.first_word + w)];
            if (s.kind == STEP_TAG && w == 1)
                put_name(s.name, uint32_t(word));
            else
                put_int(word);
        }
    }
    // The operands follow in a second pass, after the words of all the steps, so the words form
    // one unbroken block and the operands another.
    for (uint32_t i = first_step; i < end_step; ++i) {
        const s_chain::s_step& s = c.steps[i];
        for (int32_t k = 0; k < s.operand_count; ++k) put_operand(c.operands[uint64_t(s.first_operand + k)]);
    }
    put_operand(last);
    end_instruction(h);
}

void c_compiler::drop_pending_call(uint64_t operand) {
    for (uint64_t i = 0; i < pending_calls_.size; ++i) {
        if (pending_calls_[i] != operand) continue;
        // The later entries move down one by one instead of the last filling the gap, because
        // flush_pending_calls makes the calls in the order of this list.
        for (uint64_t k = i + 1; k < pending_calls_.size; ++k) pending_calls_[k - 1] = pending_calls_[k];
        --pending_calls_.size;
        return;
    }
}

void c_compiler::flush_pending_calls() {
    flushing_calls_ = true;
    // The destructor clears the flag on each way out, an exception included. A flag left set would
    // keep later reads from making the pending calls first.
    struct s_flushing {
        bool& on;
        ~s_flushing() { on = false; }
    } flushing{flushing_calls_};
    // In the order written; each call emitted is an instruction, which must not flush again.
    for (uint64_t i = 0; i < pending_calls_.size; ++i) {
        const uint64_t operand = pending_calls_[i];
        const s_chain* c = chain_of(operand);
        // An entry may be out of date, because its chain can have been read since it was listed.
        // The chain is looked up again and skipped unless its calls are still to be made.
        if (c && c->calls_only) emit_subscript(operand);
    }
    pending_calls_.clear();
}

uint64_t c_compiler::emit_subscript(uint64_t operand) {
    s_chain* chain = chain_of(operand);
    if (!chain) return operand;
    s_chain& c = *chain;
    // Read whole now: its call, and those written before it, are made first.
    if (c.calls_only && !flushing_calls_) flush_pending_calls();
    // The flush above may have emitted part of this very chain, so the progress in c.emitted has
    // to be read after it, not before.
    uint32_t end = uint32_t(c.steps.size);
    if (end > 1 && c.steps[end - 1].kind == STEP_MARKER) --end;
    // After an earlier partial emission the temporary itself holds the value reached so far, so
    // reading continues from the operand and no longer from the original base.
    uint64_t base = c.emitted ? operand : c.base;
    uint32_t first = c.emitted;
    // Method-argument steps cut the chain: the part before the tag naming the method is read,
    // the method is called on that value, and the rest continues from the call's result.
    for (uint32_t m = first + 1; m < end; ++m) {
        if (c.steps[m].kind != STEP_METHOD_ARGS) continue;
        if (c.steps[m - 1].kind != STEP_TAG || m - 1 < first) raise_error_text(E_INTERN, "method step");
        uint64_t value = base;
        if (m - 1 > first) {
            value = new_temp();
            emit_chain_general(OP_CHAIN_GET, c, first, m - 1, base, operand_none, OP_STORE, value);
            if (base != operand) release_operand(base);
        }
        const s_chain::s_step& s = c.steps[m];
        // The method's arguments as a call's: a system variable goes as a copy.
        std::vector<uint64_t> arguments, checks;
        for (int32_t k = 0; k < s.operand_count; ++k) arguments.push_back(c.operands[uint64_t(s.first_operand + k)]);
        prepare_arguments(arguments, checks);
        // The object goes in front of the written arguments as the first positional one.
        std::vector<uint64_t> positional{value};
        positional.insert(positional.end(), arguments.begin(), arguments.end());
        const char* method = c.steps[m - 1].name;
        const uint64_t h = begin_instruction(OP_DOT_CALL);
        put_name(method, reinterpret_cast<uintptr_t>(global_empty_name));
        put_name(method, reinterpret_cast<uintptr_t>(global_empty_name));
        end_instruction(h);
        emit_call_part(OP_USERFUNC, 0, positional.data(), uint32_t(positional.size()), nullptr, nullptr, 0, operand);
        finish_arguments(checks);
        for (uint64_t v : positional)
            if (v != operand) release_operand(v);
        base = operand;
        first = m + 1;
    }
    if (c.calls_only) {
        // Just the calls were due. The steps after the last one stay in the chain, and a later
        // read resumes at the step recorded here.
        c.emitted = first;
        c.calls_only = false;
        return operand;
    }
    // Nothing is left to read when the chain ended with a method call, as the operand then already
    // holds the result.
    if (first < end) {
        const bool sysvar_base = temp_state(base) == TEMP_SYSVAR;
        const uint32_t op = end - first == 1 && !sysvar_base ? specific_opcode(c, c.steps[first]) : 0;
        if (op)
            emit_chain_single(op, false, c, c.steps[first], base, operand);
        else
            emit_chain_general(OP_CHAIN_GET, c, first, end, base, operand_none, OP_STORE, operand);
        for (uint32_t i = first; i < end; ++i)
            for (int32_t k = 0; k < c.steps[i].operand_count; ++k) {
                const uint64_t o = c.operands[uint64_t(c.steps[i].first_operand + k)];
                if (o != operand) release_operand(o);
            }
        if (base != operand) release_operand(base);
    }
    // The temporary now holds the value.
    s_temp& t = *temp_of(operand);
    t.state = TEMP_PLAIN;
    // The temporary lets go of the chain before it is cleared and put on the free list, so that a
    // chain given out again is not reachable from this operand.
    t.chain = nullptr;
    c.clear();
    free_chains_.push_back(&c);
    return operand;
}

void c_compiler::write_chain(uint64_t target, uint64_t value, int32_t inner, uint64_t result) {
    s_chain& c = *chain_of(target);
    uint32_t end = uint32_t(c.steps.size);
    if (end > 1 && c.steps[end - 1].kind == STEP_MARKER) --end;
    if (c.calls_only && c.emitted == 0) {
        // s.name(i) = v, no call of it made yet: as a store target the member is a tag, subscripted.
        c.calls_only = false;
        drop_pending_call(target);
        for (uint32_t i = 0; i < end; ++i) {
            s_chain_step& s = c.steps[i];
            if (s.kind != STEP_METHOD_ARGS) continue;
            // With arguments taken as subscripts, a keyword among them can have no meaning, so
            // s.name(k=1) = v is refused here.
            for (int32_t k = 0; k < s.subscripts; ++k)
                if (c.words[uint64_t(s.first_word + 3 + k)] == ARG_KEYWORD) raise_error(E_NAMED);
            s.kind = STEP_SUBSCRIPT;
            c.words[uint64_t(s.first_word)] = STEP_SUBSCRIPT;
        }
    }
    // A method call's result is a value, not a place to store into.
    for (uint32_t i = 0; i < end; ++i)
        if (c.steps[i].kind == STEP_METHOD_ARGS) raise_error(E_NAMED);
    const uint64_t base = c.base;
    release_operand(value);
    const bool sysvar_base = temp_state(base) == TEMP_SYSVAR;
    // The specific forms can just store a value into a single step. An increment or a request for
    // a result needs the general form, which carries the inner operation and a result operand: a.b
    // = 3 fits a specific opcode and a.b++ does not.
    const uint32_t op = end == 1 && !sysvar_base && inner == OP_STORE && result == operand_none
                            ? specific_opcode(c, c.steps[0])
                            : 0;
    if (op)
        emit_chain_single(op, true, c, c.steps[0], base, value);
    else
        emit_chain_general(OP_CHAIN_SET, c, 0, end, base, result, inner, value);
    for (uint64_t o : c.operands) release_operand(o);
    release_operand(base);
    // The target goes last because the chain c belongs to its temporary, and the operands and base
    // listed there are still needed for the releases above.
    release_operand(target);
}

}  // namespace tl
