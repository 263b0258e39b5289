// FOR, FOREACH, CASE and the special instructions, run as hand-built code in both loops.
#include "link_test_util.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/type_table.h"
#include "exec/call_frames.h"
#include "exec/loop_instructions.h"
#include "exec/run_loop.h"
#include "objects/heap.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

namespace tl::test {
namespace {

// Selects exec_loop_direct or exec_loop_segmented in run(). Nearly all cases below run in both
// with the same expectations, so the two loops have to agree on results, error codes and messages.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

// Cells of the test unit: 4 literals, 4 temporaries, 4 hidden temporaries, 6 variables.
code_unit lit(uint32_t k) { return operand_unit(SEG_LITERALS, k); }
code_unit tmp(uint32_t k) { return operand_unit(SEG_TEMPS, k); }
code_unit hid(uint32_t k) { return operand_unit(SEG_HIDDEN_TEMPS, k); }
code_unit var(uint32_t k) { return operand_unit(SEG_VARIABLES, k); }
// A target is written as an absolute unit index; linking turns it into a distance from the
// instruction.
code_unit target(int64_t absolute) { return int_unit(int32_t(absolute)); }

template <typename T>
void fill_vector(c_data& c, int32_t type, std::initializer_list<T> values) {
    // T must be the C++ type that belongs to the type code, because the elements are written
    // straight into the vector's memory.
    c.make_vector(type, int64_t(values.size()), false);
    T* p = static_cast<T*>(c.address());
    for (T v : values) *p++ = v;
}

// Lets one table of expected doubles serve all the numeric types. Other types give NaN, which
// compares equal to nothing, so a wrong type fails the check. 64-bit integers above 2^53 would
// lose digits here.
double as_double(const c_data& c) {
    switch (c.type()) {
    case BYTE: return c.value.u1;
    case SBYTE: return c.value.i1;
    case UINT: return c.value.u2;
    case INT: return c.value.i2;
    case ULONG: return c.value.u4;
    case LONG: return c.value.i4;
    case FLOAT: return c.value.f4;
    case DOUBLE: return c.value.f8;
    case ULONG64: return double(c.value.u8);
    case LONG64: return double(c.value.i8);
    default: return std::nan("");
    }
}

class LoopInstructions : public LinkTest {
public:
    std::unique_ptr<linked_unit> unit_;
    std::string message_;

    // Starts a case with empty code and new cells. run() appends to the code and links it in
    // place, so each run needs its own unit.
    void fresh() {
        unit_ = std::make_unique<linked_unit>(UNIT_MODULE, 4, 4, 4, 6);
        for (uint32_t i = 0; i < 4; ++i) unit_->cells[i].set_storage_kind(STORAGE_LITERAL);
    }
    c_data& literal(uint32_t k) { return unit_->cells[k]; }
    c_data& temp(uint32_t k) { return *unit_->temp(k); }
    // Hidden temporaries lie behind the 4 literals and 4 temporaries, so hidden(1) is cell 9.
    c_data& hidden(uint32_t k) { return unit_->cells[4 + 4 + k]; }
    c_data& variable(uint32_t k) { return *unit_->var(k); }
    int64_t here() const { return int64_t(unit_->code.size()); }
    int64_t emit(uint32_t op, std::vector<code_unit> rest) { return unit_->emit(op, std::move(rest)); }
    // Points the target unit of the instruction at pos to an absolute unit index.
    void patch(int64_t pos, int64_t absolute) {
        // Finds the target unit through the descriptor of the opcode, so callers need not know the
        // layout: it is unit 6 in OP_FOR_INIT and unit 8 in OP_FOR_INIT_STEP. It has to be called
        // before run(), while targets are still absolute.
        unit_->code[size_t(pos + instr_desc_table[unit_->code[size_t(pos)].opcode()].target_unit)].set_target(
            int32_t(absolute));
    }

    // Links and runs the unit's code (an END is appended); the error code, 0 when none.
    int32_t run(e_loop loop) {
        // The END lands at the index here() gave after the last emit, so a forward branch patched
        // to that index stops the loop.
        emit(OP_END, {});
        link_code(*machine, unit_->as_exec(), LINK_RUN);
        machine->unit = unit_->as_exec();
        machine->ip = unit_->code.data();
        machine->resume_ip = nullptr;
        // Linking leaves the segment table as it found it, so the unit's own bases have to be
        // installed separately before the code runs.
        machine->install_unit_segments(unit_->as_exec());
        message_.clear();
        try {
            // A normal end returns LOOP_STOP. An error leaves the loop as an exception and becomes
            // the return value, while the cells keep their state for the caller to check.
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            // Position 0 names no operand.
            message_ = error_message_text(e, e.arg_index > 0 ? "X" : "");
            return e.code;
        }
        return 0;
    }
};

// ---- FOR ----

struct s_for_case {
    const char* what;
    std::function<void(c_data&)> start, end, step;  // step null: FOR without a step
    int64_t passes;
    double sum;
    int32_t final_type;
    double final_value;
};

// FOR var = start, end[, step]: counts the passes in variable 1 and sums the loop variable in 2.
TEST_F(LoopInstructions, ForLoopsRunTheirPassesInTheLoopType) {
    // Where a loop runs, its variable ends one step past the last pass: 10, 1, -3 visits 10, 7, 4
    // and 1, sums to 22 and ends at -2. The end value may be the largest of its type: BYTE 0..255
    // makes 256 passes and then wraps to 0, so the end cannot be noticed by comparing after the
    // increment. ULONG 10 down by 2 likewise includes 0 and wraps to 4294967294. A loop that does
    // not run still leaves the start value in the variable.
    const s_for_case cases[] = {
        {"INT 1..10", [](c_data& c) { c.set_int(1); }, [](c_data& c) { c.set_int(10); }, nullptr, 10, 55, INT, 11},
        {"BYTE 0..255 ends after 255", [](c_data& c) { c.set_byte(0); }, [](c_data& c) { c.set_byte(255); }, nullptr,
         256, 32640, BYTE, 0},
        {"BYTE 250..255", [](c_data& c) { c.set_byte(250); }, [](c_data& c) { c.set_byte(255); }, nullptr, 6, 1515,
         BYTE, 0},
        {"10..1 does not run", [](c_data& c) { c.set_int(10); }, [](c_data& c) { c.set_int(1); }, nullptr, 0, 0, INT,
         10},
        {"10,1,-1", [](c_data& c) { c.set_int(10); }, [](c_data& c) { c.set_int(1); },
         [](c_data& c) { c.set_int(-1); }, 10, 55, INT, 0},
        {"10,1,-3", [](c_data& c) { c.set_int(10); }, [](c_data& c) { c.set_int(1); },
         [](c_data& c) { c.set_int(-3); }, 4, 22, INT, -2},
        {"1,10,-1 does not run", [](c_data& c) { c.set_int(1); }, [](c_data& c) { c.set_int(10); },
         [](c_data& c) { c.set_int(-1); }, 0, 0, INT, 1},
        {"0B,10B,3B", [](c_data& c) { c.set_byte(0); }, [](c_data& c) { c.set_byte(10); },
         [](c_data& c) { c.set_byte(3); }, 4, 18, BYTE, 12},
        {"FLOAT 0,1,0.25", [](c_data& c) { c.set_float(0.0f); }, [](c_data& c) { c.set_float(1.0f); },
         [](c_data& c) { c.set_float(0.25f); }, 5, 2.5, FLOAT, 1.25},
        {"DOUBLE 1,3", [](c_data& c) { c.set_double(1.0); }, [](c_data& c) { c.set_double(3.0); }, nullptr, 3, 6,
         DOUBLE, 4},
        {"INT start, LONG end makes a LONG", [](c_data& c) { c.set_int(0); }, [](c_data& c) { c.set_long(40000); },
         nullptr, 40001, 800020000.0, LONG, 40001},
        {"INT start, FLOAT end keeps INT", [](c_data& c) { c.set_int(0); }, [](c_data& c) { c.set_float(5.5f); },
         nullptr, 6, 15, INT, 6},
        {"ULONG down by INT -2 ends at 0", [](c_data& c) { c.set_ulong(10); }, [](c_data& c) { c.set_ulong(0); },
         [](c_data& c) { c.set_int(-2); }, 6, 30, ULONG, 4294967294.0},
        {"LONG64", [](c_data& c) { c.set_long64(-2); }, [](c_data& c) { c.set_long64(1); }, nullptr, 4, -2, LONG64,
         2},
        {"ULONG64 step 2", [](c_data& c) { c.set_ulong64(1); }, [](c_data& c) { c.set_ulong64(6); },
         [](c_data& c) { c.set_ulong64(2); }, 3, 9, ULONG64, 7},
        {"step 0 from 1 to 5 runs once", [](c_data& c) { c.set_int(1); }, [](c_data& c) { c.set_int(5); },
         [](c_data& c) { c.set_int(0); }, 1, 1, INT, 1},
        {"step 0 from 6 to 5 does not run", [](c_data& c) { c.set_int(6); }, [](c_data& c) { c.set_int(5); },
         [](c_data& c) { c.set_int(0); }, 0, 0, INT, 6},
    };
    for (const s_for_case& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            k.start(literal(0));
            k.end(literal(1));
            // The counter is a LONG64 because the check below reads value.i8 directly.
            variable(1).set_long64(0);
            variable(2).set_double(0.0);
            const bool stepped = bool(k.step);
            int64_t start;
            if (stepped) {
                k.step(literal(2));
                // The two hidden temporaries are filled here and read again by OP_FOR_NEXT_STEP,
                // so both instructions must name the same ones. The target is a dummy until the
                // end of the loop is known.
                start = emit(OP_FOR_INIT_STEP, {lit(0), var(0), lit(1), hid(0), lit(2), hid(1), target(0)});
            } else {
                start = emit(OP_FOR_INIT, {lit(0), var(0), lit(1), hid(0), target(0)});
            }
            // The jump back goes to the first instruction after the start; returning to the start
            // itself would set the variable anew on each pass.
            const int64_t body = here();
            emit(OP_INC, {var(1)});
            // Adds the variable before it is stepped, so the sum holds the values the body saw and
            // not the final one.
            emit(OP_ADD, {var(2), var(0), var(2)});
            int64_t next;
            if (stepped)
                next = emit(OP_FOR_NEXT_STEP, {var(0), hid(0), hid(1), target(body)});
            else
                next = emit(OP_FOR_NEXT, {var(0), hid(0), target(body)});
            (void)next;
            // The exit for a loop without passes lies behind the NEXT instruction, so it can be
            // filled in only after that has been emitted.
            patch(start, here());
            ASSERT_EQ(run(loop), 0) << k.what << ": " << message_;
            EXPECT_EQ(variable(1).value.i8, k.passes) << k.what;
            EXPECT_DOUBLE_EQ(as_double(variable(2)), k.sum) << k.what;
            // The loop type must show in the variable even if there was no pass, and even where
            // the start literal had a smaller type.
            EXPECT_EQ(variable(0).type(), k.final_type) << k.what;
            EXPECT_TRUE(variable(0).is_scalar()) << k.what;
            EXPECT_DOUBLE_EQ(as_double(variable(0)), k.final_value) << k.what;
        }
    }
}

// The loop type of start and end.
TEST_F(LoopInstructions, ForLoopTypeHoldsStartAndEnd) {
    const struct {
        const char* what;
        void (*start)(c_data&);
        void (*end)(c_data&);
        int32_t type;
    } cases[] = {
        {"0, 100000", [](c_data& c) { c.set_int(0); }, [](c_data& c) { c.set_long(100000); }, LONG},
        {"0B, 300", [](c_data& c) { c.set_byte(0); }, [](c_data& c) { c.set_int(300); }, UINT},
        {"0, 5.5", [](c_data& c) { c.set_int(0); }, [](c_data& c) { c.set_float(5.5f); }, INT},
        {"0, 1e10", [](c_data& c) { c.set_int(0); }, [](c_data& c) { c.set_float(1e10f); }, FLOAT},
        {"0L, 1d20", [](c_data& c) { c.set_long(0); }, [](c_data& c) { c.set_double(1e20); }, DOUBLE},
        {"1.5, 3", [](c_data& c) { c.set_float(1.5f); }, [](c_data& c) { c.set_int(3); }, FLOAT},
        {"0UL, 5B", [](c_data& c) { c.set_ulong(0); }, [](c_data& c) { c.set_byte(5); }, ULONG},
    };
    // The type follows from the values as well as the types. An end of 5.5 is within the range of
    // INT, so the loop stays INT, while 1e10 is not and makes it FLOAT. BYTE 0 with an end of 300
    // exceeds 255 and becomes UINT.
    for (const auto& k : cases) {
        c_data start, end;
        k.start(start);
        k.end(end);
        EXPECT_EQ(loop_ops::for_loop_type(start, end), k.type) << k.what;
    }
    c_data start, end;
    // 2^63 is one more than the largest LONG64, and -1 has no place in ULONG64. No integer type
    // holds both, and the call throws instead of choosing one.
    start.set_ulong64(uint64_t(1) << 63);
    end.set_int(-1);
    EXPECT_THROW(loop_ops::for_loop_type(start, end), c_error);
}

TEST_F(LoopInstructions, ForStartRefusesBadOperands) {
    const struct {
        const char* what;
        std::function<void(LoopInstructions&)> setup;
        int32_t code;
    } cases[] = {
        {"array start", [](LoopInstructions& t) { fill_vector<int16_t>(t.literal(0), INT, {1, 2}); }, E_SCALAR},
        {"one-element array start", [](LoopInstructions& t) { fill_vector<int16_t>(t.literal(0), INT, {1}); },
         E_SCALAR},
        {"string start", [](LoopInstructions& t) { t.literal(0).set_string_cstr("1"); }, E_POD},
        {"undefined start", [](LoopInstructions& t) { t.literal(0).undef(); }, E_UNDEF},
        {"undefined end", [](LoopInstructions& t) { t.literal(1).undef(); }, E_UNDEF},
        {"system variable", [](LoopInstructions& t) { t.variable(0).set_storage_kind(STORAGE_SYSVAR); }, E_NOSYS2},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            // Valid operands first; the setup of each case then spoils one thing, so the error
            // code can have one cause. An array start is refused even with a single element.
            literal(0).set_int(1);
            literal(1).set_int(3);
            k.setup(*this);
            const int64_t start = emit(OP_FOR_INIT, {lit(0), var(0), lit(1), hid(0), target(0)});
            patch(start, here());
            EXPECT_EQ(run(loop), k.code) << k.what;
            // Undoes the system variable case, so that fresh() destroys an ordinary cell.
            variable(0).set_storage_kind(STORAGE_LOCAL);
        }
    }
}

// The FOR variable check after a statement that may change the variable.
TEST_F(LoopInstructions, ForCheckNamesTheChange) {
    const struct {
        const char* what;
        std::function<void(c_data&)> change;
        int32_t code;
        const char* message;
    } cases[] = {
        {"same type", [](c_data& v) { v.set_int(7); }, 0, ""},
        {"type changed", [](c_data& v) { v.set_float(7.0f); }, E_FORVAR, "FOR variable X changed: type changed"},
        {"shape changed", [](c_data& v) { fill_vector<int16_t>(v, INT, {1, 2}); }, E_FORVAR,
         "FOR variable X changed: structure changed"},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            // Temporary 0 is the copy saved before the statement and variable 0 the loop variable,
            // equal at first. The check compares type and shape but not the value, so changing 1
            // to 7 passes.
            temp(0).set_int(1);
            variable(0).set_int(1);
            k.change(variable(0));
            emit(OP_FOR_CHECK, {tmp(0), var(0)});
            EXPECT_EQ(run(loop), k.code) << k.what;
            EXPECT_EQ(message_, k.message) << k.what;
            if (k.code == 0) {
                EXPECT_FALSE(temp(0).is_defined()) << k.what << ": the saved copy is consumed";
            }
        }
    }
}

// The start instruction refuses strings with E_POD, so a string can reach NEXT only in hand-built
// code like this. It is reported as an internal condition, not as a user's mistake.
TEST_F(LoopInstructions, ForNextOnAStringVariableNeverHappens) {
    for (e_loop loop : both_loops) {
        fresh();
        variable(0).set_string_cstr("a");
        hidden(0).set_string_cstr("b");
        emit(OP_FOR_NEXT, {var(0), hid(0), target(0)});
        EXPECT_EQ(run(loop), E_NEVER);
    }
}

// ---- FOREACH ----

// FOREACH value, collection[, key]: passes in variable 3, the sum of the values in 2.
class ForeachInstructions : public LoopInstructions {
public:
    // Control goes from INIT to NEXT, which fetches an element and jumps to the body; the body
    // runs on into NEXT again until the elements are used up, and then execution falls through to
    // the END. The hidden temporary carries the position between the two instructions.
    void build(bool with_key, code_unit collection, code_unit value, code_unit key) {
        variable(3).set_long64(0);
        variable(2).set_double(0.0);
        const int64_t start = emit(OP_FOREACH_INIT, {hid(0), target(0)});
        const int64_t body = here();
        emit(OP_INC, {var(3)});
        emit(OP_ADD, {var(2), value, var(2)});
        // Points INIT at the NEXT instruction and not behind it. The body reads the value
        // variable, so the first element has to be fetched before the first pass.
        patch(start, here());
        if (with_key)
            emit(OP_FOREACH_NEXT_KEY, {collection, value, hid(0), key, target(body)});
        else
            emit(OP_FOREACH_NEXT, {collection, value, hid(0), target(body)});
    }
};

TEST_F(ForeachInstructions, ArrayElementsAndKeys) {
    for (e_loop loop : both_loops) {
        fresh();
        fill_vector<int16_t>(variable(0), INT, {3, 5, 7});
        // The value variable keeps the last element, 7, after the loop, while the key goes one
        // step further than the last index, from 2 to 3.
        build(true, var(0), var(1), var(4));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(3).value.i8, 3);
        EXPECT_DOUBLE_EQ(as_double(variable(2)), 15);
        EXPECT_EQ(variable(1).type(), INT);
        EXPECT_EQ(variable(1).value.i2, 7);
        EXPECT_EQ(variable(4).type(), LONG64) << "the key ends at the element count";
        EXPECT_EQ(variable(4).value.i8, 3);
    }
}

TEST_F(ForeachInstructions, ScalarIsOneElementAndTemporaryIsConsumed) {
    for (e_loop loop : both_loops) {
        fresh();
        temp(0).set_float(2.5f);
        // The temporary has to last through both visits to NEXT: the first delivers 2.5 and the
        // second finds the end and releases it. The key argument is ignored here, as in the other
        // builds without a key.
        build(false, tmp(0), var(1), var(4));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(3).value.i8, 1);
        EXPECT_EQ(variable(1).type(), FLOAT);
        EXPECT_FALSE(temp(0).is_defined());
    }
}

// FOREACH x, x delivers x's first element into x and ends.
TEST_F(ForeachInstructions, ValueVariableThatIsTheCollectionEndsAfterOnePass) {
    for (e_loop loop : both_loops) {
        fresh();
        fill_vector<int32_t>(variable(0), LONG, {9, 8, 7});
        // The first pass overwrites the array with its own element 9. The next visit finds a
        // scalar, whose single element has been delivered, so 8 and 7 are not seen.
        build(false, var(0), var(0), var(4));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(3).value.i8, 1);
        ASSERT_TRUE(variable(0).is_scalar());
        EXPECT_EQ(variable(0).value.i4, 9);
    }
}

// A key variable that is the value variable receives the element.
TEST_F(ForeachInstructions, KeyThatIsTheValueGetsTheElement) {
    for (e_loop loop : both_loops) {
        fresh();
        fill_vector<int16_t>(variable(0), INT, {4, 6});
        // The sum 4 + 6 = 10 shows that the body sees the elements; had the keys 0 and 1 won, it
        // would be 1. The final type INT rules out a LONG64 key as well.
        build(true, var(0), var(1), var(1));
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(3).value.i8, 2);
        EXPECT_DOUBLE_EQ(as_double(variable(2)), 10);
        EXPECT_EQ(variable(1).type(), INT);
    }
}

TEST_F(ForeachInstructions, UndefinedCollection) {
    for (e_loop loop : both_loops) {
        fresh();
        // INIT has no collection operand, so the undefined variable is first noticed in NEXT. That
        // error names an operand, which is why the message contains X.
        build(false, var(0), var(1), var(4));
        EXPECT_EQ(run(loop), E_UNDEF);
        EXPECT_EQ(message_, "undefined variable: X");
    }
}

// ---- CASE and SWITCH ----

// CASE selector OF 1: a = 1 & 2: b = 1 & (no ELSE) ENDCASE
class CaseInstructions : public LoopInstructions {
public:
    // A matching test falls through to its statement and then jumps past the whole CASE. A failing
    // one branches to the next test, and the last one to OP_NO_CASE, which raises the error.
    void build(code_unit selector) {
        literal(0).set_int(1);
        literal(1).set_int(2);
        const int64_t first = emit(OP_CASE_TEST, {selector, lit(0), target(0)});
        emit(OP_INC, {var(1)});
        const int64_t jump1 = emit(OP_JUMP, {target(0)});
        // The place after the jump, where the second test is emitted next. Patching any later
        // would skip that test.
        patch(first, here());
        const int64_t second = emit(OP_CASE_TEST, {selector, lit(1), target(0)});
        emit(OP_INC, {var(2)});
        const int64_t jump2 = emit(OP_JUMP, {target(0)});
        patch(second, here());
        emit(OP_NO_CASE, {});
        // Both exits lead behind OP_NO_CASE, to whatever the caller emits next or to the END from
        // run().
        patch(jump1, here());
        patch(jump2, here());
        variable(1).set_int(0);
        variable(2).set_int(0);
    }
};

TEST_F(CaseInstructions, TheMatchingItemRuns) {
    const struct {
        const char* what;
        std::function<void(c_data&)> selector;
        int32_t code;
        int16_t first, second;
    } cases[] = {
        {"first", [](c_data& s) { s.set_int(1); }, 0, 1, 0},
        {"second, another type", [](c_data& s) { s.set_double(2.0); }, 0, 0, 1},
        {"array selector: its first element decides", [](c_data& s) { fill_vector<int16_t>(s, INT, {2, 1}); }, 0, 0,
         1},
        {"no match", [](c_data& s) { s.set_int(3); }, E_NOCASE, 0, 0},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            // The selector is set before build(), which fills the literals and the two counters
            // but leaves variable 0 alone.
            k.selector(variable(0));
            build(var(0));
            EXPECT_EQ(run(loop), k.code) << k.what;
            EXPECT_EQ(variable(1).value.i2, k.first) << k.what;
            EXPECT_EQ(variable(2).value.i2, k.second) << k.what;
        }
    }
    // Reads the message of the last run, so the "no match" case has to stay last in the table.
    EXPECT_EQ(message_, "no match and no ELSE in CASE");
}

// A temporary selector survives every test; the release at the end frees it.
TEST_F(CaseInstructions, TemporarySelectorSurvivesTheTests) {
    for (e_loop loop : both_loops) {
        fresh();
        // The value 2 fails the first test and matches the second. It would be gone by then if a
        // test consumed its temporary operand.
        temp(0).set_int(2);
        build(tmp(0));
        // The NO_CASE slot is never reached; release the selector after the CASE.
        emit(OP_RELEASE, {tmp(0)});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(variable(2).value.i2, 1);
        EXPECT_FALSE(temp(0).is_defined());
    }
}

// ---- the special instructions ----

TEST_F(LoopInstructions, PoundIsPoundPoundWithSwappedOperands) {
    for (e_loop loop : both_loops) {
        fresh();
        // The matrices hold 1..4 and 5..8. Their product depends on the order of the operands, so
        // an exchange left out in one of the instructions would show.
        for (uint32_t k = 0; k < 2; ++k) {
            literal(k).make_matrix(FLOAT, 2, 2, false);
            float* p = static_cast<float*>(literal(k).address());
            for (int i = 0; i < 4; ++i) p[i] = float(1 + i + 4 * int(k));
        }
        emit(OP_POUND, {lit(0), lit(1), var(0)});
        emit(OP_POUNDPOUND, {lit(1), lit(0), var(1)});
        ASSERT_EQ(run(loop), 0) << message_;
        ASSERT_TRUE(variable(0).is_defined());
        ASSERT_EQ(variable(0).n_elements(), variable(1).n_elements());
        const float* a = static_cast<const float*>(variable(0).address());
        const float* b = static_cast<const float*>(variable(1).address());
        for (int64_t i = 0; i < variable(0).n_elements(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    }
}

TEST_F(LoopInstructions, FrameOptionsAndOnIoError) {
    for (e_loop loop : both_loops) {
        fresh();
        ASSERT_NE(machine->frame, nullptr);
        // The frame belongs to the machine and outlives fresh(), so its flags are saved here and
        // put back at the end for the next loop.
        const uint32_t saved = machine->frame->flags;
        emit(OP_OPTION, {int_unit(0x4)});
        const int64_t label = emit(OP_ON_IOERROR, {target(0)});
        // Label 0 is the start of the code. It is stored as a unit index and not followed, since
        // no I/O error occurs.
        patch(label, 0);
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_NE(machine->frame->flags & 0x4u, 0u);
        EXPECT_NE(machine->frame->flags & uint32_t(FRAME_ON_IOERROR), 0u);
        EXPECT_EQ(machine->frame->ioerror_target, 0) << "the label is a unit index of the code";

        fresh();
        // The flag is still set from the first half, as both runs share one frame. That is what
        // makes its clearing visible here.
        emit(OP_ON_IOERROR_NULL, {});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(machine->frame->flags & uint32_t(FRAME_ON_IOERROR), 0u);
        machine->frame->flags = saved;
    }
}

// [start:end] and [start:end:step].
TEST_F(LoopInstructions, RangeConstructor) {
    // Without a step the range goes towards the end, so 3 to 1 gives 3, 2, 1. The result type
    // covers all the operands: INT 1 with FLOAT 2.0 and 0.5 gives FLOAT. Unlike in FOR, a
    // one-element array is accepted as the start; two elements are refused. A !NULL operand makes
    // the result !NULL.
    const struct {
        const char* what;
        std::function<void(LoopInstructions&)> setup;
        uint32_t n;
        int32_t code;
        int32_t type;
        std::vector<double> values;
    } cases[] = {
        {"[2:5]", [](LoopInstructions& t) { t.literal(0).set_int(2); t.literal(1).set_int(5); }, 2, 0, INT,
         {2, 3, 4, 5}},
        {"[1:2.0:0.5] promotes", [](LoopInstructions& t) {
             t.literal(0).set_int(1);
             t.literal(1).set_float(2.0f);
             t.literal(2).set_float(0.5f);
         }, 3, 0, FLOAT, {1, 1.5, 2}},
        {"one-element start", [](LoopInstructions& t) {
             fill_vector<int32_t>(t.literal(0), LONG, {3});
             t.literal(1).set_int(1);
         }, 2, 0, LONG, {3, 2, 1}},
        {"!NULL", [](LoopInstructions& t) { t.literal(0).set_null(); t.literal(1).set_int(1); }, 2, 0, UNDEFINED, {}},
        {"array start", [](LoopInstructions& t) {
             fill_vector<int16_t>(t.literal(0), INT, {1, 2});
             t.literal(1).set_int(5);
         }, 2, E_SCALAR, 0, {}},
        {"undefined end", [](LoopInstructions& t) { t.literal(0).set_int(1); }, 2, E_UNDEF, 0, {}},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            k.setup(*this);
            // The count comes first because the instruction's length depends on it; the operands
            // follow, then the result. For n = 2 that is 6 units with header and compiler unit.
            std::vector<code_unit> units{int_unit(int32_t(k.n))};
            for (uint32_t v = 0; v < k.n; ++v) units.push_back(lit(v));
            units.push_back(var(0));
            emit(OP_RANGE_ARRAY, units);
            ASSERT_EQ(run(loop), k.code) << k.what << ": " << message_;
            if (k.code != 0) continue;
            // UNDEFINED as the expected type marks the cases whose result is !NULL, which has no
            // elements to compare.
            if (k.type == UNDEFINED) {
                EXPECT_TRUE(variable(0).is_null()) << k.what;
                continue;
            }
            ASSERT_TRUE(variable(0).is_array()) << k.what;
            EXPECT_EQ(variable(0).type(), k.type) << k.what;
            ASSERT_EQ(variable(0).n_elements(), int64_t(k.values.size())) << k.what;
            for (size_t e = 0; e < k.values.size(); ++e) {
                c_data one;
                get_element(variable(0), int64_t(e), one);
                EXPECT_DOUBLE_EQ(as_double(one), k.values[e]) << k.what << " element " << e;
                one.undef();
            }
        }
    }
}

// [a, b, ...] at nesting level 1 and 2.
TEST_F(LoopInstructions, Concatenation) {
    // Level 1 joins along the first extent and level 2 along the second. Two vectors of 2 give {4}
    // at level 1 but {2, 2} at level 2, where unequal lengths are an E_SIZE error. Two 2 x 2
    // matrices at level 1 give {4, 2}, with the pairs interleaved as 0, 1, 10, 11, 2, 3, 12, 13.
    // !NULL elements drop out, and if nothing else is left the result is !NULL.
    const struct {
        const char* what;
        std::function<void(LoopInstructions&)> setup;
        uint32_t n;
        int32_t level;
        int32_t code;
        int32_t type;
        std::vector<int64_t> extents;  // empty: !NULL
        std::vector<double> values;
    } cases[] = {
        {"[1B, 2.5]", [](LoopInstructions& t) { t.literal(0).set_byte(1); t.literal(1).set_float(2.5f); }, 2, 1, 0,
         FLOAT, {2}, {1, 2.5}},
        {"[[1, 2], 3]", [](LoopInstructions& t) {
             fill_vector<int16_t>(t.literal(0), INT, {1, 2});
             t.literal(1).set_int(3);
         }, 2, 1, 0, INT, {3}, {1, 2, 3}},
        {"[!NULL, 1, !NULL]", [](LoopInstructions& t) {
             t.literal(0).set_null();
             t.literal(1).set_int(1);
             t.literal(2).set_null();
         }, 3, 1, 0, INT, {1}, {1}},
        {"[!NULL]", [](LoopInstructions& t) { t.literal(0).set_null(); }, 1, 1, 0, UNDEFINED, {}, {}},
        {"[[1, 2], [3, 4]] at level 2", [](LoopInstructions& t) {
             fill_vector<int16_t>(t.literal(0), INT, {1, 2});
             fill_vector<int16_t>(t.literal(1), INT, {3, 4});
         }, 2, 2, 0, INT, {2, 2}, {1, 2, 3, 4}},
        {"[[1, 2], [3]] at level 2", [](LoopInstructions& t) {
             fill_vector<int16_t>(t.literal(0), INT, {1, 2});
             fill_vector<int16_t>(t.literal(1), INT, {3});
         }, 2, 2, E_SIZE, 0, {}, {}},
        {"[m, m] of 2 x 2 at level 2 joins the columns", [](LoopInstructions& t) {
             for (uint32_t k = 0; k < 2; ++k) {
                 t.literal(k).make_matrix(INT, 2, 2, false);
                 int16_t* p = static_cast<int16_t*>(t.literal(k).address());
                 for (int i = 0; i < 4; ++i) p[i] = int16_t(i + 10 * int(k));
             }
         }, 2, 1, 0, INT, {4, 2}, {0, 1, 10, 11, 2, 3, 12, 13}},
        {"undefined element", [](LoopInstructions& t) { t.literal(0).set_int(1); }, 2, 1, E_UNDEF, 0, {}, {}},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            k.setup(*this);
            // The unit holds two words, the number of elements and the nesting level.
            std::vector<code_unit> units{int_unit(int32_t(k.n), k.level)};
            for (uint32_t v = 0; v < k.n; ++v) units.push_back(lit(v));
            units.push_back(var(0));
            emit(OP_CONCAT, units);
            ASSERT_EQ(run(loop), k.code) << k.what << ": " << message_;
            if (k.code != 0) continue;
            if (k.extents.empty()) {
                EXPECT_TRUE(variable(0).is_null()) << k.what;
                continue;
            }
            const c_data& r = variable(0);
            ASSERT_TRUE(r.is_array()) << k.what;
            EXPECT_EQ(r.type(), k.type) << k.what;
            // The number of dimensions has to be right before the loop below asks for each extent.
            ASSERT_EQ(r.dims->n_dims, uint32_t(k.extents.size())) << k.what;
            for (size_t d = 0; d < k.extents.size(); ++d) EXPECT_EQ(r.dims->extent(uint32_t(d)), k.extents[d]) << k.what;
            for (size_t e = 0; e < k.values.size(); ++e) {
                c_data one;
                get_element(variable(0), int64_t(e), one);
                EXPECT_DOUBLE_EQ(as_double(one), k.values[e]) << k.what << " element " << e;
                one.undef();
            }
        }
    }
}

// *p: a named pointer gives a reference to its heap variable; a temporary pointer that held the
// only reference hands the value over and the heap variable goes.
class DereferenceInstructions : public LoopInstructions {
public:
    c_heap heap_;
    void SetUp() override {
        LoopInstructions::SetUp();
        // The heap is made known in two places, through install_heap() and in the machine, and
        // both are cleared again in TearDown.
        install_heap(&heap_);
        machine->heap = &heap_;
    }
    void TearDown() override {
        // The unit goes first, because its cells may still hold pointers and references into the
        // heap, which must exist while they are destroyed.
        unit_.reset();
        machine->heap = nullptr;
        install_heap(nullptr);
        LoopInstructions::TearDown();
    }
    // Makes a heap variable holding an INT. The handle is a slot with an id, and the tests put it
    // into a cell themselves with set_pointer.
    s_heap_handle new_pointer(int16_t value) {
        s_heap_handle h{};
        heap_.new_pointers(1, &h);
        heap_.cell(h.slot).set_int(value);
        return h;
    }
};

TEST_F(DereferenceInstructions, NamedAndTemporaryPointers) {
    for (e_loop loop : both_loops) {
        fresh();
        const s_heap_handle h = new_pointer(5);
        variable(0).set_pointer(h.slot, h.id);
        emit(OP_DEREF, {var(0), var(1)});
        ASSERT_EQ(run(loop), 0) << message_;
        ASSERT_TRUE(variable(1).is_ref());
        // The result must be the heap variable itself and not a copy, so the address is compared
        // and not the value.
        EXPECT_EQ(variable(1).target, &heap_.cell(h.slot));
        // The reference goes before the pointer, since it would lead to a freed heap variable if
        // the pointer went first.
        variable(1).undef();
        variable(0).undef();

        fresh();
        const s_heap_handle t = new_pointer(7);
        // The temporary holds the sole reference to the heap variable and is consumed by the
        // instruction. A reference as the result would dangle, so the value 7 itself is moved out.
        temp(0).set_pointer(t.slot, t.id);
        emit(OP_DEREF, {tmp(0), var(1)});
        ASSERT_EQ(run(loop), 0) << message_;
        ASSERT_TRUE(variable(1).is_scalar());
        EXPECT_EQ(variable(1).value.i2, 7);
        EXPECT_FALSE(temp(0).is_defined());
        EXPECT_FALSE(heap_.is_valid(t.slot, t.id)) << "the heap variable is freed";
    }
}

TEST_F(DereferenceInstructions, BadPointers) {
    // The freed pointer is imitated by a handle with a live slot but an id one too high, so a
    // check of the slot alone would accept it. It is written straight into the cell, without
    // set_pointer.
    const struct {
        const char* what;
        std::function<void(DereferenceInstructions&, c_data&)> setup;
        int32_t code;
        const char* message;
    } cases[] = {
        {"null pointer", [](DereferenceInstructions&, c_data& p) { p.set_pointer(0, 0); }, E_NULLPTR,
         "null pointer: X"},
        {"a LONG", [](DereferenceInstructions&, c_data& p) { p.set_long(3); }, E_SCALAR_TYPE,
         "scalar POINTER required: X"},
        {"undefined", [](DereferenceInstructions&, c_data&) {}, E_UNDEF, "undefined variable: X"},
        {"freed pointer", [](DereferenceInstructions& t, c_data& p) {
             s_heap_handle h{};
             t.heap_.new_pointers(1, &h);
             p.flags = (p.flags & c_data::PLACE_MASK) | c_data::FLAGS_POINTER;
             p.value.handle = {h.slot, h.id + 1};
         }, E_INVPTR, "invalid pointer: X"},
    };
    for (const auto& k : cases) {
        for (e_loop loop : both_loops) {
            fresh();
            k.setup(*this, variable(0));
            emit(OP_DEREF, {var(0), var(1)});
            EXPECT_EQ(run(loop), k.code) << k.what;
            EXPECT_EQ(message_, k.message) << k.what;
            // Not undef(), because the forged handle was never counted as a reference.
            variable(0).forget();
        }
    }
}

}  // namespace
}  // namespace tl::test

// ---- compiled statements ----
#include "compiled_main_test.h"

namespace tl::test {
namespace {

// Statements compiled by the real compiler and run by the machine; the variables afterwards.
struct CompiledLoops : CompiledMainTest {
    // A missing variable or an array gives NaN, so the comparison fails without reading a null
    // pointer.
    double number(const char* upper) {
        c_data* v = code->variable(upper);
        return v && v->is_scalar() ? as_double(*v) : std::nan("");
    }
};

TEST_F(CompiledLoops, LoopsAndCase) {
    // The range [3:7:2] holds 3, 5 and 7, so S is 15 and K ends at the element count 3. In the
    // last case the keys 0 to 3 run through the matrix as one sequence: 1*0 + 2*1 + 3*2 + 4*3 =
    // 20. Each text sets its sum or counter first, so nothing left by another case can count.
    const struct {
        const char* text;
        const char* name;
        double value;
    } cases[] = {
        {"s = 0 & for i = 1, 10 do s = s + i", "S", 55},
        {"n = 0 & for i = 0b, 255b do n = n + 1", "N", 256},
        {"n = 0 & for i = 10, 1 do n = n + 1", "N", 0},
        {"n = 0 & for i = 10, 1, -1 do n = n + 1", "N", 10},
        {"n = 0 & for x = 0.0, 1.0, 0.25 do n = n + 1", "N", 5},
        {"s = 0 & foreach v, [3:7:2], k do s = s + v", "S", 15},
        {"s = 0 & foreach v, [3:7:2], k do s = s + v", "K", 3},
        {"s = 0 & foreach v, 4.5 do s = s + v", "S", 4.5},
        {"s = 0 & foreach v, [1, 2, 3, 4] do s = s + v", "S", 10},
        {"s = 0 & a = [[1, 2], [3, 4]] & foreach v, a, k do s = s + v * k", "S", 20},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(run(k.text), 1) << k.text;
        EXPECT_DOUBLE_EQ(number(k.name), k.value) << k.text;
    }
}

}  // namespace
}  // namespace tl::test
