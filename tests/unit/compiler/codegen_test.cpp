/*
 * Compiles short source texts and checks the code they become: the opcode sequence, the operands
 * and jump targets of single instructions, and the error or warning texts. The fixture offers two
 * roads, a command compiled into one command unit and a file whose routines go into their own
 * modules; both end in run(), which drives the parser and turns a thrown error into a string. The
 * tests then look at the unit by instruction number, never by raw offset, and read fields by their
 * place in the instruction. Nothing compiled here is executed.
 */
#include "compiler_test_util.h"

#include "compiler/compile_services.h"
#include "compiler/disassemble.h"
#include "compiler/program_units.h"
#include "compiler/instr_desc.h"

#include <cstring>
#include <utility>
#include <string>
#include <vector>

namespace tl::test {
namespace {

constexpr uint64_t var(uint32_t slot) { return make_operand(SEG_VARIABLES, slot); }
// Small constants come from a fixed table shared by all units. The slots used below are 3 for BYTE
// 0, 5 for LONG 0, 6 for BYTE 1, 9 for INT 1, 11 for LONG 1 and 18 for INT 2.
constexpr uint64_t fixed(uint32_t slot) { return make_operand(SEG_CONSTANTS, slot); }

class CodegenTest : public CompilerTest {
protected:
    // The base class must be set up before the built-ins are added. The last two numbers are the
    // fewest and most arguments, with -1 for no upper limit. The order matters: PRINT comes first
    // and the call layout test expects it at routine index 1.
    void SetUp() override {
        CompilerTest::SetUp();
        restore_compiler_hooks();
        scope_.kind = UNIT_MAIN;
        compile_standin::add_builtin("PRINT", ROUTINE_PROCEDURE, 0, -1);
        compile_standin::add_builtin("CATCH", ROUTINE_PROCEDURE, 0, 1);
        compile_standin::add_builtin("FINDGEN", ROUTINE_FUNCTION, 1, 8);
        compile_standin::add_builtin("SIZE", ROUTINE_FUNCTION, 1, 1);
    }
    // Undoes the setup in reverse: the command, which refers to scope_, is emptied before the
    // module, and the base class goes last.
    void TearDown() override {
        command_.reset();
        scope_.reset_module();
        CompilerTest::TearDown();
    }

    // Compiles a command into command_; returns "" or the error message.
    std::string command(const char* text) {
        // With no current routine and variables_to_main at 0, the names met in a command become
        // variables of scope_, where the tests count and look them up.
        cc_.target = &command_;
        cc_.owner = &scope_;
        cc_.current_routine = nullptr;
        cc_.variables_to_main = 0;
        cc_.requested_kind = 0;
        return run(text, 0);
    }

    // Compiles a file: routines into their modules, main-level code into $MAIN$.
    std::string file(const char* text) {
        // Code before any routine header has no unit of its own, so the target starts as the null
        // unit while the main unit is owner and current routine.
        cc_.target = cc_.null_unit;
        cc_.owner = cc_.main_unit;
        cc_.current_routine = cc_.main_unit;
        cc_.variables_to_main = 1;
        cc_.requested_kind = 0;
        return run(text, 1);
    }

    // Shared by both roads, which must have set the target and owner fields of cc_ first. The
    // source id is stored before the input is pushed, so the units compiled from it can record it.
    std::string run(const char* text, int32_t file_mode) {
        // Clears what an earlier compilation, perhaps a failed one, left in the compiler. The flag
        // for an ended main program is cleared separately, or a later file could be refused as
        // code after $MAIN$.
        cc_.reset();
        cc_.main_ended = 0;
        auto* input = new c_input_string(text, std::strlen(text));
        input->source_id = source_id_;
        cc_.push_input(input, file_mode);
        std::string message;
        try {
            // The start token selects the grammar, a whole module or one command. A result other
            // than 1 without an exception still has to count as a failure.
            if (cc_.run_parser(file_mode ? TOKEN_MODULE : TOKEN_COMMAND) != 1) message = "not accepted";
        } catch (const c_error& e) {
            message = error_message_text(e, "");
        }
        // Runs after success and after a caught c_error alike, so no input stays on the stack for
        // the next compilation.
        cc_.pop_input();
        return message;
    }

    static std::string ops(const c_exec& u) { return opcode_sequence(u.code.data, u.code.size); }
    static std::string listing(const c_exec& u) { return disassemble(u.code.data, u.code.size); }
    // The header of the k-th instruction.
    static const code_unit* at(const c_exec& u, size_t k) {
        // Instructions differ in length, so the k-th one is found through the list of positions.
        // The checked at() throws for a k past the end instead of reading foreign memory.
        return u.code.data + instruction_positions(u.code.data, u.code.size).at(k);
    }
    // Names are looked up as interned pointers, and the compiler stores them in upper case, so the
    // tests ask for "A" where the source says a.
    const char* name(const char* text) { return global_symbols->intern_cstr(text); }
    c_module* routine(const char* text, int32_t kind) { return compile_standin::user_module(text, kind); }

    uint32_t source_id_ = 0;  // file index of the inputs run() makes
    // Declared before command_, which takes its address: members are built in this order and
    // destroyed in the reverse one.
    c_module scope_{nullptr, ROUTINE_PROCEDURE};
    c_command command_{UNIT_COMMAND, &scope_};
};

// The tables of rejected sources reuse this type, with the expected error message in the second
// field.
struct s_sequence_case {
    const char* text;
    const char* ops;
};

// Commands and the instructions they become after the final pass.
const s_sequence_case command_sequences[] = {
    {"a = b + c", "0 123"},
    {"a = b + c * d", "2 0 123"},
    {"if a eq b then x = 1", "46 35 123"},
    {"if a then x = 1", "41 35 123"},
    {"x = a && b", "36 42 42 36 35 123"},
    {"x = a || b", "36 44 44 36 35 123"},
    {"x = [[1, 2], [3, 4]]", "116 116 116 123"},
    {"x = [[5]]", "142 116 123"},
    {"x = [1:10:2]", "117 123"},
    {"IF x GT 0 THEN y = 1 ELSE y = 2", "49 35 40 35 123"},
    {"x = a ? b : c", "41 39 40 39 35 123"},
    {"x = -a", "17 123"},
    {"x = y", "35 123"},
    {"x = x", "123"},
    {"x = *p", "118 35 123"},
    {"*p = 3", "118 35 123"},
    {"x = a[i]", "81 123"},
    {"a[3] = 4", "95 123"},
    {"x = a[*]", "80 123"},
    {"x = a[1:*]", "82 123"},
    {"x = a[1:2]", "83 123"},
    {"x = a[1:*:2]", "84 123"},
    {"x = a[1:5:2]", "85 123"},
    {"x = a[*, j]", "86 123"},
    {"x = a[i, *]", "87 123"},
    {"x = a[i, j]", "88 123"},
    {"x = a[1, 2, 3]", "89 123"},
    {"x = a[1:5:2, *, 3:*:2]", "79 123"},
    {"x = a.b", "90 123"},
    {"x = a.(2)", "91 123"},
    {"x = a.b[2]", "78 123"},
    {"x = (a[i])[j]", "78 123"},
    {"x = (a[i])", "81 123"},
    {"a.b[2].c = 5", "92 123"},
    {"x = a(1:3)", "83 123"},
    {"x = f(1)", "81 123"},  // an unknown name with an index is a subscript
    {"x = f(1, k=2)", "57 123"},
    {"x = f()", "57 123"},
    {"x = findgen(10)", "51 123"},
    {"x = s.x(2)", "61 57 123"},
    {"x = s.x[2]", "78 123"},
    {"x = s.x()", "59 57 123"},
    {"x = s->m(1)", "59 57 123"},
    {"s->m, 1", "60 58 123"},
    {"x = !pi * 2", "128 2 123"},
    {"!p.multi = 0", "128 92 123"},
    {"!x = 1", "128 37 123"},
    {"a #= b", "115 123"},
    {"a ##= b", "114 123"},
    {"a[0] #= b", "92 123"},
    {"x += 1", "0 123"},
    {"x++", "28 123"},
    // The statement form steps any operand; the executor decides what may change.
    {"(a + b)++", "0 28 123"},
    {"(5)--", "29 123"},
    {"f(1, k=2)++", "57 28 123"},
    {"a[1]--", "92 123"},
    {"y = x++", "31 123"},
    {"x = (y = 3) + 1", "35 0 123"},
    {"x = 1 & y = 2 & z = 3", "35 35 140 35 123"},
    {"print, x, y, format='(a)', /implied", "52 123"},
    {"x = n_elements(a)", "134 123"},
    {"x = size(a)", "51 123"},
    {"x = n_params()", "135 123"},
    {"x = keyword_set(a, b)", "57 123"},
    {"catch, err", "131 123"},
    {"catch, /cancel", "131 123"},
    {"catch, err, /other", "52 123"},
    {"x = obj_new('c', 1)", "62 57 69 123"},
    {"x = obj_new()", "62 57 69 123"},
    {"obj_destroy", "123"},
    {"obj_destroy, o", "63 58 70 123"},
    {"x = call_function('f', 1)", "65 57 123"},
    {"call_procedure, 'p', 1", "66 58 123"},
    {"call_method, 'm', o, 1", "68 58 123"},
    {"x = lambda(x: x * 2)", "119 123"},
    {"x = {s, a: 1, a: 2}", "129 123"},
    {"x = {s, a: 1, inherits t}", "75 123"},
    {"x = {b: 1, a: 2}", "77 123"},
    {"x = {s}", "74 123"},
    {"for i = 0, 9 do x = i", "106 35 108 123"},
    {"for i = 0, 9, 2 do x = i", "107 35 109 123"},
    {"for i = 0, 9 do i += 1", "106 36 0 113 108 123"},
    {"for i = 0, 9 do p, i", "106 36 58 113 108 123"},
    {"for i = 0, 9 do i = 1", "106 38 108 123"},
    // An expression's value goes to a FOR variable through the typed store, never straight in.
    {"for i = 0, 9 do i = i + 1", "106 0 38 108 123"},
    {"for i = 0, 9 do i = [1, 2]", "106 116 38 108 123"},
    {"for i = 0, 9 do i = f(1, k=2)", "106 57 38 108 123"},
    {"for i = 0, 9 do x = i + 1", "106 0 108 123"},
    {"for i = 0, 9 do x = (i = i + 1)", "106 0 36 38 113 35 108 123"},
    {"for i = 0, 9 do for j = 0, 9 do i = j * 2", "106 106 2 38 108 108 123"},
    {"for i = 0, 9 do i = 1 & i = i + 1", "106 38 108 0 123"},
    {"foreach v, l do p, v", "110 58 111 123"},
    {"foreach v, h, k do p, k, v", "110 58 112 123"},
    {"while a gt 0 do a--", "49 29 40 123"},
    {"repeat a++ until a gt 10", "28 49 123"},
    {"case x of & 1: y = 1 & 2: y = 2 & endcase", "140 121 35 40 140 121 35 40 140 125 123"},
    {"case x of & 1: y = 1 & else: y = 0 & endcase", "140 121 35 40 140 35 140 123"},
    {"case x + 1 of & 1: y = 1 & endcase", "0 140 35 138 121 35 40 140 125 138 122 123"},
    {"switch x of & 1: y = 1 & 2: y = 2 & endswitch", "140 121 35 40 140 121 35 40 140 123"},
    {"for i = 0, 9 do switch i of & 1: break & endswitch", "106 140 121 40 40 108 123"},
    {"compile_opt logical_predicate", "124 123"},
    {"compile_opt vuv2, hidden, nop", "123"},
    {"forward_function g, h", "123"},
};

// The opcode strings read in execution order. For a = b + c * d, 2 multiplies into a temporary, 0
// adds straight into A and 123 ends the command. For x = x the move is dropped and 123 alone
// remains.
TEST_F(CodegenTest, CommandSequences) {
    for (const s_sequence_case& c : command_sequences) {
        command_.reset();
        ASSERT_EQ(command(c.text), "") << c.text;
        EXPECT_EQ(ops(command_), c.ops) << c.text << "\n" << listing(command_);
    }
}

// Calls are emitted in source order whatever form each takes (61 is a.b(args), 59 a.c() and
// a->c(), 57 the call part), at the prompt and inside a routine alike.
const s_sequence_case call_order_sequences[] = {
    {"print, a.b(1), a.c()", "61 57 59 57 52"},
    {"print, a.b(1), a->c()", "61 57 59 57 52"},
    {"print, a->b(1), a.c(), a.d(2)", "59 57 59 57 61 57 52"},
    {"y = b.f(1) + a.c()", "61 57 59 57 0"},
    {"p, a.b(1), f(), a.c(2), k=a.d()", "61 57 57 61 57 59 57 58"},
    {"print, a.b(a.c(1)), a.d()", "61 57 61 57 59 57 52"},
    {"a.b(1).m, a.c()", "61 57 59 57 60 58"},
    {"x = [a.b(1), a.c()]", "61 57 59 57 116"},
    {"x = a.b.c(1)", "78 61 57"},
    {"x = s.x(2).y", "61 57 90"},
};

// The table leaves out what differs between the roads: a command just adds the final 123, while a
// procedure begins with the statement start 138 and closes with its return 72 before the 123.
TEST_F(CodegenTest, CallsAreEmittedInSourceOrder) {
    for (const s_sequence_case& c : call_order_sequences) {
        command_.reset();
        ASSERT_EQ(command(c.text), "") << c.text;
        EXPECT_EQ(ops(command_), std::string(c.ops) + " 123") << c.text << "\n" << listing(command_);
        ASSERT_EQ(file((std::string("pro p\n  ") + c.text + "\nend\n").c_str()), "") << c.text;
        const c_module& p = *routine("P", ROUTINE_PROCEDURE);
        EXPECT_EQ(ops(p), "138 " + std::string(c.ops) + " 72 123") << c.text << "\n" << listing(p);
    }
}

TEST_F(CodegenTest, SumIsOneInstructionIntoTheTarget) {
    ASSERT_EQ(command("a = b + c"), "");
    const code_unit* h = at(command_, 0);
    // Five units: two of header, two sources and the destination. The sum needs no temporary and
    // no move, since it is written directly into A.
    EXPECT_EQ(h->length(), 5);
    EXPECT_EQ(h[2].operand(), var(1));
    EXPECT_EQ(h[3].operand(), var(2));
    EXPECT_EQ(h[4].operand(), var(0));  // A, the first name met
    EXPECT_EQ(scope_.variable_slots, 3u);
}

TEST_F(CodegenTest, TemporariesAreRecycled) {
    ASSERT_EQ(command("x = a + b + c + d"), "");
    // Each sum consumes the previous temporary, so one slot serves all of them.
    EXPECT_EQ(command_.temp_count, 1u);
    // The second sum reads temporary 0 and writes it again, so one cell is source and destination
    // of the same instruction.
    const code_unit* second = at(command_, 1);
    EXPECT_EQ(second[2].operand(), make_operand(SEG_TEMPS, 0));
    EXPECT_EQ(second[4].operand(), make_operand(SEG_TEMPS, 0));
}

TEST_F(CodegenTest, FusedCompareBranchJumpsPastTheBody) {
    ASSERT_EQ(command("if a eq b then x = 1"), "");
    const code_unit* h = at(command_, 0);
    // The test is inverted: EQ in the source becomes a branch taken when the operands differ, so
    // equality falls through into the body.
    EXPECT_EQ(h->opcode(), uint32_t(OP_IF_NE));
    EXPECT_EQ(h[2].operand(), var(0));
    EXPECT_EQ(h[3].operand(), var(1));
    // The false branch lands on the END after the move.
    EXPECT_EQ(uint64_t(h[4].i32(0)), instruction_positions(command_.code.data, command_.code.size).at(2));
    EXPECT_EQ(h[4].word[1], SEG_TEMPS);
}

// The five instructions before the END are: set BYTE 0, test A, test B, set BYTE 1, move to X. The
// result starts out false, and reaching the fourth instruction is what makes it true.
TEST_F(CodegenTest, LogicalAndSkipsTheRightOperand) {
    ASSERT_EQ(command("x = a && b"), "");
    const auto pos = instruction_positions(command_.code.data, command_.code.size);
    const code_unit* set0 = at(command_, 0);
    EXPECT_EQ(set0[2].operand(), fixed(3));  // BYTE 0
    const code_unit* test_a = at(command_, 1);
    const code_unit* test_b = at(command_, 2);
    EXPECT_EQ(test_a[2].operand(), var(1));
    EXPECT_EQ(test_b[2].operand(), var(2));
    // Both tests jump past the setting of BYTE 1, so B is not reached when A is false.
    EXPECT_EQ(uint64_t(test_a[3].i32(0)), pos[4]);
    EXPECT_EQ(uint64_t(test_b[3].i32(0)), pos[4]);
    EXPECT_EQ(at(command_, 3)[2].operand(), fixed(6));  // BYTE 1
    EXPECT_EQ(at(command_, 4)[3].operand(), var(0));
}

TEST_F(CodegenTest, ConstructorLevels) {
    // The first number of unit 2 is the count of elements and the second the nesting level. Both
    // inner arrays are level 1; the outer one has 2 elements at level 2 and its destination
    // follows them in unit 5.
    ASSERT_EQ(command("x = [[1, 2], [3, 4]]"), "");
    EXPECT_EQ(at(command_, 0)[2].i32(1), 1);
    EXPECT_EQ(at(command_, 1)[2].i32(1), 1);
    EXPECT_EQ(at(command_, 2)[2].i32(0), 2);
    EXPECT_EQ(at(command_, 2)[2].i32(1), 2);
    EXPECT_EQ(at(command_, 2)[5].operand(), var(0));

    command_.reset();
    ASSERT_EQ(command("x = [[5]]"), "");
    const code_unit* skip = at(command_, 0);
    // A one-element constructor takes 2 + 1 + 1 + 1 = 5 units. The skip instruction that replaces
    // the inner one has the same length, and the outer constructor takes the 5 directly yet keeps
    // level 2.
    EXPECT_EQ(skip->length(), 5);
    const code_unit* outer = at(command_, 1);
    EXPECT_EQ(outer[2].i32(0), 1);
    EXPECT_EQ(outer[2].i32(1), 2);
    EXPECT_EQ(outer[3].operand(), make_operand(SEG_LITERALS, 1));  // the 5 itself, after cell 0

    command_.reset();
    ASSERT_EQ(command("x = [[1, 2], 3]"), "");
    // One plain element beside a nested array is enough to hold the outer level at 1.
    EXPECT_EQ(at(command_, 1)[2].i32(1), 1);
}

TEST_F(CodegenTest, RangeArrayHasItsParts) {
    ASSERT_EQ(command("x = [1:10:2]"), "");
    const code_unit* h = at(command_, 0);
    EXPECT_EQ(h[2].i32(0), 3);
    EXPECT_EQ(h[3].operand(), fixed(9));  // INT 1
    // 1 and 2 are found in the fixed constant table; 10 isn't taken from there and gets a literal
    // cell of the command itself.
    EXPECT_EQ(h[4].operand(), make_operand(SEG_LITERALS, 1));
    EXPECT_EQ(h[5].operand(), fixed(18));  // INT 2
    EXPECT_EQ(h[6].operand(), var(0));
    // Cell 0 (undefined) and the literal 10; the command has no variables of its own.
    ASSERT_EQ(command_.constant_count, 2u);
    EXPECT_TRUE(command_.cells[0].is_undef());
    EXPECT_EQ(command_.cells[1].value.i2, 10);
    EXPECT_EQ(command_.cells[1].storage_kind(), uint32_t(CELLS_CONSTANT));
    EXPECT_EQ(command_.variable_count, 0u);
    // The cell array must match the unit's own counts exactly: two constants, no variables and
    // nothing left over.
    EXPECT_EQ(command_.cells.size, command_.cell_count());
}

TEST_F(CodegenTest, IfElseLeavesNoLabels) {
    ASSERT_EQ(command("IF x GT 0 THEN y = 1 ELSE y = 2"), "");
    const auto pos = instruction_positions(command_.code.data, command_.code.size);
    // The five instructions are branch, first move, jump, ELSE move and END, at positions 0 to 4.
    // The branch goes to 3 and the jump to 4.
    const code_unit* branch = at(command_, 0);
    EXPECT_EQ(uint64_t(branch[4].i32(0)), pos[3]);  // to the ELSE move
    const code_unit* jump = at(command_, 2);
    EXPECT_EQ(uint64_t(jump[2].i32(0)), pos[4]);  // past it
    // 141 is the label placeholder; the final pass has to remove it and point the jumps at real
    // positions.
    EXPECT_EQ(listing(command_).find(": 141"), std::string::npos);
}

TEST_F(CodegenTest, CallLayout) {
    ASSERT_EQ(command("print, x, y, format='(a)', /implied"), "");
    // After the header come the routine index, the count word, the counts, the positional
    // arguments, a unit with operand 0, and then name and value pairs. With two positionals the
    // pairs start at unit 8, with one at unit 7.
    const code_unit* h = at(command_, 0);
    EXPECT_EQ(h[2].routine_index(), 1);
    EXPECT_EQ(h[3].i32(0), call_layout::count_word(2, 2));
    EXPECT_EQ(h[4].i32(0), 2);
    EXPECT_EQ(h[4].i32(1), 2);
    EXPECT_EQ(h[5].operand(), var(0));
    EXPECT_EQ(h[6].operand(), var(1));
    EXPECT_EQ(h[7].operand(), 0u);
    // Keywords in name order.
    EXPECT_STREQ(h[8].name(), "FORMAT");
    EXPECT_STREQ(h[10].name(), "IMPLIED");
    // A keyword given as /IMPLIED passes the constant INT 1.
    EXPECT_EQ(h[11].operand(), fixed(9));
    EXPECT_EQ(h->length(), call_layout::call_length(false, 2, 2));

    command_.reset();
    ASSERT_EQ(command("p, a, _extra=e, b=1, _ex=f"), "");
    h = at(command_, 0);
    EXPECT_EQ(h[4].i32(2), 1 + 65536);
    // B moves ahead of both underscore names, but those two stay in source order: _EXTRA precedes
    // _EX, which plain name order would reverse.
    EXPECT_STREQ(h[7].name(), "B");
    EXPECT_STREQ(h[9].name(), "_EXTRA");
    EXPECT_STREQ(h[11].name(), "_EX");
}

TEST_F(CodegenTest, FunctionResultIsAFreshTemporary) {
    ASSERT_EQ(command("x = findgen(f(k=1))"), "");
    const code_unit* inner = at(command_, 0);
    const code_unit* outer = at(command_, 1);
    EXPECT_EQ(inner->opcode(), uint32_t(OP_USERFUNC));
    EXPECT_EQ(outer->opcode(), uint32_t(OP_SYSFUNC));
    // The outer call's argument and its result are different cells.
    EXPECT_EQ(outer[5].operand(), make_operand(SEG_TEMPS, 0));
    EXPECT_EQ(outer[outer->length() - 1].operand(), var(0));
}

TEST_F(CodegenTest, MethodOnDotIsDecidedWhenRun) {
    ASSERT_EQ(command("x = s.x(2)"), "");
    // S.X(2) may be a method call or a subscripted tag, so the dot instruction carries the name in
    // two units and leaves the choice to run time.
    const code_unit* dot = at(command_, 0);
    EXPECT_STREQ(dot[2].name(), "X");
    EXPECT_STREQ(dot[3].name(), "X");
    const code_unit* call = at(command_, 1);
    // The routine isn't known yet, so its index stays 0. The object is passed as the first
    // positional argument, which makes the count 2 for one written argument.
    EXPECT_EQ(call[2].routine_index(), 0);
    EXPECT_EQ(call[4].i32(0), 2);
    EXPECT_EQ(call[5].operand(), var(1));  // S is the object
}

TEST_F(CodegenTest, CompoundAssignmentCodes) {
    ASSERT_EQ(command("a[0] #= b"), "");
    const code_unit* h = at(command_, 0);
    // The matrix codes are crossed: #= stores the code of ## and ##= that of #. Since a # b equals
    // b ## a, a crossed code gives the written product just when the operands are taken in
    // exchanged order.
    EXPECT_EQ(h[4].i32(0), int32_t(OP_POUNDPOUND));
    command_.reset();
    ASSERT_EQ(command("a[0] ##= b"), "");
    EXPECT_EQ(at(command_, 0)[4].i32(0), int32_t(OP_POUND));
    command_.reset();
    ASSERT_EQ(command("a[0] += b"), "");
    EXPECT_EQ(at(command_, 0)[4].i32(0), int32_t(OP_ADD));
}

TEST_F(CodegenTest, GeneralChainLayout) {
    ASSERT_EQ(command("x = a.b[2]"), "");
    const code_unit* h = at(command_, 0);
    EXPECT_EQ(h[2].operand(), var(1));
    EXPECT_EQ(h[3].operand(), 0u);
    EXPECT_EQ(h[4].i32(0), int32_t(OP_STORE));
    EXPECT_EQ(h[6].i32(0), 2);  // steps
    EXPECT_EQ(h[7].i32(0), 7);  // descriptor words: tag 3, subscript 3 + 1
    EXPECT_EQ(h[8].i32(0), 1);  // operands
    // The size counts units 6 to 16: the three count units, seven descriptor units and one
    // operand. The destination in unit 17 isn't included.
    EXPECT_EQ(h[5].i32(0), 7 + 1 + 3);
    EXPECT_EQ(h[9].i32(0), 1);
    EXPECT_STREQ(h[10].name(), "B");
    // The tag is known by name alone at compile time, so its index is stored as -1.
    EXPECT_EQ(h[10].i32(0), -1);
    EXPECT_EQ(h[12].i32(0), 0);
    // Operands follow all the descriptors: with seven descriptor units from 9 to 15, the subscript
    // 2 is in unit 16.
    EXPECT_EQ(h[16].operand(), fixed(18));
    EXPECT_EQ(h[17].operand(), var(0));
}

TEST_F(CodegenTest, StructureTagsInNameOrder) {
    ASSERT_EQ(command("x = {b: 1, a: 2}"), "");
    const code_unit* h = at(command_, 0);
    EXPECT_EQ(h[3].i32(1), 1 << 2);
    // Two fields take three units each, which gives the 6. Field 1 starts at unit 9 and holds 0,
    // because B, the second in name order, is field 0.
    EXPECT_EQ(h[4].i32(0), 6);
    // Field 0 (B) gets the source position of the first tag in name order (A, field 1).
    EXPECT_EQ(h[6].half[0], 1u);
    EXPECT_STREQ(h[6].name(), "B");
    EXPECT_EQ(h[9].half[0], 0u);

    command_.reset();
    // The compilation itself succeeds. The duplicate tag is recorded in an instruction with the
    // error code and the name, so the statement can fail when it is reached.
    ASSERT_EQ(command("x = {s, a: 1, a: 2}"), "");
    h = at(command_, 0);
    EXPECT_EQ(h[2].half[0], uint64_t(E_DUPTAG));
    EXPECT_STREQ(h[2].name(), "A");
}

TEST_F(CodegenTest, FunctionWithoutReturnReturnsLongZero) {
    ASSERT_EQ(file("function f, x\n  y = x\nend\n"), "");
    c_module* f = routine("F", ROUTINE_FUNCTION);
    ASSERT_NE(f, nullptr);
    // The closing 71 is the return added by the compiler, with LONG 0 as its value. The statement
    // count leaves it out, and first_line is that of the first statement, not of the header.
    EXPECT_EQ(ops(*f), "138 35 71 123");
    EXPECT_EQ(at(*f, 2)[2].operand(), fixed(5));
    EXPECT_EQ(f->positional_count, 1u);
    EXPECT_EQ(f->call_kind, uint32_t(ROUTINE_FUNCTION));
    EXPECT_EQ(f->first_line, 2u);
    EXPECT_EQ(f->statement_count, 1u);

    ASSERT_EQ(file("pro p\n  x = 1\n  return\nend\n"), "");
    // After an explicit RETURN at the end no second one is added: a single 72 precedes the 123.
    EXPECT_EQ(ops(*routine("P", ROUTINE_PROCEDURE)), "138 35 138 72 123");

    ASSERT_EQ(file("function g\n  return, 1\nend\n"), "");
    EXPECT_EQ(ops(*routine("G", ROUTINE_FUNCTION)), "138 71 123");
}

TEST_F(CodegenTest, RoutineHeaderNumbersVariables) {
    ASSERT_EQ(file("function c::m, a, zk=z, ak=y, _extra=e\n  q = 1\n  return, q\nend\n"), "");
    c_module* m = routine("C::M", ROUTINE_FUNCTION);
    ASSERT_NE(m, nullptr);
    // Slots are handed out as SELF for a method, then positional formals, then keyword variables
    // in the order of their keyword names, and last the locals in the order met. So Y, bound to
    // AK, gets slot 2 before Z although ZK is written first.
    EXPECT_EQ(m->find_variable(name("SELF")), var(0));
    EXPECT_EQ(m->find_variable(name("A")), var(1));
    EXPECT_EQ(m->find_variable(name("Y")), var(2));  // AK sorts before ZK
    EXPECT_EQ(m->find_variable(name("Z")), var(3));
    EXPECT_EQ(m->find_variable(name("E")), var(4));
    EXPECT_EQ(m->find_variable(name("Q")), var(5));
    // SELF counts as a positional formal, so the method with one written argument has two, and the
    // keyword cells begin at 2.
    EXPECT_EQ(m->positional_count, 2u);
    EXPECT_EQ(m->first_keyword_cell, 2u);
    EXPECT_EQ(m->keyword_count, 3u);
    EXPECT_EQ(m->extra_kind, uint32_t(EXTRA_PLAIN));
    EXPECT_EQ(m->extra_index, 4u);  // E, the last keyword formal
    EXPECT_EQ(m->call_flags & CALL_METHOD, uint32_t(CALL_METHOD));
    ASSERT_EQ(m->keywords.size, 3u);
    EXPECT_STREQ(m->keywords[2], "_EXTRA");
}

TEST_F(CodegenTest, UnitsRecordTheirSourceFileAndCompilations) {
    source_id_ = 7;
    ASSERT_EQ(file("function f\n  return, 1\nend\n"), "");
    c_module* f = routine("F", ROUTINE_FUNCTION);
    EXPECT_EQ(f->source_id, 7u);
    EXPECT_EQ(f->compile_stamp, 1u);
    // Compiling F again fills the same module: the pointer fetched before stays valid and its
    // stamp goes from 1 to 2.
    ASSERT_EQ(file("function f\n  return, 2\nend\n"), "");
    EXPECT_EQ(f->compile_stamp, 2u);
    source_id_ = 0;
    ASSERT_EQ(command("x = 1"), "");
    EXPECT_EQ(command_.source_id, 0u);
    EXPECT_EQ(command_.compile_stamp, 1u);
}

TEST_F(CodegenTest, CommonBlocksBindByPosition) {
    ASSERT_EQ(file("pro p\n  common blk, a, b\n  a = 1\nend\npro q\n  common blk, x, y\n  x = 2\nend\n"), "");
    s_common_block* blk = compile_standin::common_at(0);
    ASSERT_NE(blk, nullptr);
    // Variables of a common block live in the block's own segment. A in P and X in Q are both its
    // slot 0, so the two routines share one cell under different names.
    const uint64_t first = make_operand(blk->segment, 0);
    EXPECT_EQ(routine("P", ROUTINE_PROCEDURE)->find_variable(name("A")), first);
    EXPECT_EQ(routine("Q", ROUTINE_PROCEDURE)->find_variable(name("X")), first);
    EXPECT_EQ(at(*routine("Q", ROUTINE_PROCEDURE), 1)[3].operand(), first);
    // The later list renamed the block's variables.
    EXPECT_STREQ(blk->names[0], "X");

    // A list shorter than the block is accepted and binds just the leading slots. B, a name from
    // an earlier routine's list, is unknown in R; the lookup answers 0 for that, which no variable
    // has because segment numbers start above 0.
    ASSERT_EQ(file("pro r\n  common blk, c\n  c = 3\nend\n"), "");
    EXPECT_EQ(routine("R", ROUTINE_PROCEDURE)->find_variable(name("C")), first);
    EXPECT_EQ(routine("R", ROUTINE_PROCEDURE)->find_variable(name("B")), 0u);
}

TEST_F(CodegenTest, CommonWithoutListUsesTheBlockNames) {
    ASSERT_EQ(command("common blk2, u, v"), "");
    // The names come from the list given at the prompt, so V is the second variable, slot 1, of
    // the block.
    ASSERT_EQ(file("pro s\n  common blk2\n  w = v\nend\n"), "");
    s_common_block* blk = compile_standin::common_at(0);
    EXPECT_EQ(routine("S", ROUTINE_PROCEDURE)->find_variable(name("V")), make_operand(blk->segment, 1));
    EXPECT_EQ(blk->named, 1);
}

TEST_F(CodegenTest, CommonNameClashIsReported) {
    // This error is reported without ending the compilation: the call returns no message, and the
    // text has to be looked for in the collected error output.
    EXPECT_EQ(file("pro t\n  a = 1\n  common blk3, a\nend\n"), "");
    EXPECT_NE(std::string(compile_standin::error_text()).find("% Variable already defined: A"), std::string::npos);
}

TEST_F(CodegenTest, CompileOptionsPersistAtThePrompt) {
    ASSERT_EQ(command("x = 1"), "");
    EXPECT_EQ(at(command_, 0)[2].operand(), fixed(9));  // INT 1
    // The option outlives the command that sets it. Before it the literal 1 is an INT; after it
    // the same text gives a LONG, and parentheses are refused as subscripts.
    ASSERT_EQ(command("compile_opt vuv2"), "");
    EXPECT_EQ(command_.option_flags, uint32_t(OPTION_VUV2));
    ASSERT_EQ(command("x = 1"), "");
    EXPECT_EQ(at(command_, 0)[2].operand(), fixed(11));  // LONG 1
    EXPECT_EQ(command("x = (a)(1)"), "syntax error (subscript with parenthesis not allowed)");
}

TEST_F(CodegenTest, StatementStartsAndLines) {
    ASSERT_EQ(file("pro p\n  x = 1\n\n  y = 2 & z = 3\nend\n"), "");
    c_module* p = routine("P", ROUTINE_PROCEDURE);
    EXPECT_EQ(ops(*p), "138 35 138 35 140 35 72 123");
    EXPECT_EQ(p->first_line, 2u);
    EXPECT_EQ(p->last_line, 4u);
    EXPECT_EQ(p->statement_count, 3u);
    const std::string text = listing(*p);
    EXPECT_NE(text.find("138 line 4"), std::string::npos) << text;
}

TEST_F(CodegenTest, GotoAndLabels) {
    ASSERT_EQ(file("pro p\n  here: x = 1\n  goto, here\nend\n"), "");
    c_module* p = routine("P", ROUTINE_PROCEDURE);
    EXPECT_EQ(ops(*p), "138 35 138 40 72 123");
    const code_unit* jump = at(*p, 3);
    // Word 0 of the second header unit is 1 for a jump written in the source, such as GOTO or
    // BREAK; the compiler's own fall-through jump in a SWITCH has 0.
    EXPECT_EQ(jump[1].word[0], 1u);
    EXPECT_EQ(jump[2].i32(0), 0);  // the label right after a statement start means that start
}

TEST_F(CodegenTest, MainLevelCodeGoesToMain) {
    ASSERT_EQ(file("x = 1\nprint, x\nend\n"), "");
    // The first start of main-level code is the driver's.
    EXPECT_EQ(ops(*cc_.main_unit), "35 138 52 123");
    // The END of the main program closes the file, so the routine after it is refused.
    EXPECT_EQ(file("x = 1\nend\npro p\nend\n"), "syntax error (statement after $MAIN$)");
}

TEST_F(CodegenTest, EndKindMismatchWarns) {
    // A wrong END keyword still closes the block: the command compiles, and the mismatch appears
    // in the warnings alone.
    ASSERT_EQ(command("if a then begin & x = 1 & endwhile"), "");
    EXPECT_NE(std::string(compile_standin::warnings()).find("expected: ENDIF, got: ENDWHILE"), std::string::npos)
        << compile_standin::warnings();
    ASSERT_EQ(command("case x of & 1: y = 1 & else: y = 2 & endelse"), "");
    EXPECT_EQ(std::string(compile_standin::warnings()).find("ENDELSE or"), std::string::npos);
}

TEST_F(CodegenTest, BuiltinArgumentCounts) {
    // The limits are those given to add_builtin in SetUp, and they are enforced at compile time:
    // FINDGEN needs at least 1 argument and SIZE takes at most 1.
    EXPECT_EQ(command("x = findgen()"), "too few arguments: FINDGEN");
    EXPECT_EQ(command("x = size(a, b)"), "too many arguments: SIZE");
}

TEST_F(CodegenTest, ObjectCreationByClassName) {
    compile_standin::add_structure("POINT");
    ASSERT_EQ(command("x = point(1)"), "");
    EXPECT_EQ(ops(command_), "81 123");  // undecided and not a function: a subscript
    command_.reset();
    // A subscript can't have a keyword, so this form must be a call, and the known structure name
    // makes it the creation of an object.
    ASSERT_EQ(command("x = point(1, k=2)"), "");
    EXPECT_EQ(ops(command_), "64 57 69 123");
    EXPECT_TRUE(compile_standin::class_known("POINT"));
    const code_unit* call = at(command_, 1);
    EXPECT_EQ(call[4].i32(0), 2);  // the new object first
    // The first instruction leaves the new object in a cell, and the call receives that same cell
    // as its first argument, ahead of the written 1.
    EXPECT_EQ(call[5].operand(), at(command_, 0)[4].operand());
}

const s_sequence_case command_errors[] = {
    {"GOTO, nowhere", "label not defined: NOWHERE"},
    {"for i = 0, 9 do switch i of & 1: continue & endswitch", "illegal CONTINUE"},
    {"continue", "illegal CONTINUE"},
    {"break", "syntax error (illegal break)"},
    {"COMPILE_OPT bogus", "invalid option: BOGUS"},
    {"on_ioerror, bad", "not allowed in interactive mode: ON_IOERROR"},
    {"return, 1", "too many arguments: RETURN"},
    {"(1) = 2", "named variable required"},
    {"x = lambda(x)", "syntax error (invalid lambda expression)"},
    {"p, _extra=e, _strict_extra=s", "illegal keyword combination, _EXTRA and _STRICT_EXTRA"},
    {"common blk", "empty common: BLK"},
    {"common c2, a, a", "name already defined: A"},
    {"x = call_function()", "too few arguments: CALL_FUNCTION"},
    {"call_method, 'm'", "too few arguments: CALL_METHOD"},
    {"catch, s.a", "named variable required"},
    {"catch, a[1]", "named variable required"},
    {"catch, *p", "named variable required"},
    {"catch, !err", "named variable required"},
    {"catch, e + 1", "named variable required"},
    {"x = a.c::m", "syntax error ('(' expected)"},
    {"for i = 0, 1 do continue, 1", "syntax error (CONTINUE takes no arguments)"},
    {"for i = 0, 1 do break, i", "syntax error (BREAK takes no arguments)"},
};

TEST_F(CodegenTest, CommandErrors) {
    // The cases run one after another on the same compiler, so each also shows that the failures
    // before it left nothing behind to change its message.
    for (const s_sequence_case& c : command_errors) EXPECT_EQ(command(c.text), c.ops) << c.text;
}

const s_sequence_case file_errors[] = {
    {"pro p, a, a\nend\n", "name already defined: A"},
    {"pro p, _extra=a, _extra=b\nend\n", "duplicate keyword: _EXTRA"},
    {"pro p, _extra=a, _ref_extra=b\nend\n", "illegal keyword combination, _EXTRA and _REF_EXTRA"},
    {"pro p, a, k=k, k=k2\nend\n", "duplicate keyword: K"},
    {"pro p, j=x, k=y, j=z\nend\n", "duplicate keyword: J"},  // apart in the header
    {"pro p, a, k=a\nend\n", "name already defined: A"},
    {"pro p, j=v, k=v\nend\n", "name already defined: V"},
    {"function f\n  return\nend\n", "too few arguments: RETURN"},
    {"function f\n  return, 1, 2\nend\n", "too many arguments: RETURN"},
    {"pro p\n  return, 1\nend\n", "too many arguments: RETURN"},
    {"pro p\n  goto, away\nend\n", "label not defined: AWAY"},
    {"pro p\n  on_ioerror, gone\n  x: a = 1\n  goto, x\nend\n", "label not defined: GONE"},
};

TEST_F(CodegenTest, FileErrors) {
    // The file road checks routine headers and RETURN as well. Each text must fail with its own
    // message even though several of them define the same P again.
    for (const s_sequence_case& c : file_errors) EXPECT_EQ(file(c.text), c.ops) << c.text;
}

TEST_F(CodegenTest, KeywordNamesAndVariablesAreSeparate) {
    // The names are crossed on purpose: keyword A delivers into variable B and keyword B into
    // variable A. Slots follow the keyword order, so variable B gets 0.
    ASSERT_EQ(file("pro p, a=b, b=a\nend\n"), "");
    c_module* m = routine("P", ROUTINE_PROCEDURE);
    ASSERT_EQ(m->keywords.size, 2u);
    EXPECT_STREQ(m->keywords[0], "A");
    EXPECT_EQ(m->find_variable(name("B")), var(0));  // keyword A's variable
    EXPECT_EQ(m->find_variable(name("A")), var(1));
}

TEST_F(CodegenTest, CatchStoresIntoVariables) {
    ASSERT_EQ(command("common cblk, code & catch, code"), "");
    EXPECT_EQ(ops(command_), "131 123");
    // A common variable is a named variable too, and CATCH must address it in the block's segment
    // instead of making a local one called CODE.
    EXPECT_GE(operand_segment(at(command_, 0)[2].operand()), uint32_t(SEG_COMMON_BASE));
}

// A call statement whose code fails is marked, so that the line is not read again as an
// implied PRINT; an expression's failure and a name that is also a variable are not.
TEST_F(CodegenTest, FailedCallStatementsAreMarked) {
    // With at least two arguments required, a bare OPENR is a call statement that fails at compile
    // time.
    compile_standin::add_builtin("OPENR", ROUTINE_PROCEDURE, 2, 3);
    const struct {
        const char* text;
        bool marked;
    } cases[] = {
        {"call_procedure", true},
        {"call_method, 'm'", true},
        {"openr", true},
        {"x = 1 & openr", true},
        {"x = call_function()", false},
        {"x = findgen()", false},
        {"a = = b", false},
    };
    for (const auto& c : cases) {
        command_.reset();
        cc_.call_statement_failed = false;  // the driver clears it for each compilation
        EXPECT_NE(command(c.text), "") << c.text;
        EXPECT_EQ(cc_.call_statement_failed, c.marked) << c.text;
    }
    bool added = false;
    // Once OPENR is also a variable in scope, the same line fails with the same message, but the
    // mark must stay off.
    scope_.add_variable(name("OPENR"), added);
    command_.reset();
    cc_.call_statement_failed = false;
    EXPECT_EQ(command("openr"), "too few arguments: OPENR");
    EXPECT_FALSE(cc_.call_statement_failed);
    command_.reset();
    // Set by hand beforehand, so that the check proves a successful call statement clears the mark
    // itself.
    cc_.call_statement_failed = true;
    ASSERT_EQ(command("print, 1"), "");
    EXPECT_FALSE(cc_.call_statement_failed);
}

TEST_F(CodegenTest, CommonSizeMismatch) {
    ASSERT_EQ(command("common c3, a"), "");
    // The first declaration fixes the size of the block at 1, so a longer list is an error; a
    // shorter list is not.
    EXPECT_EQ(command("common c3, a, b"), "common size mismatch: C3");
}

TEST_F(CodegenTest, ForVariableIsCheckedOnlyWhereChanged) {
    ASSERT_EQ(command("for i = 0, 9 do i += 1"), "");
    // The five instructions are loop start, save, sum, check and loop end. The loop variable is
    // saved to a temporary before the body changes it, and the check gets that saved value next to
    // the new one.
    const code_unit* save = at(command_, 1);
    const code_unit* check = at(command_, 3);
    EXPECT_EQ(save[2].operand(), var(0));
    EXPECT_EQ(check[2].operand(), save[3].operand());
    EXPECT_EQ(check[3].operand(), var(0));
    const code_unit* init = at(command_, 0);
    // The loop keeps its own state in a hidden temporary, apart from the recycled ones, because it
    // has to survive the whole body.
    EXPECT_EQ(init[5].segment(), uint32_t(SEG_HIDDEN_TEMPS));
    EXPECT_EQ(command_.hidden_count, 1u);
}

TEST_F(CodegenTest, BreakLeavesTheSwitch) {
    ASSERT_EQ(command("for i = 0, 9 do switch i of & 1: break & endswitch"), "");
    const auto pos = instruction_positions(command_.code.data, command_.code.size);
    // Instruction 3 is the written BREAK and 4 the fall-through jump behind it; 5 is the loop end.
    // BREAK therefore leaves the SWITCH and the loop goes on with its next pass.
    const code_unit* brk = at(command_, 3);
    EXPECT_EQ(brk[1].word[0], 1u);
    EXPECT_EQ(uint64_t(brk[2].i32(0)), pos[5]);  // the loop end, right after the SWITCH
    // The fall-through jump of the item goes to the next body, here the end as well.
    EXPECT_EQ(at(command_, 4)[1].word[0], 0u);
}

TEST_F(CodegenTest, LoopBranchTargets) {
    ASSERT_EQ(command("while a gt 0 do a--"), "");
    // WHILE tests at the top: the last jump returns to position 0, and the inverted test leaves
    // for the END, instruction 3. REPEAT tests at the bottom, so its single branch goes back to 0
    // while the condition is false.
    EXPECT_EQ(at(command_, 2)[2].i32(0), 0);
    EXPECT_EQ(uint64_t(at(command_, 0)[4].i32(0)), instruction_positions(command_.code.data, command_.code.size)[3]);
    command_.reset();
    ASSERT_EQ(command("repeat a++ until a gt 10"), "");
    EXPECT_EQ(at(command_, 1)[4].i32(0), 0);
}

TEST_F(CodegenTest, DisassemblerListing) {
    ASSERT_EQ(command("x = f(1, k=2) + !a"), "");
    const std::string text = listing(command_);
    // Operands print as segment:slot, so 1:9 is the constant INT 1 and 5:0 the first temporary.
    // The call result and !A sit in two temporaries at once, since both are needed by the sum that
    // writes 7:0.
    EXPECT_NE(text.find("57 idx=3 (1,1,0,0) 1:9 K=1:18 -> 5:0"), std::string::npos) << text;
    EXPECT_NE(text.find("128 !A 5:1"), std::string::npos) << text;
    EXPECT_NE(text.find("0 5:0 5:1 7:0"), std::string::npos) << text;
}

TEST_F(CodegenTest, AttributeCodes) {
    const std::pair<const char*, int32_t> cases[] = {{"DIM", 1},      {"LENGTH", 2},   {"NDIM", 3}, {"TNAME", 4},
                                                     {"TYPECODE", 5}, {"TYPENAME", 6}, {"DIMS", 0}, {"", 0}};
    // A name has to match in full: DIMS gets 0 and isn't taken for DIM.
    for (const auto& c : cases) EXPECT_EQ(variable_attribute_code(name(c.first)), c.second) << c.first;
}

}  // namespace
}  // namespace tl::test
