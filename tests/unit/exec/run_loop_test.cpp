// Statements compiled by the real compiler, linked and run in both executor loops; the variables'
// values afterwards are the contract.
#include "link_test_util.h"

#include "compiler/compile_services.h"
#include "compiler/compiler.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/run_loop.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace tl::test {
namespace {

// The direct loop works on the cells that the link pass stored in the code; the segmented loop
// finds its cells through the machine's segment table at run time. Both have to give the same
// results for an ordinary command.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
const char* loop_name(e_loop l) { return l == LOOP_WITH_CELLS ? "direct" : "segmented"; }

// "TYPE value" of a cell, or "undefined".
std::string show(const c_data& c) {
    // Arrays, !NULL and undefined cells are sorted out first, because the type name and the
    // payload below are read only for a defined scalar.
    if (c.is_array()) return "array";
    if ((c.flags & 0x1ffu) == c_data::FLAGS_NULL) return "!NULL";
    if (!c.is_scalar()) return "undefined";
    std::ostringstream s;
    s << type_table[c.type()].name << ' ';
    const u_cell_payload& v = c.value;
    switch (c.type()) {
    // The cast to int makes the stream print a number; a one-byte integer would come out as a
    // character.
    case BYTE: s << int(v.u1); break;
    case SBYTE: s << int(v.i1); break;
    case UINT: s << v.u2; break;
    case INT: s << v.i2; break;
    case ULONG: s << v.u4; break;
    case LONG: s << v.i4; break;
    // The sign is taken from the sign bit and printed apart from the magnitude, so negative zero
    // shows as "-0" and differs from "0" in the expected text.
    case FLOAT: s << (std::signbit(v.f4) ? "-" : "") << std::fabs(v.f4); break;
    case DOUBLE: s << v.f8; break;
    case ULONG64: s << v.u8; break;
    case LONG64: s << v.i8; break;
    default: s << "?"; break;
    }
    return s.str();
}

// Fixture that takes source text through the whole chain: compile() parses, builds the cells and
// links, a test may then preset variables, and run() executes. The order matters, since compile()
// replaces main_ and cmd_ and with them any values set before.
class RunLoop : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        compile_standin::reset();
        restore_compiler_hooks();
        scope_.kind = UNIT_MAIN;
    }
    // The command unit goes first because its scope is a plain pointer to main_. The base class
    // tears down last, after the units and the module are gone.
    void TearDown() override {
        cmd_.reset();
        main_.reset();
        command_.reset();
        scope_.reset_module();
        compile_standin::reset();
        LinkTest::TearDown();
    }

    // Compiles a command and gives it linked cells: $MAIN$ holds the variables.
    void compile(const char* text) {
        cc_.target = &command_;
        cc_.owner = &scope_;
        cc_.current_routine = nullptr;
        cc_.variables_to_main = 0;
        cc_.requested_kind = 0;
        cc_.reset();
        cc_.main_ended = 0;
        // A syntax error is kept as text instead of leaving the function at once, so that
        // pop_input() below runs on both paths. The assertion comes after it and returns from
        // compile() only, so a caller has to test HasFatalFailure() if it wants to stop.
        cc_.push_input(new c_input_string(text, std::strlen(text)), 0);
        std::string message;
        try {
            if (cc_.run_parser(TOKEN_COMMAND) != 1) message = "not accepted";
        } catch (const c_error& e) {
            message = error_message_text(e, "");
        }
        cc_.pop_input();
        ASSERT_EQ(message, "") << text;

        // Built only after parsing, when the module knows how many variable slots the source
        // needs.
        main_ = std::make_unique<linked_unit>(UNIT_MAIN, 0, 0, 0, uint32_t(scope_.variable_slots));
        // Cell 0 and the literals.
        const uint32_t constants = uint32_t(command_.constant_count);
        cmd_ = std::make_unique<linked_unit>(UNIT_COMMAND, constants, uint32_t(command_.temp_count),
                                             uint32_t(command_.hidden_count), 0);
        cmd_->scope = main_.get();
        // The values are copied, so the linked unit has its own literals and the compiler's
        // command is not touched by a run.
        for (uint32_t i = 0; i < constants; ++i) {
            cmd_->cells[i].assign(command_.cells[i]);
            cmd_->cells[i].set_storage_kind(STORAGE_LITERAL);
        }
        cmd_->code.assign(command_.code.data, command_.code.data + command_.code.size);
        // Linking comes last because it stores the addresses of cells in the code; the cells and
        // the copied code must already be in their final place.
        link_code(*machine, cmd_->as_exec(), LINK_RUN);
    }

    // Looks a variable up by its upper-case name, whatever case the source used, and returns its
    // linked cell in main_. The word from find_variable is an operand, not an index, so the slot
    // has to be extracted from it. Zero means the name is not known.
    c_data& variable(const char* upper) {
        const uint64_t word = scope_.find_variable(name(upper));
        EXPECT_NE(word, 0u) << upper;
        return *main_->var(operand_slot_index(word));
    }

    // Runs the linked command in one loop; the loop's return code.
    int run(e_loop loop) {
        machine->unit = cmd_->as_exec();
        machine->ip = cmd_->code.data();
        // Cleared so that failing_unit() cannot pick up a pointer left by an earlier run.
        machine->resume_ip = nullptr;
        machine->install_unit_segments(cmd_->as_exec());
        return loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0) : exec_loop_segmented(machine.get(), 0);
    }

    // Index of the instruction the ip (corrected from the resume pointer) names.
    int64_t failing_unit() const {
        // A set resume pointer takes precedence over ip. The result counts code units, not
        // instructions, as one instruction can span several units; it can index cmd_->code
        // directly.
        const code_unit* at = machine->resume_ip ? machine->resume_ip : machine->ip;
        return at - cmd_->code.data();
    }

    c_compiler cc_;
    // command_ is constructed with the address of scope_, so scope_ has to be declared before it.
    // main_ likewise stands before cmd_, so cmd_, which points to it, is destroyed first.
    c_module scope_{nullptr, ROUTINE_PROCEDURE};
    c_command command_{UNIT_COMMAND, &scope_};
    std::unique_ptr<linked_unit> main_, cmd_;
};

// The preset runs between compiling and executing. It supplies values that the short sources do
// not write themselves, such as NaN, SBYTE, !NULL and arrays. Variables not listed in expected are
// not checked.
struct s_run_case {
    const char* source;
    const char* expected;  // "NAME=TYPE value" separated by ';'
    std::function<void(RunLoop&)> preset;
};

// Checks "A=INT 5;B=BYTE 1".
void expect_values(const std::function<c_data&(const char*)>& var, const char* expected, const std::string& what) {
    std::string list = expected;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        // The last item has no ';' after it, so it ends at the end of the text. In "A=INT 5;B=BYTE
        // 1" the first item is cut at 7 and the second starts at 8; after the second, start lies
        // past the end and the loop stops.
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        const size_t eq = item.find('=');
        const std::string n = item.substr(0, eq);
        EXPECT_EQ(show(var(n.c_str())), item.substr(eq + 1)) << what << " variable " << n;
        start = end + 1;
    }
}

// Opens the protected variable() to the presets, which are free functions and lambdas, and runs
// one table row in both loops.
class RunLoopCases : public RunLoop {
public:
    c_data& var(const char* n) { return variable(n); }
    void check(const s_run_case& k) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            const std::string what = std::string(k.source) + " (" + loop_name(loop) + ")";
            // Each loop gets a fresh compile, so nothing the first loop stored can make the second
            // one pass.
            command_.reset();
            scope_.reset_module();
            compile(k.source);
            // A fatal failure inside compile() has only returned from there, so this stops the row
            // before an unlinked unit is run. The flag stays set for the rest of the test.
            if (HasFatalFailure()) return;
            if (k.preset) k.preset(*this);
            int rc = -1;
            try {
                rc = run(loop);
            } catch (const c_error& e) {
                // An unexpected error is reported with the opcode it stopped on, and the other
                // loop still gets its turn.
                ADD_FAILURE() << what << ": " << error_message_text(e, "") << " at opcode "
                              << cmd_->code[size_t(failing_unit())].opcode();
                continue;
            }
            EXPECT_EQ(rc, LOOP_STOP) << what;
            expect_values([this](const char* n) -> c_data& { return variable(n); }, k.expected, what);
        }
    }
};

// The presets take the base type because s_run_case is declared before RunLoopCases. The downcast
// holds only for tests that use the RunLoopCases fixture.
void set_float(RunLoop& t, const char* n, float v) { static_cast<RunLoopCases&>(t).var(n).set_float(v); }
void set_sbyte(RunLoop& t, const char* n, int8_t v) { static_cast<RunLoopCases&>(t).var(n).set_sbyte(v); }
// The elements are written through a raw pointer, so the pointer type has to match INT, which is
// 16 bits wide here.
void set_vector(RunLoop& t, const char* n, std::initializer_list<int16_t> values) {
    c_data& c = static_cast<RunLoopCases&>(t).var(n);
    c.make_vector(INT, int64_t(values.size()), false);
    int16_t* p = static_cast<int16_t*>(c.address());
    for (int16_t v : values) *p++ = v;
}

// Integer results keep their type and wrap: 32767 + 1 is INT -32768, 200b + 100b is 300 - 256 =
// BYTE 44, and SBYTE -128 + 1b is -127.
TEST_F(RunLoopCases, StatementsGiveTheirValuesInBothLoops) {
    // NaN differs from itself, so "a ne a" gives 1 while "eq" and "lt" give 0, and the IF forms
    // must take the matching branch. Used alone as a condition, NaN is nonzero and therefore true.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With signed and unsigned operands of one width, the left one decides the type: -1L lt 5UL
    // compares as LONG and is true, while 0u lt -1 compares as UINT, 0 against 65535, and is true
    // as well. A wider operand wins over a narrower one, so INT -1 lt 5UL compares 4294967295 with
    // 5 and is false.
    const s_run_case cases[] = {
        {"a = 2 & b = a + 3", "A=INT 2;B=INT 5", nullptr},
        {"a = 32767 & b = a + 1", "B=INT -32768", nullptr},
        {"a = 200b & b = a + 100b", "B=BYTE 44", nullptr},
        {"a = 1b & b = a - 2b", "B=BYTE 255", nullptr},
        {"b = a + 1b", "B=SBYTE -127", [](RunLoop& t) { set_sbyte(t, "A", -128); }},
        {"a = 3L & b = a * 7 & c = a * 2.5", "B=LONG 21;C=FLOAT 7.5", nullptr},
        {"a = -1L & b = 1UL & c = a + b & d = b + a", "C=LONG 0;D=ULONG 0", nullptr},
        {"a = -1L & b = a lt 5UL", "B=BYTE 1", nullptr},
        {"a = -1 & b = a lt 5UL", "B=BYTE 0", nullptr},
        {"a = -1 & b = a gt 0u", "B=BYTE 0", nullptr},
        {"a = 0u & b = a lt -1", "B=BYTE 1", nullptr},
        {"b = a eq 4294967295ul", "B=BYTE 1", [](RunLoop& t) { set_sbyte(t, "A", -1); }},
        {"a = 3 & b = a eq 3.0 & c = a ne 3.0 & d = a ge 4", "B=BYTE 1;C=BYTE 0;D=BYTE 0", nullptr},
        {"b = a ne a & c = a eq a & d = a lt a", "B=BYTE 1;C=BYTE 0;D=BYTE 0",
         [nan](RunLoop& t) { set_float(t, "A", nan); }},
        {"a = 5 & b = 3 & if a gt b then c = 1 else c = 2", "C=INT 1", nullptr},
        {"a = 1 & b = 3 & if a gt b then c = 1 else c = 2", "C=INT 2", nullptr},
        {"i = 0 & while i lt 10 do i = i + 1", "I=INT 10", nullptr},
        {"i = 0 & s = 0L & while i lt 100 do begin & s = s + i & i = i + 1 & endwhile", "I=INT 100;S=LONG 4950",
         nullptr},
        {"i = 0 & repeat i = i + 2 until i ge 7", "I=INT 8", nullptr},
        {"y = 7 & x = -y", "X=INT -7", nullptr},
        {"y = 1b & x = -y", "X=BYTE 255", nullptr},
        {"y = 1ul & x = -y", "X=ULONG 4294967295", nullptr},
        {"y = 0.0 & x = -y", "X=FLOAT -0", nullptr},
        {"y = 0.0 & x = not y & z = not 2.5", "X=FLOAT 1;Z=FLOAT 0", nullptr},
        {"y = 5 & x = not y", "X=INT -6", nullptr},
        {"a = 2 & if a then c = 1 else c = 2", "C=INT 2", nullptr},
        {"a = 3 & if a then c = 1 else c = 2", "C=INT 1", nullptr},
        {"a = 2.0 & if a then c = 1 else c = 2", "C=INT 1", nullptr},
        {"if a then c = 1 else c = 2", "C=INT 1", [nan](RunLoop& t) { set_float(t, "A", nan); }},
        {"if a then c = 1 else c = 2", "C=INT 1", [](RunLoop& t) { set_vector(t, "A", {3}); }},
        {"if a eq 5 then c = 1 else c = 2", "C=INT 1", [](RunLoop& t) { set_vector(t, "A", {5}); }},
        {"if a ne a then c = 1 else c = 2", "C=INT 1", [nan](RunLoop& t) { set_float(t, "A", nan); }},
        {"if a eq a then c = 1 else c = 2", "C=INT 2", [nan](RunLoop& t) { set_float(t, "A", nan); }},
        {"if a ge 5 then c = 1 else c = 2", "C=INT 2", [](RunLoop& t) { set_vector(t, "A", {4}); }},
        {"x = 5 & x++", "X=INT 6", nullptr},
        {"x = 5 & x--", "X=INT 4", nullptr},
        {"x = 5 & y = x++", "X=INT 6;Y=INT 5", nullptr},
        {"x = 5 & y = ++x", "X=INT 6;Y=INT 6", nullptr},
        {"x = 5b & y = --x", "X=BYTE 4;Y=BYTE 4", nullptr},
        {"a = 7 & b = a / 2 & c = a mod 4 & d = a ^ 2", "B=INT 3;C=INT 3;D=INT 49", nullptr},
        {"a = 6 & b = a and 3 & c = a or 1 & d = a xor 2", "B=INT 2;C=INT 7;D=INT 4", nullptr},
        {"a = 6 & b = a < 3 & c = a > 9", "B=INT 3;C=INT 9", nullptr},
        {"a = 1 & b = 5 & c = 9 & x = a ? b : c", "X=INT 5", nullptr},
        {"a = 0 & b = 5 & c = 9 & x = a ? b : c", "X=INT 9", nullptr},
        {"a = 4 & b = a & b = b + 1", "A=INT 4;B=INT 5", nullptr},
        {"b = a", "B=!NULL", [](RunLoop& t) { static_cast<RunLoopCases&>(t).var("A").set_null(); }},
    };
    // IF looks at the low bit of an integer, so 2 is false and 3 is true, but at nonzero for a
    // float, so 2.0 is true. An array of one element serves as a scalar. NOT is bitwise for
    // integers, 5 giving -6, and logical for floats, 0.0 giving 1.
    for (const s_run_case& k : cases) check(k);
}

// The frame's logical-predicate flag switches the integer truth rule of IF to nonzero.
TEST_F(RunLoopCases, LogicalPredicateFlagMakesEvenIntegersTrue) {
    for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
        command_.reset();
        scope_.reset_module();
        compile("a = 2 & if a then c = 1 else c = 2");
        ASSERT_NE(machine->frame, nullptr);
        // The flag is set on the machine's frame after compiling and taken off after the run, so
        // it affects only this execution. The value 2 tells the rules apart: its low bit is clear,
        // yet it is nonzero.
        machine->frame->flags |= frame_flag_logical_predicate;
        EXPECT_EQ(run(loop), LOOP_STOP);
        machine->frame->flags &= ~frame_flag_logical_predicate;
        EXPECT_EQ(show(variable("C")), "INT 1") << loop_name(loop);
    }
}

// Failures: the code, and the instruction that ip (corrected from the resume pointer) names.
TEST_F(RunLoopCases, FailuresNameTheirInstruction) {
    // A comparison inside IF is fused with the jump and uses the opposite test: "if a eq 5" jumps
    // away through OP_IF_NE, so that is the opcode a failure has to name.
    const struct {
        const char* source;
        int32_t code;
        uint32_t failing_opcode;
        std::function<void(RunLoop&)> preset;
    } cases[] = {
        {"b = 1 & c = a + b", E_UNDEF, OP_ADD, nullptr},
        {"if a then c = 1", E_SCALAR, OP_IF_FALSE, [](RunLoop& t) { set_vector(t, "A", {1, 2}); }},
        {"if a eq 5 then c = 1", E_SCALAR, OP_IF_NE, [](RunLoop& t) { set_vector(t, "A", {5, 6}); }},
        {"if a then c = 1", E_UNDEF, OP_IF_FALSE, nullptr},
        {"b = a", E_UNDEF, OP_STORE, nullptr},
        {"y = x++", E_UNDEF, OP_POSTINC, nullptr},
        {"y = ++5", E_NAMED, OP_PREINC, nullptr},
        {"x = 'abc' & x++", E_NUM, OP_INC, nullptr},
    };
    for (const auto& k : cases) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            const std::string what = std::string(k.source) + " (" + loop_name(loop) + ")";
            command_.reset();
            scope_.reset_module();
            compile(k.source);
            if (HasFatalFailure()) return;
            if (k.preset) k.preset(*this);
            // Zero stands for no error, so a run that unexpectedly succeeds fails the comparison
            // with k.code.
            int32_t code = 0;
            try {
                run(loop);
            } catch (const c_error& e) {
                code = e.code;
            }
            EXPECT_EQ(code, k.code) << what;
            // The machine keeps ip and the resume pointer after the throw, which is what makes
            // this lookup possible. In "x = 'abc' & x++" the store has already succeeded, so the
            // position must have moved on to OP_INC.
            EXPECT_EQ(cmd_->code[size_t(failing_unit())].opcode(), k.failing_opcode) << what;
        }
    }
}

// Integer division by zero is no error; it is noted as a pending condition.
TEST_F(RunLoopCases, IntegerDivisionByZeroIsNoted) {
    for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
        command_.reset();
        scope_.reset_module();
        compile("a = 3L & b = a / 0L");
        // The conditions collect as bits in one word on the machine, so it is cleared before each
        // run whose bits are examined. The floating-point division must leave the integer bit
        // unset; other bits are not looked at.
        machine->math_errors = 0;
        EXPECT_EQ(run(loop), LOOP_STOP);
        EXPECT_NE(machine->math_errors & MATH_INT_DIVIDE, 0u) << loop_name(loop);
        machine->math_errors = 0;
        command_.reset();
        scope_.reset_module();
        compile("a = 3.0 & b = a / 0.0");
        EXPECT_EQ(run(loop), LOOP_STOP);
        EXPECT_EQ(machine->math_errors & MATH_INT_DIVIDE, 0u) << loop_name(loop);
    }
}

// A hand-built unit: reserved opcodes raise E_INTERN with ip on the instruction; init calls do nothing.
TEST_F(RunLoop, ReservedOpcodesAndInitCalls) {
    for (uint32_t op : {uint32_t(OP_ABS), uint32_t(OP_TAN), uint32_t(OP_RESERVED34)}) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            linked_unit u(UNIT_COMMAND, 0, 3, 0, 0);
            u.emit(OP_NOP, {});
            // The instruction gets its full table length in zeroed units and then only a header.
            // The unit is not linked, so its operands name no cells and the error has to come from
            // the opcode alone.
            u.code.resize(u.code.size() + size_t(instr_desc_table[op].length), code_unit{});
            // Taken after the resize, which may move the vector's storage.
            code_unit* h = &u.code[2];
            h->set_header(op, instr_desc_table[op].length);
            machine->unit = u.as_exec();
            machine->install_unit_segments(u.as_exec());
            machine->ip = h;
            int32_t code = 0;
            try {
                if (loop == LOOP_WITH_CELLS)
                    exec_loop_direct(machine.get(), 0);
                else
                    exec_loop_segmented(machine.get(), 0);
            } catch (const c_error& e) {
                code = e.code;
            }
            EXPECT_EQ(code, E_INTERN) << op;
            // With no resume pointer set, ip itself has to name the failing instruction.
            EXPECT_EQ(machine->ip, h) << op;
            EXPECT_EQ(machine->resume_ip, nullptr) << op;
        }
    }
    // A nonzero second argument is the init call. The marker is no real program; an unchanged ip
    // and a return of 0 show that nothing was executed.
    const code_unit marker{};
    machine->ip = &marker;
    EXPECT_EQ(exec_loop_direct(machine.get(), 1), 0);
    EXPECT_EQ(exec_loop_segmented(machine.get(), 1), 0);
    EXPECT_EQ(machine->ip, &marker);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// Hand-built units for the moves the compiler emits only with instructions not built here.
class RunLoopMoves : public RunLoop {
protected:
    // Two temporaries and two variables, with no constants. The cells live on between runs, so
    // each test resets the ones it uses.
    linked_unit unit_{UNIT_MODULE, 0, 2, 0, 2};

    // Appends OP_END, links and runs whatever was emitted, and returns the error code or 0. Since
    // code is only ever added here, the caller has to clear unit_.code before building the next
    // program.
    int32_t run_unit(e_loop loop) {
        unit_.emit(OP_END, {});
        link_code(*machine, unit_.as_exec(), LINK_RUN);
        machine->unit = unit_.as_exec();
        machine->ip = unit_.code.data();
        machine->install_unit_segments(unit_.as_exec());
        try {
            loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0) : exec_loop_segmented(machine.get(), 0);
        } catch (const c_error& e) {
            return e.code;
        }
        return 0;
    }
    // Wraps a name as an operand unit, for instructions that carry a name beside their cell
    // operands.
    static code_unit name_unit(const char* interned) {
        code_unit u{};
        u.set_name(interned);
        return u;
    }
};

// The assignment that keeps the target's type (a FOR variable).
TEST_F(RunLoopMoves, TypedStoreKeepsTheTargetType) {
    // A LONG is refused for an INT target instead of being converted, and an array is refused even
    // with one element, although IF accepts such an array. In both cases the target keeps its
    // value. !NULL is the exception that does replace the typed value.
    const struct {
        const char* what;
        void (*source)(c_data&);
        int32_t code;
        const char* target;
    } cases[] = {
        {"same type", [](c_data& s) { s.set_int(9); }, 0, "INT 9"},
        {"other type", [](c_data& s) { s.set_long(9); }, E_INVTYPE, "INT 1"},
        {"array", [](c_data& s) { s.make_vector(INT, 1, false); }, E_SCALAR, "INT 1"},
        {"null", [](c_data& s) { s.set_null(); }, 0, "!NULL"},
    };
    for (const auto& k : cases) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            unit_.code.clear();
            unit_.emit(OP_STORE_TYPED, {operand_unit(SEG_TEMPS, 0), operand_unit(SEG_VARIABLES, 0)});
            k.source(*unit_.temp(0));
            unit_.var(0)->set_int(1);
            EXPECT_EQ(run_unit(loop), k.code) << k.what;
            EXPECT_EQ(show(*unit_.var(0)), k.target) << k.what;
            if (k.code == 0 && std::string(k.what) != "null") {
                EXPECT_EQ(show(*unit_.temp(0)), "undefined") << k.what << ": the temporary is consumed";
            }
            // A refused store may leave the temporary filled, so it is emptied before the next
            // round.
            unit_.temp(0)->undef();
        }
    }
}

// The system-variable store: !NULL onto a read-only variable is refused, onto the name !NULL is
// discarded, and the source temporary is consumed either way.
TEST_F(RunLoopMoves, SystemVariableStoreOfNull) {
    // The last row has an ordinary, writable cell behind the name !NULL and still keeps FLOAT 3:
    // the name operand decides that the value is dropped, not the state of the cell.
    const struct {
        const char* what;
        const char* sysvar;
        bool fixed;
        bool null_source;
        int32_t code;
        const char* target;
    } cases[] = {
        {"null onto a fixed variable", "!PI", true, true, E_FIXVAL, "FLOAT 3"},
        {"null onto a free variable", "!X", false, true, 0, "!NULL"},
        {"value onto the name !NULL", "!NULL", false, false, 0, "FLOAT 3"},
    };
    for (const auto& k : cases) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            unit_.code.clear();
            // The operands are the value, the variable's name, and a temporary that refers to the
            // variable's cell.
            unit_.emit(OP_SYSVAR_STORE,
                       {operand_unit(SEG_TEMPS, 0), name_unit(name(k.sysvar)), operand_unit(SEG_TEMPS, 1)});
            c_data& variable = *unit_.var(1);
            variable.set_float(3.0f);
            if (k.fixed) variable.flags |= c_data::FIXVAL;
            if (k.null_source)
                unit_.temp(0)->set_null();
            else
                unit_.temp(0)->set_int(4);
            unit_.temp(1)->set_ref(&variable);
            EXPECT_EQ(run_unit(loop), k.code) << k.what;
            EXPECT_EQ(show(variable), k.target) << k.what;
            if (k.code == 0) {
                EXPECT_FALSE(unit_.temp(0)->is_defined()) << k.what;
            }
            // The same cell serves the next round, so the read-only mark must not carry over into
            // a row that expects a free variable.
            variable.flags &= ~c_data::FIXVAL;
            unit_.temp(0)->undef();
            unit_.temp(1)->undef();
        }
    }
}

// ++ and -- refuse read-only cells like an assignment does.
TEST_F(RunLoopMoves, IncrementRefusesReadOnlyCells) {
    for (uint32_t op : {uint32_t(OP_INC), uint32_t(OP_DEC)}) {
        for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
            unit_.code.clear();
            unit_.emit(op, {operand_unit(SEG_TEMPS, 0)});
            c_data& variable = *unit_.var(0);
            variable.set_int(5);
            variable.flags |= c_data::FIXVAL;
            // The operand is a reference in a temporary, so the read-only mark has to be found on
            // the variable behind it. The value 5 must survive the refusal.
            unit_.temp(0)->set_ref(&variable);
            EXPECT_EQ(run_unit(loop), E_FIXVAL) << op;
            EXPECT_EQ(show(variable), "INT 5") << op;
            variable.flags &= ~c_data::FIXVAL;
            unit_.temp(0)->undef();
        }
    }
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// The segmented loop reaches whatever cells the segment table names (a newer activation); the
// direct loop keeps to the cells the link pass stored.
TEST_F(RunLoopCases, LoopsReachTheirOwnCells) {
    for (e_loop loop : {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS}) {
        command_.reset();
        scope_.reset_module();
        compile("a = 2 & b = a * 3");
        const uint32_t n = uint32_t(scope_.variable_slots);
        // A second set of variable cells beside the linked ones, with the same slot numbers,
        // stands in for another activation.
        std::unique_ptr<c_data[]> activation(new c_data[n]);
        for (uint32_t i = 0; i < n; ++i) activation[i].set_storage_kind(STORAGE_LOCAL);
        machine->unit = cmd_->as_exec();
        machine->ip = cmd_->code.data();
        machine->install_unit_segments(cmd_->as_exec());
        // Replaced after install_unit_segments(), which sets up the unit's own segments. The
        // machine is prepared by hand because run() would install those again and undo this.
        machine->segment_table[SEG_VARIABLES] = activation.get();
        const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                               : exec_loop_segmented(machine.get(), 0);
        EXPECT_EQ(rc, LOOP_STOP);
        const uint32_t b = operand_slot_index(scope_.find_variable(name("B")));
        const c_data& linked = variable("B");
        // The program stores 2 * 3 = 6 in B. Checking both sets of cells shows where the loop
        // wrote and also that the other set stayed untouched.
        if (loop == LOOP_WITH_CELLS) {
            EXPECT_EQ(show(linked), "INT 6");
            EXPECT_EQ(show(activation[b]), "undefined");
        } else {
            EXPECT_EQ(show(linked), "undefined");
            EXPECT_EQ(show(activation[b]), "INT 6");
        }
        for (uint32_t i = 0; i < n; ++i) activation[i].undef();
    }
}

}  // namespace
}  // namespace tl::test
