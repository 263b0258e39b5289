// The system-variable reference, prepared errors, CATCH and the inline routines, run as hand-built
// code in both loops; CATCH also through compiled routines and machine_run.
#include "link_test_util.h"

#include "compiler/instr_desc.h"
#include "core/dims.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/call_frames.h"
#include "exec/control_instructions.h"
#include "exec/run_loop.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// Chooses the execution loop in run(): LOOP_WITH_CELLS takes exec_loop_direct, LOOP_WITH_SEGMENTS
// takes exec_loop_segmented. Tests that iterate over both_loops hold the two loops to the same
// results.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

// Operand words for emit(): a segment plus an index within it, so lit(0) names the cell that
// literal(0) gives access to, and likewise for tmp and var.
code_unit lit(uint32_t k) { return operand_unit(SEG_LITERALS, k); }
code_unit tmp(uint32_t k) { return operand_unit(SEG_TEMPS, k); }
code_unit var(uint32_t k) { return operand_unit(SEG_VARIABLES, k); }
code_unit constant(uint32_t k) { return operand_unit(SEG_CONSTANTS, k); }
// An instruction word carrying a 32-bit number in word 0 beside a name. OP_SYSVAR is emitted with
// the number left at 0, OP_RAISE with its error code there.
code_unit name_unit(const char* text, int32_t w0 = 0) {
    code_unit u{};
    u.set_i32(0, w0);
    u.set_name(text);
    return u;
}

// Two system variables the hook answers for.
struct s_sysvars {
    c_data except, stime;
    // The hook lambda captures nothing, so it finds the fixture's cells through this static
    // pointer. SetUp sets it and TearDown clears it, so it is valid only while a test runs.
    static s_sysvars*& current() {
        static s_sysvars* s = nullptr;
        return s;
    }
};

// Fixture for hand-built code. The order is fresh(), then fill cells and emit() instructions, then
// run() once, then inspect the cells, the frame or the saved error.
class ControlInstructions : public LinkTest {
public:
    // Replaced by each fresh(), which ends the life of its cells; references from literal(),
    // temp() and variable() must not be kept across that call.
    std::unique_ptr<linked_unit> unit_;
    s_sysvars sysvars_;
    // Like message_, written only when run() catches an error and not cleared by fresh(), so it is
    // meaningful only after a nonzero result.
    int32_t last_arg_ = 0;
    std::string message_;

    void SetUp() override {
        LinkTest::SetUp();
        restore_control_hooks();
        s_sysvars::current() = &sysvars_;
        sysvars_.except.set_int(1);
        sysvars_.except.set_storage_kind(STORAGE_SYSVAR);
        sysvars_.stime.set_string_cstr("");
        sysvars_.stime.set_storage_kind(STORAGE_SYSVAR);
        // A name other than these two yields null, which the instruction turns into E_NOSYS.
        control_hooks.find_system_variable = [](c_session*, const char* name) -> c_data* {
            if (std::strcmp(name, "!EXCEPT") == 0) return &s_sysvars::current()->except;
            if (std::strcmp(name, "!STIME") == 0) return &s_sysvars::current()->stime;
            return nullptr;
        };
    }
    void TearDown() override {
        // The unit goes first because its temporaries may still refer to the system-variable cells
        // that are cleared next.
        unit_.reset();
        sysvars_.except.undef();
        sysvars_.stime.undef();
        s_sysvars::current() = nullptr;
        restore_control_hooks();
        LinkTest::TearDown();
    }
    // 4 literals, 4 temporaries, 1 hidden temporary, 4 variables.
    void fresh() {
        unit_ = std::make_unique<linked_unit>(UNIT_MODULE, 4, 4, 1, 4);
        // The literals are the first cells of the unit, which is why literal(k) indexes cells
        // directly. They get their storage kind here but no value; each test sets the ones it
        // needs.
        for (uint32_t i = 0; i < 4; ++i) unit_->cells[i].set_storage_kind(STORAGE_LITERAL);
    }
    c_data& literal(uint32_t k) { return unit_->cells[k]; }
    c_data& temp(uint32_t k) { return *unit_->temp(k); }
    c_data& variable(uint32_t k) { return *unit_->var(k); }
    // Returns the position of the instruction in the code, the same measure that the frame's
    // catch_position uses.
    int64_t emit(uint32_t op, std::vector<code_unit> rest) { return unit_->emit(op, std::move(rest)); }

    // Links and runs the unit (an END is appended) in the unit's own frame; the error code or 0.
    int32_t run(e_loop loop) {
        // Since END is appended here, a unit is good for one run; a second run in the same test
        // starts with another fresh().
        emit(OP_END, {});
        link_code(*machine, unit_->as_exec(), LINK_RUN);
        machine->unit = unit_->as_exec();
        machine->frame->unit = unit_->as_exec();
        // Taken only after END is emitted and the unit is linked, because growing the code can
        // move it and leave an earlier pointer stale.
        machine->ip = unit_->code.data();
        machine->resume_ip = nullptr;
        machine->install_unit_segments(unit_->as_exec());
        try {
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            // The code alone cannot tell which argument was refused or which text was raised, so
            // both are kept for the tests that check them.
            last_arg_ = e.arg_index;
            message_ = error_message_text(e, "X");
            // The failing instruction is still the current one.
            EXPECT_NE(machine->ip->opcode(), uint32_t(OP_END));
            return e.code;
        }
        return 0;
    }
};

TEST_F(ControlInstructions, SystemVariableReferenceReachesTheVariable) {
    for (e_loop loop : both_loops) {
        fresh();
        emit(OP_SYSVAR, {name_unit("!EXCEPT"), tmp(0)});
        ASSERT_EQ(run(loop), 0);
        EXPECT_TRUE(temp(0).is_ref());
        // The temporary holds a reference to the hook's own cell, not a copy of its value.
        EXPECT_EQ(temp(0).target, &sysvars_.except);

        fresh();
        emit(OP_SYSVAR, {name_unit("!NOSUCH"), tmp(0)});
        EXPECT_EQ(run(loop), E_NOSYS);
    }
}

TEST_F(ControlInstructions, StimeIsRefreshedWhenRead) {
    // With FIXVAL set, the test shows that the refresh still replaces the text and leaves both the
    // flag and the storage kind as they were.
    sysvars_.stime.flags |= c_data::FIXVAL;
    fresh();
    emit(OP_SYSVAR, {name_unit("!STIME"), tmp(0)});
    ASSERT_EQ(run(LOOP_WITH_CELLS), 0);
    ASSERT_EQ(sysvars_.stime.type(), STRING);
    const std::string text(sysvars_.stime.string_object()->text(), sysvars_.stime.string_object()->length());
    // Two characters of day, a dash, three of month, a dash, four of year, a space, eight of time
    // and three of fraction make 23. The clock moves, so only the fixed parts are compared.
    ASSERT_EQ(text.size(), 23u);
    EXPECT_EQ(text.substr(20), ".00");
    EXPECT_EQ(text[2], '-');
    EXPECT_NE(sysvars_.stime.flags & c_data::FIXVAL, 0u);
    EXPECT_EQ(sysvars_.stime.storage_kind(), uint32_t(STORAGE_SYSVAR));
}

TEST_F(ControlInstructions, StimeText) {
    const struct {
        int day, month, year, hour, minute, second;
        const char* expected;
    } cases[] = {
        {5, 8, 2024, 14, 3, 7, " 5-Sep-2024 14:03:07.00"},
        {31, 11, 1999, 23, 59, 59, "31-Dec-1999 23:59:59.00"},
    };
    // tm_mon counts from 0, so month 8 prints as Sep, and tm_year counts from 1900, so 2024 is
    // stored as 124. The one-digit day is padded with a space, not a zero.
    for (const auto& k : cases) {
        std::tm t{};
        t.tm_mday = k.day;
        t.tm_mon = k.month;
        t.tm_year = k.year - 1900;
        t.tm_hour = k.hour;
        t.tm_min = k.minute;
        t.tm_sec = k.second;
        std::mktime(&t);
        // Exactly the 23 characters of the text and its terminating null.
        char out[24];
        control_ops::stime_text(t, out);
        EXPECT_STREQ(out, k.expected);
    }
}

TEST_F(ControlInstructions, PreparedErrorRaisesItsCodeAndText) {
    for (e_loop loop : both_loops) {
        fresh();
        // The error code travels in word 0 and the name in the same unit; the name B has to show
        // up in the message text.
        emit(OP_RAISE, {name_unit("B", E_DUPTAG), tmp(0)});
        EXPECT_EQ(run(loop), E_DUPTAG);
        EXPECT_NE(message_.find('B'), std::string::npos) << message_;
    }
}

TEST_F(ControlInstructions, InlineSizeIsATrap) {
    for (e_loop loop : both_loops) {
        fresh();
        emit(OP_SIZE, {lit(0), tmp(0)});
        // Executing OP_SIZE raises E_NEVER in either loop, whatever its operand; literal 0 is left
        // undefined here.
        EXPECT_EQ(run(loop), E_NEVER);
    }
}

TEST_F(ControlInstructions, CatchArmsAndCancels) {
    for (e_loop loop : both_loops) {
        // CATCH, v: v becomes LONG 0 and this instruction is the catch point.
        fresh();
        // Starts as a DOUBLE so that the checks below prove a change of type as well as of value.
        variable(0).set_double(5.0);
        // Puts an instruction ahead of CATCH, so its position differs from the 0 that a cancelled
        // catch leaves in the frame.
        emit(OP_LINE, {line_unit(0, 1)});
        const int64_t at = emit(OP_CATCH, {var(0), constant(CONST_NULL)});
        // The frame outlives the units, so its flags are cleared to make sure the bit seen below
        // was set by this CATCH.
        machine->frame->flags = 0;
        ASSERT_EQ(run(loop), 0);
        EXPECT_EQ(variable(0).type(), LONG);
        EXPECT_EQ(variable(0).value.i4, 0);
        EXPECT_NE(machine->frame->flags & FRAME_CATCH, 0u);
        EXPECT_EQ(machine->frame->catch_position, int32_t(at));

        // CATCH, /CANCEL with a false value keeps it, with a true value disarms it.
        fresh();
        // fresh() replaces the unit but not the frame, so the catch armed above is still in force.
        // These steps depend on their order: armed, kept by a false value, then cancelled by a
        // true one.
        literal(0).set_int(0);
        emit(OP_CATCH, {constant(CONST_NULL), lit(0)});
        ASSERT_EQ(run(loop), 0);
        EXPECT_NE(machine->frame->flags & FRAME_CATCH, 0u);
        fresh();
        literal(0).set_int(1);
        emit(OP_CATCH, {constant(CONST_NULL), lit(0)});
        ASSERT_EQ(run(loop), 0);
        EXPECT_EQ(machine->frame->flags & FRAME_CATCH, 0u);
        EXPECT_EQ(machine->frame->catch_position, 0);

        // A literal as the error variable keeps its value.
        fresh();
        literal(1).set_int(5);
        emit(OP_CATCH, {lit(1), constant(CONST_NULL)});
        ASSERT_EQ(run(loop), 0);
        EXPECT_EQ(literal(1).type(), INT);
        EXPECT_EQ(literal(1).value.i2, 5);

        // Both given.
        fresh();
        literal(0).set_int(1);
        emit(OP_CATCH, {var(0), lit(0)});
        // An error variable and a cancel value in the same instruction are refused, even though
        // each is valid alone.
        EXPECT_EQ(run(loop), E_ARGMANY);
    }
}

// One-argument inline routines: x in literal 0 or variable 0, the result in temporary 1.
int64_t first_value(const c_data& r) {
    const void* p = r.address();
    switch (r.type()) {
    case BYTE: return *static_cast<const uint8_t*>(p);
    case INT: return *static_cast<const int16_t*>(p);
    case LONG: return *static_cast<const int32_t*>(p);
    case DOUBLE: return int64_t(*static_cast<const double*>(p));
    default: return -1;
    }
}

struct s_inline_case {
    const char* what;
    uint32_t op;
    // Receives an undefined cell straight from fresh(), so an empty body is how a case asks for an
    // undefined argument.
    void (*make)(c_data& x);
    int32_t type;       // of the result
    int64_t value;      // first element of the result
    int32_t n_dims;     // of an array result, 0 for a scalar
    int64_t extent0;
};

TEST_F(ControlInstructions, InlineRoutinesGiveTheirValues) {
    // The KEYWORD_SET rows pin down its array rule: one element is judged by its value, so [0]
    // gives 0, while two elements give 1 even when both are zero. N_ELEMENTS counts all elements,
    // so 2x3 gives 6, and undefined and !NULL both give 0.
    const s_inline_case cases[] = {
        {"ISA(5)", OP_ISA, [](c_data& x) { x.set_int(5); }, BYTE, 1, 0, 0},
        {"ISA(!NULL)", OP_ISA, [](c_data& x) { x.set_null(); }, BYTE, 0, 0, 0},
        {"ISA(undefined)", OP_ISA, [](c_data&) {}, BYTE, 0, 0, 0},
        {"KEYWORD_SET([0,0])", OP_KEYWORD_SET, [](c_data& x) { x.make_vector(INT, 2, false); }, INT, 1, 0, 0},
        {"KEYWORD_SET(0)", OP_KEYWORD_SET, [](c_data& x) { x.set_int(0); }, INT, 0, 0, 0},
        {"KEYWORD_SET([0])", OP_KEYWORD_SET, [](c_data& x) { x.make_vector(INT, 1, false); }, INT, 0, 0, 0},
        {"KEYWORD_SET(undefined)", OP_KEYWORD_SET, [](c_data&) {}, INT, 0, 0, 0},
        {"N_ELEMENTS(7)", OP_N_ELEMENTS, [](c_data& x) { x.set_long(7); }, LONG, 1, 0, 0},
        {"N_ELEMENTS(2x3)", OP_N_ELEMENTS, [](c_data& x) { x.make_matrix(FLOAT, 2, 3, false); }, LONG, 6, 0, 0},
        {"N_ELEMENTS(undefined)", OP_N_ELEMENTS, [](c_data&) {}, LONG, 0, 0, 0},
        {"N_ELEMENTS(!NULL)", OP_N_ELEMENTS, [](c_data& x) { x.set_null(); }, LONG, 0, 0, 0},
        {"REFORM(scalar)", OP_REFORM, [](c_data& x) { x.set_long(9); }, LONG, 9, 1, 1},
        {"REFORM(1x1x5)", OP_REFORM,
         [](c_data& x) {
             const int64_t e[] = {1, 1, 5};
             x.make_array_extents(INT, 3, e, false);
             // A nonzero first element shows that REFORM carries the data over while 1x1x5 shrinks
             // to a single dimension of 5.
             static_cast<int16_t*>(x.address())[0] = 4;
         },
         INT, 4, 1, 5},
        {"REFORM(1x3x1)", OP_REFORM,
         [](c_data& x) {
             const int64_t e[] = {1, 3};
             x.make_array_extents(BYTE, 2, e, false);
         },
         BYTE, 0, 1, 3},
        {"REFORM(1x1)", OP_REFORM,
         [](c_data& x) {
             const int64_t e[] = {1, 1};
             x.make_array_extents(DOUBLE, 2, e, false);
             // Trailing extents of 1 are dropped when made; the record is set by hand.
             x.dims->set_extents(2, e, 1);
             x.dims->set_strides();
         },
         DOUBLE, 0, 1, 1},
    };
    for (e_loop loop : both_loops) {
        for (const auto& k : cases) {
            // Each case runs with its operand in temporary 0 and again in variable 0, since the
            // instruction may use up a temporary but must leave a variable alone.
            for (const bool from_variable : {false, true}) {
                fresh();
                c_data& x = from_variable ? variable(0) : temp(0);
                k.make(x);
                const uint32_t flags_before = x.flags;
                emit(k.op, {from_variable ? var(0) : tmp(0), tmp(1)});
                ASSERT_EQ(run(loop), 0) << k.what;
                const c_data& r = temp(1);
                // Fatal on mismatch, because first_value() picks how to read the memory from this
                // type.
                ASSERT_EQ(r.type(), k.type) << k.what;
                ASSERT_TRUE(r.is_defined()) << k.what;
                EXPECT_EQ(first_value(r), k.value) << k.what;
                if (k.n_dims == 0) {
                    EXPECT_TRUE(r.is_scalar()) << k.what;
                } else {
                    ASSERT_TRUE(r.is_array()) << k.what;
                    EXPECT_EQ(int32_t(r.dims->n_dims), k.n_dims) << k.what;
                    EXPECT_EQ(r.dims->data[0], k.extent0) << k.what;
                }
                // Temporaries are consumed; variables keep their values.
                if (from_variable)
                    EXPECT_EQ(x.flags, flags_before) << k.what;
                else
                    EXPECT_FALSE(x.is_defined()) << k.what;
                EXPECT_EQ(r.storage_kind(), uint32_t(STORAGE_TEMP)) << k.what;
            }
        }
    }
}

TEST_F(ControlInstructions, ReformRefusesUndefinedValues) {
    for (e_loop loop : both_loops) {
        fresh();
        // Variable 0 is never set after fresh(), so it is undefined. Unlike ISA, KEYWORD_SET and
        // N_ELEMENTS, REFORM has no answer for that and reports argument 1.
        emit(OP_REFORM, {var(0), tmp(1)});
        EXPECT_EQ(run(loop), E_UNDEF);
        EXPECT_EQ(last_arg_, 1);
    }
}

TEST_F(ControlInstructions, ObjectsGoToTheRoutines) {
    // Until the built-in routines are installed an object is refused clearly.
    fresh();
    variable(0).set_null_objref();
    emit(OP_N_ELEMENTS, {var(0), tmp(1)});
    EXPECT_EQ(run(LOOP_WITH_CELLS), E_NOTIMP);

    // With them, the routine receives a one-argument frame of its own.
    static c_arg seen;
    control_hooks.n_elements_routine = [](c_arg& a) {
        seen = a;
        a.result->set_long(42);
    };
    control_hooks.isa_routine = [](c_arg& a) {
        seen = a;
        a.result->set_byte(0);
    };
    for (e_loop loop : both_loops) {
        for (const uint32_t op : {uint32_t(OP_N_ELEMENTS), uint32_t(OP_ISA)}) {
            fresh();
            variable(0).set_null_objref();
            emit(op, {var(0), tmp(1)});
            ASSERT_EQ(run(loop), 0);
            EXPECT_EQ(seen.n_args, 1);
            // The routine writes straight into the destination temporary of the instruction.
            EXPECT_EQ(seen.result, &temp(1));
            EXPECT_EQ(seen.machine, machine.get());
            EXPECT_EQ(seen.n_keywords, 0);
            EXPECT_EQ(temp(1).type(), op == OP_ISA ? BYTE : LONG);
        }
    }
    // N_ELEMENTS of undefined values goes there too.
    fresh();
    emit(OP_N_ELEMENTS, {var(1), tmp(1)});
    ASSERT_EQ(run(LOOP_WITH_CELLS), 0);
    // The hook's 42 instead of the 0 in the table above proves that the installed routine
    // answered.
    EXPECT_EQ(temp(1).value.i4, 42);
}

TEST_F(ControlInstructions, ArgPresentAndNParamsReadTheFrame) {
    for (e_loop loop : both_loops) {
        fresh();
        c_data outside;
        outside.set_int(3);
        // Three kinds of variable follow: a reference to a cell outside the unit counts as
        // present, while a plain value in variable 1 and the untouched variable 2 do not.
        variable(0).set_ref(&outside);
        variable(1).set_int(4);
        // N_PARAMS reports this count from the frame, so it is set by hand; no call is made here.
        machine->frame->positional_count = 2;
        emit(OP_ARG_PRESENT, {var(0), tmp(0)});
        emit(OP_ARG_PRESENT, {var(1), tmp(1)});
        emit(OP_ARG_PRESENT, {var(2), tmp(2)});
        emit(OP_N_PARAMS, {tmp(3)});
        ASSERT_EQ(run(loop), 0);
        EXPECT_EQ(temp(0).type(), INT);
        EXPECT_EQ(temp(0).value.i2, 1);
        EXPECT_EQ(temp(1).value.i2, 0);
        EXPECT_EQ(temp(2).value.i2, 0);
        EXPECT_EQ(temp(3).type(), LONG);
        EXPECT_EQ(temp(3).value.i4, 2);
        // The unit lives until the next fresh(), but outside ends with this iteration, so the
        // reference to it is dropped first.
        variable(0).forget();
    }
}

}  // namespace
}  // namespace tl::test

// ---- compiled code ----
#include "compiled_main_test.h"

namespace tl::test {
namespace {

struct CompiledControl : CompiledMainTest {
    void SetUp() override {
        CompiledMainTest::SetUp();
        restore_control_hooks();
        machine->except_level = 1;
    }
    // Takes the upper-case name. The odd value -12345 marks a variable that is missing, not scalar
    // or not LONG, so that it cannot be mistaken for a result of 0.
    int32_t long_value(const char* upper) {
        c_data* v = code->variable(upper);
        return v && v->is_scalar() && v->type() == LONG ? v->value.i4 : -12345;
    }
};

// The catching routine runs in the direct loop, its recursive activation in the segmented one.
TEST_F(CompiledControl, CatchReceivesTheErrorInBothLoops) {
    // In tc(0) reading undefvar raises an error, control returns to the catch point with e set to
    // the code, and the routine cancels the catch and returns e. In tc(1) the inner call handles
    // its own error, so the outer one just adds 1000.
    ASSERT_NE(code->routine("function tc, depth\n"
                            "  catch, e\n"
                            "  if e ne 0 then begin\n"
                            "    catch, /cancel\n"
                            "    return, e\n"
                            "  endif\n"
                            "  if depth gt 0 then return, 1000 + tc(depth - 1)\n"
                            "  x = undefvar\n"
                            "  return, 0\n"
                            "end\n",
                            "TC", ROUTINE_FUNCTION),
              nullptr);
    ASSERT_EQ(run("r0 = tc(0) & r1 = tc(1)"), 1);
    EXPECT_TRUE(captured_lines().empty());
    const int32_t caught = long_value("R0");
    // A 0 would mean the routine ran on to its last return without the error being raised.
    EXPECT_NE(caught, 0);
    EXPECT_NE(caught, -12345);
    // Had the error reached the outer activation's catch instead, R1 would lack the 1000.
    EXPECT_EQ(long_value("R1"), 1000 + caught);
}

TEST_F(CompiledControl, InlineRoutinesInRoutines) {
    // The weights keep the four answers apart in one number. For np(v, [0, 0]) there are 2
    // parameters, a is a caller's variable, b has two elements and c is not passed: 2 * 10 + 1 + 2
    // * 1 + 4 * 0 = 23.
    ASSERT_NE(code->routine("function np, a, b, c\n"
                            "  return, n_params() * 10 + arg_present(a) + 2 * keyword_set(b) + 4 * n_elements(c)\n"
                            "end\n",
                            "NP", ROUTINE_FUNCTION),
              nullptr);
    ASSERT_EQ(run("v = 1 & r = np(v, [0, 0])"), 1);
    EXPECT_TRUE(captured_lines().empty());
    c_data* r = code->variable("R");
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->is_scalar());
    EXPECT_EQ(r->type(), LONG);
    EXPECT_EQ(r->value.i4, 23);
}

}  // namespace
}  // namespace tl::test
