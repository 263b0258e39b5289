/*
 * Assembles short instruction streams by hand, runs the code passes over them and checks what each
 * unit holds afterwards: a cell pointer, a relative jump target, a routine pointer, or an internal
 * error for a bad layout. The first pass turns segment and slot operands into cells; the second
 * finds the variable cells again after their array has moved. The tests share the fixture's code
 * vector and segment table, so a test first emits its instructions, then resolves them, and
 * rebinds only after that. Expected positions are counted in units from the start of the stream.
 */
#include "exec/code_resolution.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/link_pass.h"
#include "exec/machine_hooks.h"
#include "machine_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl::test {
namespace {

// Returns 0 when nothing was raised, so a missing error shows up as a failed comparison. An
// exception of another type passes through and fails the test by itself.
template <typename F>
int32_t raised_code(F&& f) {
    try {
        f();
    } catch (const c_error& e) {
        return e.code;
    }
    return 0;
}

// Hand-written code over a segment table whose segments 4 to 7 are small cell arrays.
class CodeResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are process-wide, so they are reset before and after each test; a test that
        // installs its own need not put them back.
        restore_link_hooks();
        // Segments outside 4 to 7 keep their null base.
        for (uint32_t s = 4; s <= 7; ++s) segments_[s] = cells_[s - 4];
    }
    void TearDown() override { restore_link_hooks(); }

    // Appends an instruction (header, compiler unit, then the given units); returns its index.
    int64_t emit(uint32_t op, std::vector<code_unit> rest) {
        // An index, not a pointer, is handed back because a later push can move the vector's
        // storage. The units in rest begin at this index plus 2, which is how the tests arrive at
        // their positions.
        const int64_t at = int64_t(code_.size());
        code_unit h{};
        // The length counts the header and the compiler unit too: a jump with one operand is 3
        // units long.
        h.set_header(op, int32_t(rest.size() + 2));
        code_.push_back(h);
        code_.push_back(code_unit{});
        code_.insert(code_.end(), rest.begin(), rest.end());
        return at;
    }
    static code_unit operand(uint32_t segment, uint32_t slot) {
        code_unit u{};
        u.set_operand(segment, slot);
        return u;
    }
    static code_unit word(int32_t w0, int32_t w1 = 0) {
        code_unit u{};
        u.set_i32(0, w0);
        u.set_i32(1, w1);
        return u;
    }
    // Valid only for segments 4 to 7 and slots 0 to 7; nothing checks the range.
    c_data* cell(uint32_t segment, uint32_t slot) { return &cells_[segment - 4][slot]; }

    void resolve(c_session* session = nullptr) {
        // The pass is built anew for each call because it takes the raw data pointer and size,
        // which go stale once more code is emitted.
        c_code_dump_r pass(code_.data(), int64_t(code_.size()), nullptr, segments_, session);
        code_pass::walk(pass, 0, int64_t(code_.size()));
    }
    void rebind() {
        c_code_dump_var pass(code_.data(), int64_t(code_.size()), nullptr, segments_);
        var_pass::walk(pass, 0, int64_t(code_.size()));
    }

    std::vector<code_unit> code_;
    c_data cells_[4][8];
    c_data* segments_[16] = {};
};

TEST_F(CodeResolution, ForwardJumpBecomesAnOffset) {
    while (code_.size() < 100) emit(OP_NOP, {});
    // The target is written as an absolute unit index and ends up relative to the jump's own
    // header: 120 - 100 = 20.
    const int64_t jump = emit(OP_JUMP, {word(120)});
    while (code_.size() < 122) emit(OP_NOP, {});
    ASSERT_EQ(jump, 100);
    resolve();
    EXPECT_EQ(code_[size_t(jump) + 2].target(), 20);
    // Bookkeeping: the length copy and the distance from the previous instruction.
    EXPECT_EQ(code_[size_t(jump)].length_copy(), 3);
    // The NOP before the jump has 2 units and the jump itself has 3, so the instruction at 103
    // looks back 3. The first instruction has no predecessor and gets 0.
    EXPECT_EQ(code_[size_t(jump)].back_distance(), 2);
    EXPECT_EQ(code_[size_t(jump) + 3].back_distance(), 3);
    EXPECT_EQ(code_[0].back_distance(), 0);
}

TEST_F(CodeResolution, OperandsCarryTheirCells) {
    emit(OP_ADD, {operand(SEG_LITERALS, 1), operand(SEG_VARIABLES, 2), operand(SEG_TEMPS, 0)});
    // x = a[1:*:2, b]: two items (a:*:s and i), three values.
    emit(OP_SUBS_GET, {operand(SEG_VARIABLES, 0), word(2), word(5), word(4), word(1),
                       operand(SEG_LITERALS, 2), operand(SEG_LITERALS, 3), operand(SEG_VARIABLES, 1),
                       operand(SEG_TEMPS, 1)});
    // The addition fills units 0 to 4, the subscript 5 to 15, this instruction 16 to 21 and the
    // skip 22 to 25. The count 2 covers the two values; the result follows them.
    emit(OP_CONCAT, {word(2), operand(SEG_HIDDEN_TEMPS, 0), operand(0, 0), operand(SEG_TEMPS, 2)});
    const int64_t skip = emit(OP_SKIP, {word(1), operand(SEG_LITERALS, 4)});
    resolve();
    EXPECT_EQ(code_[2].cell(), cell(4, 1));
    EXPECT_EQ(code_[3].cell(), cell(7, 2));
    EXPECT_EQ(code_[4].cell(), cell(5, 0));
    EXPECT_EQ(code_[7].cell(), cell(7, 0));
    EXPECT_EQ(code_[12].cell(), cell(4, 2));
    EXPECT_EQ(code_[13].cell(), cell(4, 3));
    EXPECT_EQ(code_[14].cell(), cell(7, 1));
    EXPECT_EQ(code_[15].cell(), cell(5, 1));
    EXPECT_EQ(code_[19].cell(), cell(6, 0));
    EXPECT_EQ(code_[20].cell(), nullptr);  // segment 0 names no cell
    EXPECT_EQ(code_[21].cell(), cell(5, 2));
    EXPECT_EQ(code_[size_t(skip) + 3].cell(), nullptr);  // a skipped tail stays unbound

    // The variable pass finds the cells again after the variables moved; targets stay.
    c_data moved[8];
    // Only the table entry changes here. Operands already resolved must still lead back to their
    // slots, and the literal in unit 2 must keep its old cell.
    segments_[SEG_VARIABLES] = moved;
    rebind();
    EXPECT_EQ(code_[3].cell(), &moved[2]);
    EXPECT_EQ(code_[14].cell(), &moved[1]);
    EXPECT_EQ(code_[2].cell(), cell(4, 1));
}

TEST_F(CodeResolution, MemberChainVisitsItsValuesNotItsElements) {
    // base, no result, inner opcode, count, 1 element in 2 element units, 1 value, then the result
    emit(OP_CHAIN_GET, {operand(SEG_VARIABLES, 0), operand(0, 0), word(OP_STORE), word(2 + 1 + 3), word(1),
                        word(2), word(1), word(2), word(5), operand(SEG_TEMPS, 3), operand(SEG_TEMPS, 4)});
    resolve();
    EXPECT_EQ(code_[2].cell(), cell(7, 0));
    // Units 9 and 10 are the two element units. Read as operands they would be overwritten with
    // cells, so the pass has to step over them to the value in unit 11.
    EXPECT_EQ(code_[9].cell(), nullptr);
    EXPECT_EQ(code_[10].cell(), nullptr);
    EXPECT_EQ(code_[10].i32(0), 5);  // element words stay as written
    EXPECT_EQ(code_[11].cell(), cell(5, 3));
    EXPECT_EQ(code_[12].cell(), cell(5, 4));
}

TEST_F(CodeResolution, ReservedGroupsAreFilled) {
    const int64_t at = emit(OP_RESERVED34, {word(0), word(5), word(0), word(7), operand(SEG_TEMPS, 0),
                                           operand(SEG_TEMPS, 1), operand(SEG_VARIABLES, 3)});
    resolve();
    const code_unit& g = code_[size_t(at) + 4];
    // The 5 and the 7 were written in the units on either side of this one; the pass gathers both
    // here and sets bit 16 beside the 7.
    EXPECT_EQ(g.i32(3), 5);
    EXPECT_EQ(g.word[2], 7u | 0x10000u);
    EXPECT_EQ(code_[size_t(at) + 8].cell(), cell(7, 3));
}

// The routine tables as the session would give them: built-ins by fake address, modules real.
c_module* function_slot[3] = {};
// The address is made up from kind and index, so a test can compute the expected pointer by
// calling this again. It must never be dereferenced.
void* system_slot(c_session*, int32_t index, int32_t kind) {
    return reinterpret_cast<void*>(uintptr_t(0x1000 * kind + index));
}
c_exec* user_slot(c_session*, int32_t index, int32_t kind) {
    if (kind != routine_kind_function || index < 0 || index >= 3 || !function_slot[index]) return nullptr;
    // Going through current() makes a replaced routine yield its replacement.
    return function_slot[index]->current();
}

TEST_F(CodeResolution, CallsAreBoundToTheirRoutines) {
    c_symbol_table* saved = global_symbols;
    install_global_symbols(process_symbols());
    link_hooks.system_routine = system_slot;
    link_hooks.user_routine = user_slot;
    c_module old_f(global_symbols->intern_cstr("F"), routine_kind_function);
    c_module new_f(global_symbols->intern_cstr("F"), routine_kind_function);
    function_slot[1] = &old_f;
    old_f.replacement = &new_f;  // recompiled after the call site was written

    // print, a, k=b  and  y = f(c)
    const int64_t pro = emit(OP_SYSPRO, {word(4), word(5), word(1, 1), operand(SEG_VARIABLES, 0), word(0),
                                         code_unit{}, operand(SEG_VARIABLES, 1)});
    const int64_t fn = emit(OP_USERFUNC, {word(1), word(3), word(1, 0), operand(SEG_VARIABLES, 2), word(0),
                                          operand(SEG_TEMPS, 0)});
    resolve();
    EXPECT_EQ(code_[size_t(pro) + 2].pointer<void>(), system_slot(nullptr, 4, routine_kind_procedure));
    EXPECT_EQ(code_[size_t(pro) + 5].cell(), cell(7, 0));
    EXPECT_EQ(code_[size_t(pro) + 8].cell(), cell(7, 1));
    EXPECT_EQ(code_[size_t(fn) + 2].pointer<c_exec>(), &new_f);
    EXPECT_EQ(code_[size_t(fn) + 5].cell(), cell(7, 2));
    EXPECT_EQ(code_[size_t(fn) + 7].cell(), cell(5, 0));
    // The slot is global while both modules are locals of this test, so it must not keep pointing
    // at them.
    function_slot[1] = nullptr;
    install_global_symbols(saved);
}

TEST_F(CodeResolution, MalformedCodeIsAnInternalError) {
    const struct {
        const char* what;
        uint32_t op;
        std::vector<code_unit> rest;
    } cases[] = {
        {"count past the instruction", OP_CONCAT, {word(3), operand(SEG_TEMPS, 0), operand(SEG_TEMPS, 1)}},
        {"subscript values out of step", OP_SUBS_GET,
         {operand(SEG_VARIABLES, 0), word(1), word(3), word(1), operand(SEG_TEMPS, 0),
          operand(SEG_TEMPS, 1), operand(SEG_TEMPS, 2)}},
        {"negative count", OP_INDEXN_GET, {operand(SEG_VARIABLES, 0), word(-1), operand(SEG_TEMPS, 0)}},
    };
    // Each layout must be refused by both passes, since each walks the operands itself. In the
    // subscript case 3 units hold one item word and two values, but that item takes only one
    // value.
    for (const auto& k : cases) {
        code_.clear();
        emit(k.op, k.rest);
        EXPECT_EQ(raised_code([&] { resolve(); }), E_INTERN) << k.what;
        EXPECT_EQ(raised_code([&] { rebind(); }), E_INTERN) << k.what;
    }
    code_.clear();
    emit(OP_NOP, {});
    // The stream has just 2 units, so the walk would run past its end if it trusted this length.
    code_[0].set_length(9);  // longer than the code
    EXPECT_EQ(raised_code([&] { resolve(); }), E_INTERN);
}

}  // namespace
}  // namespace tl::test
