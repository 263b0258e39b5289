/*
 * Links code by walking it one instruction at a time and replacing the operand units with the
 * addresses of the cells they name. Both walks share walk_operands, which finds the operands from
 * the instruction's table entry and its own counts, and hands each to the visitor's visit. The
 * code_pass walk also binds the routines of calls, makes jump targets relative and records lengths
 * and back distances; the var_pass walk leaves those alone. An instruction whose counts do not add
 * up to exactly its length raises E_INTERN.
 */
#include "exec/code_resolution.h"

#include "compiler/instr_desc.h"
#include "core/error.h"
#include "exec/link_pass.h"
#include "exec/machine_hooks.h"

namespace tl {

c_data* c_code_dump_base::visit(int64_t index) {
    code_unit& u = code_[index];
    const uint32_t segment = u.segment();
    // Segment 0 and a segment without cells give a null cell. The operand is read before set_cell
    // writes to the same unit.
    c_data* cell = (segment == 0 || !segments_[segment]) ? nullptr : segment_value(segments_, u.operand());
    u.set_cell(cell);
    return cell;
}

namespace {

// Value units used by one subscript item of each kind (*, i, a:*, a:b, a:*:s, a:b:s).
constexpr int64_t subscript_values[6] = {0, 1, 1, 2, 2, 3};

// One instruction of a walk: every unit index it touches is checked against its extent, so bad
// counts raise E_INTERN instead of reaching foreign units.
template <typename V>
struct s_instruction {
    V& v;
    code_unit* code;
    int64_t at;
    int64_t end;

    void check(int64_t index) const {
        // Operands start at the third unit, so an index pointing at the first two units is refused
        // as well as one past the end.
        if (index < at + 2 || index >= end) raise_error(E_INTERN);
    }
    int32_t word(int64_t index, int k = 0) const {
        check(index);
        const int32_t w = code[index].i32(k);
        // Counts are refused when negative, so positions computed from them only move forward; in
        // 64 bits their sums cannot overflow.
        if (w < 0) raise_error(E_INTERN);
        return w;
    }
    void visit(int64_t index) {
        check(index);
        v.visit(index);
    }
    int64_t subscripts(int64_t count, int64_t items, int64_t values) {
        // Values of successive items lie one after another, so used is both the offset of the next
        // item's values and the total. Items a:b and * (kinds 3 and 0) use 2 + 0 values; a kind
        // outside 0 to 5 uses none.
        int64_t used = 0;
        for (int64_t i = 0; i < count; ++i) {
            check(items + i);
            const int32_t kind = code[items + i].i32(0);
            const int64_t n = kind >= 0 && kind < 6 ? subscript_values[kind] : 0;
            for (int64_t k = 0; k < n; ++k) visit(values + used + k);
            used += n;
        }
        return used;
    }
};

int32_t checked_length(const code_unit* code, int64_t at, int64_t length) {
    const uint32_t op = code[at].opcode();
    if (op >= uint32_t(opcode_count)) raise_error(E_INTERN);
    const int32_t n = code[at].length();
    // The bound is the whole code, not the end given to the walk: in code of 100 units, an
    // instruction at 96 may have at most 4.
    if (n < instr_desc_table[op].length || n > length - at) raise_error(E_INTERN);
    return n;
}

bool is_call(uint32_t op) { return op >= OP_SYSFUNC && op <= OP_USERPRO; }

// The routine object of a call instruction's routine unit.
void bind_routine(c_code_dump_r& v, uint32_t op, code_unit& routine) {
    // Function and procedure opcodes alternate from OP_SYSFUNC on, so an even distance means a
    // function. A new call opcode has to keep that order, and the built-in forms have to stay
    // below OP_USERFUNC.
    const bool function = (op - OP_SYSFUNC) % 2 == 0;
    const int32_t kind = function ? routine_kind_function : routine_kind_procedure;
    if (op >= OP_USERFUNC)
        routine.set_pointer(link_hooks.user_routine(v.session(), routine.routine_index(), kind));
    else
        routine.set_pointer(link_hooks.system_routine(v.session(), routine.routine_index(), kind));
}

// Steps 4 to 7 of either walk for the instruction at a; returns where the next one starts.
template <bool Resolve, typename V>
int64_t walk_operands(V& v, s_instruction<V>& in, uint32_t op) {
    const instr_desc& d = instr_desc_table[op];
    code_unit* code = in.code;
    const int64_t a = in.at;
    for (int32_t i = 0; i < d.inputs; ++i) in.visit(a + 2 + i);
    // With 2 inputs and 1 fixed unit, the inputs are a + 2 and a + 3, the fixed unit is a + 4 and
    // next starts at a + 5, where the count is if the instruction has one.
    const int64_t first_named = a + 2 + d.inputs;
    int64_t next = first_named + d.fixed;
    if constexpr (Resolve) {
        if (is_call(op)) {
            in.check(first_named);
            bind_routine(v, op, code[first_named]);
        }
    }
    if (op == OP_NEW_OBJECT_NAMED) in.visit(first_named + 1);

    if (d.count_unit != 0) {
        const int64_t n = in.word(next);
        switch (op) {
        case OP_RESERVED34:
            if (n % 5 != 0) raise_error(E_INTERN);
            for (int64_t g = next + 1; g < next + 1 + n; g += 5) {
                // Only the resolving walk fills in the group's first unit, taking word 2 from the
                // unit after it. Both walks visit the group's last three units.
                if constexpr (Resolve) {
                    in.check(g + 1);
                    code[g].set_i32(3, 5);
                    code[g].word[2] = code[g + 1].word[0] | 0x10000u;
                }
                for (int64_t k = 2; k <= 4; ++k) in.visit(g + k);
            }
            next += 1 + n;
            break;
        case OP_SYSFUNC: case OP_SYSPRO: case OP_SYSFUNC_FAST: case OP_SYSPRO_FAST:
        case OP_SYSFUNC_BOUND: case OP_SYSPRO_BOUND: case OP_USERFUNC: case OP_USERPRO: {
            const int64_t np = in.word(next + 1, 0);
            const int64_t nk = in.word(next + 1, 1);
            for (int64_t i = 0; i < np; ++i) in.visit(next + 2 + i);
            for (int64_t k = 0; k < nk; ++k) in.visit(next + np + 4 + 2 * k);
            // With np = 2 and nk = 1, the arguments are at next + 2 and next + 3, one unit is
            // passed over, and the keyword pair is at next + 5 and next + 6, its second unit being
            // the visited one. That makes 7 units, 2 + 2 + 3.
            next += np + 2 * nk + 3;
            break;
        }
        case OP_STRUCT_DEFINE: case OP_STRUCT_NAMED_INIT: case OP_STRUCT_ANON:
            if (n % 3 != 0) raise_error(E_INTERN);
            for (int64_t t = next + 1; t < next + 1 + n; t += 3) in.visit(t + 2);
            next += 1 + n;
            break;
        case OP_CHAIN_GET: case OP_CHAIN_SET: {
            // After the count: the element count, the element-unit count f and the value count,
            // then f element units, then the value units in the order the elements use them.
            const int64_t f = in.word(next + 2);
            const int64_t values = in.word(next + 3);
            const int64_t first_value = next + 4 + f;
            for (int64_t i = 0; i < values; ++i) in.visit(first_value + i);
            next = first_value + values;
            break;
        }
        case OP_SUBS_GET: case OP_SUBS_SET: {
            // The last fixed unit holds the number of items, while n counts items and values
            // together. Two items with n = 4 must therefore use exactly 2 values.
            const int64_t items = in.word(next - 1);
            if (items > n) raise_error(E_INTERN);
            const int64_t used = in.subscripts(items, next + 1, next + 1 + items);
            if (used != n - items) raise_error(E_INTERN);
            next += 1 + n;
            break;
        }
        case OP_INDEXN_GET: case OP_INDEXN_SET: case OP_CONCAT: case OP_RANGE_ARRAY:
            for (int64_t i = 0; i < n; ++i) in.visit(next + 1 + i);
            next += 1 + n;
            break;
        case OP_SKIP:
            next += 1 + n;
            break;
        default:
            raise_error(E_INTERN);
        }
    }
    if (d.results != 0) in.visit(next++);
    // Every case has to leave next just past its last unit, since the walk goes on from there.
    if (next != in.end) raise_error(E_INTERN);
    return next;
}

}  // namespace

namespace code_pass {

void walk(c_code_dump_r& v, int64_t first, int64_t end) {
    code_unit* code = v.code();
    if (end > v.length()) raise_error(E_INTERN);
    for (int64_t a = first; a < end;) {
        const int32_t length = checked_length(code, a, v.length());
        const uint32_t op = code[a].opcode();
        const instr_desc& d = instr_desc_table[op];
        if (d.target_unit != 0) {
            code_unit& target = code[a + d.target_unit];
            // The target changes from a position in the code to a distance from this instruction:
            // 40 seen from 30 becomes 10. A second pass over the same units would subtract again,
            // so each instruction goes through this walk once.
            target.set_target(int32_t(int64_t(target.target()) - a));
        }
        code[a].set_length_copy(length);
        // previous lives in the visitor, so a later walk with the same visitor continues the chain
        // of distances. An instruction at 12 after one at 7 gets 5.
        code[a].set_back_distance(int32_t(a - int64_t(v.previous)));
        v.previous = uint32_t(a);
        s_instruction<c_code_dump_r> in{v, code, a, a + length};
        a = walk_operands<true>(v, in, op);
    }
}

int64_t walk_subscripts(c_code_dump_base& v, int64_t count, int64_t items, int64_t values) {
    int64_t used = 0;
    auto check = [&](int64_t index) {
        // No instruction extent is known here, so indices are held to the whole code. The returned
        // number of values lets the caller step past them.
        if (index < 0 || index >= v.length()) raise_error(E_INTERN);
    };
    for (int64_t i = 0; i < count; ++i) {
        check(items + i);
        const int32_t kind = v.code()[items + i].i32(0);
        const int64_t n = kind >= 0 && kind < 6 ? subscript_values[kind] : 0;
        for (int64_t k = 0; k < n; ++k) {
            check(values + used + k);
            v.visit(values + used + k);
        }
        used += n;
    }
    return used;
}

}  // namespace code_pass

namespace var_pass {

void walk(c_code_dump_var& v, int64_t first, int64_t end) {
    code_unit* code = v.code();
    if (end > v.length()) raise_error(E_INTERN);
    for (int64_t a = first; a < end;) {
        const int32_t length = checked_length(code, a, v.length());
        s_instruction<c_code_dump_var> in{v, code, a, a + length};
        // Without Resolve, routine pointers and jump targets stay as they are, so this walk can
        // run over code whose targets are already relative.
        a = walk_operands<false>(v, in, code[a].opcode());
    }
}

int64_t walk_subscripts(c_code_dump_var& v, int64_t count, int64_t items, int64_t values) {
    return code_pass::walk_subscripts(v, count, items, values);
}

}  // namespace var_pass

}  // namespace tl
