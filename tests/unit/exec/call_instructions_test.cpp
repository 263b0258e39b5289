// The call and return instructions: built-in calls on hand-built code in both loops, through a
// routine whose implementation records what it received; user calls and returns on code compiled
// from real source and run by the machine.
#include "compile_test_util.h"
#include "link_test_util.h"

#include "compiler/instr_desc.h"
#include "convert/default_formats.h"
#include "convert/format_cache.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "exec/arg_binding.h"
#include "exec/call_instructions.h"
#include "exec/control_signal.h"
#include "exec/machine_run.h"
#include "exec/run_loop.h"
#include "io/format_parser.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

// The values only choose a branch in run(): LOOP_WITH_CELLS goes to exec_loop_direct, the other to
// exec_loop_segmented. A test that covers both builds its unit again for each pass, because run()
// appends to the code and links it.
enum e_loop { LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS };
constexpr e_loop both_loops[] = {LOOP_WITH_CELLS, LOOP_WITH_SEGMENTS};

// What the recording routine saw: "n=<count> <args> | <slot values> | temps alive".
std::string& received() {
    // One string shared by the recording routine and the tests. It outlives a test, so SetUp
    // clears it, and the table test clears it before each row so that no earlier call can satisfy
    // an expectation.
    static std::string text;
    return text;
}
// While this is true, sf_record sets interrupt_flag just before it returns, which puts the
// interrupt inside the call. SetUp turns it off again.
bool& raise_interrupt() {
    static bool flag = false;
    return flag;
}

// Keeps an absent argument ("-", a null pointer) apart from a cell that exists but holds no value
// ("undef"). Types other than LONG and INT give "?", so a value of an unexpected type shows up as
// a mismatch in the compared text.
std::string show(const c_data* c) {
    if (!c) return "-";
    if (!c->is_defined()) return "undef";
    if (c->type() == LONG) return std::to_string(c->value.i4);
    if (c->type() == INT) return std::to_string(c->value.i2);
    return "?";
}

// Builds the text that the tests compare. Arguments 10 and 20 without keywords give "n=2 10 20 |";
// one argument 10 with only the second of two keyword slots filled by 30 gives "n=1 10 | - 30".
void sf_record(c_arg& a) {
    std::string t = "n=" + std::to_string(a.n_args);
    int32_t sum = 0;
    for (int32_t i = 0; i < a.n_args; ++i) {
        t += " " + show(a.args[i]);
        // Only LONG positional arguments enter the sum; keyword values are left out. The sum
        // becomes the function result, so a test can tell a written result from an argument left
        // in the same cell.
        if (a.args[i]->type() == LONG) sum += a.args[i]->value.i4;
    }
    t += " |";
    for (int32_t k = 0; k < a.n_keywords; ++k) {
        t += " ";
        // A name is read only for a filled slot of a routine that accepts any keyword. The test
        // order matters, because keyword_names is not touched in the other cases.
        if ((a.routine->call_flags & CALL_ANY_KEYWORD) && a.keywords[k]) t += std::string(a.keyword_names[k]) + "=";
        t += show(a.keywords[k]);
    }
    received() = t;
    // The text and the sum are complete before this write, so a result temporary that is also an
    // argument is still recorded with its old value. Without a result cell nothing is stored.
    if (a.result) a.result->set_long(sum);
    if (raise_interrupt()) interrupt_flag.store(1);
}

// Cells of the test unit: 4 literals (LONG 10, 20, 30, 40), 4 temporaries, 4 variables.
code_unit lit(uint32_t k) { return operand_unit(SEG_LITERALS, k); }
code_unit tmp(uint32_t k) { return operand_unit(SEG_TEMPS, k); }
code_unit var(uint32_t k) { return operand_unit(SEG_VARIABLES, k); }

struct s_keyword {
    const char* name;
    code_unit value;
};

// Each test goes through fresh(), define(), setting of cells, call() and run(). The linked code
// holds a pointer to routine_, so define() must have filled that member before run() executes the
// call.
class SystemCalls : public LinkTest {
protected:
    std::unique_ptr<linked_unit> unit_;
    c_syscall routine_;
    std::string message_;

    void SetUp() override {
        LinkTest::SetUp();
        received().clear();
        raise_interrupt() = false;
        machine->push_run_level();
    }
    void TearDown() override {
        // The flag is global, so a test that stops early could otherwise leave an interrupt
        // pending for the next one.
        interrupt_flag.store(0);
        unit_.reset();
        LinkTest::TearDown();
    }
    // Replacing unit_ destroys the previous unit, so references obtained earlier from temp() or
    // variable() must not be used after this call. Literal k holds 10 * (k + 1).
    void fresh() {
        unit_ = std::make_unique<linked_unit>(UNIT_MODULE, 4, 4, 0, 4);
        for (uint32_t i = 0; i < 4; ++i) {
            unit_->cells[i].set_storage_kind(STORAGE_LITERAL);
            unit_->cells[i].set_long(int32_t(10 * (i + 1)));
        }
    }
    // The keyword list must end with a null pointer and stay alive while the routine is in use.
    // The record is of the function kind even when the test calls it through a procedure opcode.
    void define(const char* table_name, uint32_t min, uint32_t max, const char* const* keywords, uint32_t attributes) {
        routine_record r{table_name, routine_kind_function, min, max, keywords, sf_record, routine_no_operator,
                         attributes};
        // Adding 3 skips the "sf_" prefix, so "sf_rec" is interned as the routine name that
        // appears as REC in warnings. Any table name passed here needs at least those three
        // characters.
        syscall_init(routine_, global_symbols->intern_cstr(table_name + 3, true), r);
    }
    // A call of the recording routine; result in temporary 3 for functions.
    void call(uint32_t op, std::vector<code_unit> positional, std::vector<s_keyword> keywords) {
        const int32_t npos = int32_t(positional.size()), nkw = int32_t(keywords.size());
        // The order of units is fixed: the integer 1, the count word, the separate counts, the
        // positional operands, the integer 0, a name and value pair for each keyword, then the
        // result operand. With 2 positional arguments and 1 keyword, a function call therefore has
        // 9 units after the opcode.
        std::vector<code_unit> rest;
        rest.push_back(int_unit(1));
        rest.push_back(int_unit(call_layout::count_word(npos, nkw)));
        // Holds both counts, and its third word is set to 1 if one of the keywords is _EXTRA, so
        // the call can tell that a structure has to be spread over the keyword slots.
        code_unit counts = int_unit(npos, nkw);
        for (const s_keyword& k : keywords)
            if (std::string(k.name) == "_EXTRA") counts.word[2] = 1;
        rest.push_back(counts);
        for (const code_unit& u : positional) rest.push_back(u);
        rest.push_back(int_unit(0));
        for (const s_keyword& k : keywords) {
            code_unit n{};
            n.set_name(global_symbols->intern_cstr(k.name, true));
            rest.push_back(n);
            rest.push_back(k.value);
        }
        // Only opcodes described as having results get this operand; a procedure call ends after
        // its last keyword.
        if (instr_desc_table[op].results) rest.push_back(tmp(3));
        unit_->emit(op, rest);
    }
    c_data& temp(uint32_t k) { return *unit_->temp(k); }
    c_data& variable(uint32_t k) { return *unit_->var(k); }

    // Returns 0 when the code ran to its end, otherwise the error code with its text in message_.
    // Only c_error is caught here, so an interrupt signal passes through to the test.
    int32_t run(e_loop loop) {
        unit_->emit(OP_END, {});
        link_code(*machine, unit_->as_exec(), LINK_RUN);
        // Operands lie between instructions, so the walk advances by the length of each
        // instruction and looks only at opcode units. After linking, every system call in the
        // opcode range gets the address of this fixture's routine.
        for (size_t p = 0; p < unit_->code.size(); p += size_t(unit_->code[p].length()))
            if (unit_->code[p].opcode() >= OP_SYSFUNC && unit_->code[p].opcode() <= OP_SYSPRO_BOUND)
                unit_->code[p + call_layout::routine_unit].set_pointer(&routine_);
        machine->unit = unit_->as_exec();
        machine->ip = unit_->code.data();
        machine->install_unit_segments(unit_->as_exec());
        message_.clear();
        try {
            const int rc = loop == LOOP_WITH_CELLS ? exec_loop_direct(machine.get(), 0)
                                                   : exec_loop_segmented(machine.get(), 0);
            EXPECT_EQ(rc, LOOP_STOP);
        } catch (const c_error& e) {
            message_ = error_message_text(e, "X");
            return e.code;
        }
        return 0;
    }
};

// The position in this list is the slot number: color is slot 0 and thick is slot 1. Expected
// texts such as "| - 30" depend on this order.
const char* const keywords_color_thick[] = {"color", "thick", nullptr};

// The limits min and max drive the first rows: with max 1 and two arguments the routine sees one
// and a warning is written, while with min 2 and one argument it is not reached. The unchecked
// opcode still calls it with one argument although min is 5.
TEST_F(SystemCalls, ArgumentsKeywordsAndTheResult) {
    struct row {
        const char* what;
        uint32_t op, min, max, attributes;
        std::vector<code_unit> positional;
        std::vector<s_keyword> keywords;
        std::string received;  // or the error message
        const char* warning;
    } rows[] = {
        {"plain", OP_SYSFUNC, 1, 2, 0, {lit(0), lit(1)}, {}, "n=2 10 20 |", nullptr},
        {"extra arguments ignored", OP_SYSFUNC, 0, 1, 0, {lit(0), lit(1)}, {}, "n=1 10 |",
         "% Warning: REC: extra arguments ignored"},
        {"too few", OP_SYSFUNC, 2, 3, 0, {lit(0)}, {}, "too few arguments: ", nullptr},
        {"keywords by abbreviation", OP_SYSPRO, 0, 3, 0, {lit(0)}, {{"TH", lit(2)}}, "n=1 10 | - 30", nullptr},
        {"keyword not allowed", OP_SYSPRO, 0, 3, 0, {}, {{"WIDTH", lit(2)}}, "keyword not allowed: WIDTH", nullptr},
        {"any keyword: the names as written", OP_SYSPRO, 0, 3, CALL_ANY_KEYWORD, {},
         {{"A", lit(0)}, {"B", lit(1)}, {"C", lit(2)}}, "n=0 | A=10 B=20 C=30", nullptr},
        {"unchecked call", OP_SYSFUNC_FAST, 5, 5, 0, {lit(3)}, {{"C", lit(0)}}, "n=1 40 | 10 -", nullptr},
    };
    for (const row& r : rows) {
        for (e_loop loop : both_loops) {
            fresh();
            captured_lines().clear();
            received().clear();
            define("sf_rec", r.min, r.max, keywords_color_thick, r.attributes);
            call(r.op, r.positional, r.keywords);
            const int32_t code = run(loop);
            // A failed run is compared by its error message and a successful one by the recorded
            // text, so both kinds of row share one column.
            EXPECT_EQ(code ? message_ : received(), r.received) << r.what;
            if (r.warning) {
                // Must stop the test on a mismatch, since the next line reads element 0.
                ASSERT_EQ(captured_lines().size(), 1u) << r.what;
                EXPECT_EQ(captured_lines()[0], r.warning);
            } else {
                EXPECT_TRUE(captured_lines().empty()) << r.what;
            }
        }
    }
}

// The arguments mix temporaries with a variable, because the call may clear the former but has to
// leave the variable's value in place.
TEST_F(SystemCalls, TemporariesAreReleasedExceptTheResult) {
    for (e_loop loop : both_loops) {
        fresh();
        define("sf_rec", 0, 4, keywords_color_thick, 0);
        temp(0).set_long(1);
        temp(1).set_long(2);
        temp(2).set_long(3);
        variable(0).set_long(4);
        // The result temporary 3 is passed as an argument too: it holds the result afterwards.
        temp(3).set_long(5);
        call(OP_SYSFUNC, {tmp(0), var(0), tmp(3)}, {{"COLOR", tmp(1)}, {"THICK", tmp(2)}});
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(received(), "n=3 1 4 5 | 2 3");
        EXPECT_FALSE(temp(0).is_defined());
        EXPECT_FALSE(temp(1).is_defined());
        EXPECT_FALSE(temp(2).is_defined());
        EXPECT_EQ(show(&variable(0)), "4");
        // The result is the sum of the positional values 1 + 4 + 5. The keyword values 2 and 3 are
        // not part of it.
        EXPECT_EQ(show(&temp(3)), "10");
    }
}

// The bound form takes its keyword by slot number, placed in the unit where the other forms carry
// the name.
TEST_F(SystemCalls, FixedKeywordSlots) {
    for (e_loop loop : both_loops) {
        fresh();
        define("sf_rec", 0, 4, keywords_color_thick, 0);
        temp(0).set_long(7);
        call(OP_SYSPRO_BOUND, {lit(0)}, {{"THICK", tmp(0)}});
        // Finds the name unit of keyword 0 behind one positional argument and writes slot 1 there,
        // which is why 7 arrives second in "- 7". The index holds only because the call is the
        // first instruction, and the change has to precede run().
        unit_->code[size_t(call_layout::keyword_name_unit(1, 0))].set_i32(1, 1);
        ASSERT_EQ(run(loop), 0) << message_;
        EXPECT_EQ(received(), "n=1 10 | - 7");
        EXPECT_FALSE(temp(0).is_defined());
    }
}

// COLOR is given directly and fills slot 0, while THICK exists only as a tag of the _EXTRA
// structure and has to find slot 1 by its name.
TEST_F(SystemCalls, ExtraStructureReachesTheSlots) {
    fresh();
    define("sf_rec", 0, 4, keywords_color_thick, 0);
    c_struct_desc* d = c_struct_desc::create_anonymous();
    c_data v;
    v.set_long(8);
    d->add_named_tag(name("THICK"), v);
    // The descriptor is finished once its tags are added and before a variable is made from it;
    // the tag values are filled in last.
    d->finish();
    variable(1).set_struct(d);
    c_data* values[] = {&v};
    fill_tags(variable(1), 1, values);
    call(OP_SYSPRO, {}, {{"COLOR", lit(0)}, {"_EXTRA", var(1)}});
    ASSERT_EQ(run(LOOP_WITH_CELLS), 0) << message_;
    EXPECT_EQ(received(), "n=0 | 10 8");
    // The tag copy is released after the call.
    EXPECT_FALSE(machine->keyword_temps[1].is_defined());
}

// sf_record sets the flag while it runs. The call must still complete and release its temporary,
// and only then does the signal leave the loop.
TEST_F(SystemCalls, InterruptDuringTheCallIsRaisedAfterIt) {
    fresh();
    define("sf_rec", 0, 4, keywords_color_thick, 0);
    raise_interrupt() = true;
    temp(0).set_long(1);
    call(OP_SYSPRO, {tmp(0)}, {});
    bool signalled = false;
    try {
        run(LOOP_WITH_CELLS);
    } catch (arch::e_signal s) {
        signalled = s == arch::SIGNAL_INTERRUPT;
    }
    EXPECT_TRUE(signalled);
    EXPECT_EQ(received(), "n=1 1 |");
    EXPECT_FALSE(temp(0).is_defined());  // released before the signal
    // Raising the signal also consumes the request, so the flag is back to 0.
    EXPECT_EQ(interrupt_flag.load(), 0);
}

// A name begins with a letter or underscore; digits and "$" are accepted later in it. At most one
// "::" may occur, and the part on each side must be a valid name itself, so "A::2" fails like
// "2ND".
TEST(RoutineIdentifier, Rules) {
    struct row {
        const char* text;
        bool valid;
    } rows[] = {
        {"FACT", true}, {"MY_ROUTINE$2", true}, {"_HIDDEN", true}, {"CLASS::METHOD", true},
        {"", false}, {"2ND", false}, {"$X", false}, {"A::B::C", false}, {"::A", false}, {"A::", false},
        {"A:B", false}, {"../ETC/PASSWD", false}, {"A B", false}, {"A/B", false}, {"A::2", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(is_routine_identifier(r.text, uint32_t(std::strlen(r.text))), r.valid) << r.text;
}

// ---- user routines compiled from source ----

struct UserCalls : MachineTest {
    void SetUp() override {
        MachineTest::SetUp();
        compile_standin::reset();
        restore_compiler_hooks();
        restore_link_hooks();
        restore_run_hooks();
        // Installed after restore_run_hooks(), which would otherwise replace it. It registers a
        // routine the first time the machine asks for it, and 0 reports that no such routine was
        // compiled.
        machine_hooks.find_routine = [](c_session*, const char* name, int32_t kind) -> int32_t {
            return compile_standin::user_module(name, kind) ? compile_standin::add_user(name, kind) : 0;
        };
    }
    void TearDown() override {
        machine->reset_to_main();
        compile_standin::reset();
        restore_link_hooks();
        restore_run_hooks();
        MachineTest::TearDown();
    }
    // Runs a command; the error lines written, "" when it ran to its end.
    std::string run(c_compiled_code& code, const char* text) {
        std::unique_ptr<c_command> cmd = code.command(text);
        if (!cmd) return "not compiled";
        machine->frames[0].unit = &code.main();
        // Cleared after compilation, so that the returned text holds only lines written while the
        // command ran.
        captured_lines().clear();
        const int ok = machine->run(cmd.get());
        std::string lines;
        for (const std::string& l : captured_lines()) lines += l + "\n";
        // A halted command can leave the machine inside a routine. Going back to the main level
        // lets the next command start there, and the variables stay readable through value().
        machine->reset_to_main();
        // "stopped" keeps a run that failed without writing a line distinct from success, which is
        // the empty string.
        return ok == 1 ? "" : (lines.empty() ? "stopped" : lines);
    }
    std::string value(c_compiled_code& code, const char* name) {
        c_data* v = code.variable(name);
        return v ? show(v) : "none";
    }
};

// alpha and alphabet share the prefix ALPH to make an abbreviation ambiguous while ALPHA remains
// an exact match. outer and outer2 declare no color keyword themselves, so it can reach inner and
// setc only by being passed on.
const char* const routines_source =
    "function fact, n\n"
    "  if n le 1 then return, 1\n"
    "  return, n * fact(n - 1)\n"
    "end\n"
    "pro setit, x\n"
    "  x = 5\n"
    "end\n"
    "function first, alpha=a, alphabet=b\n"
    "  return, a\n"
    "end\n"
    "function one, x\n"
    "  return, x\n"
    "end\n"
    "function inner, color=c\n"
    "  return, c\n"
    "end\n"
    "function outer, _extra=e\n"
    "  return, inner(_extra=e)\n"
    "end\n"
    "pro setc, color=c\n"
    "  c = 9\n"
    "end\n"
    "pro outer2, _ref_extra=e\n"
    "  setc, _extra=e\n"
    "end\n"
    "function vuv_long::twice, v\n"
    "  return, v * 2\n"
    "end\n";

TEST_F(UserCalls, RecursionSwitchesLoopsAndUnwinds) {
    c_compiled_code code(*machine);
    c_module* fact = code.routine(routines_source, "FACT", routine_kind_function);
    ASSERT_NE(fact, nullptr);
    EXPECT_EQ(run(code, "a = fact(6)"), "");
    EXPECT_EQ(value(code, "A"), "720");
    EXPECT_EQ(fact->activations, 0);
    EXPECT_EQ(machine->segment_top, segment_bottom);
    EXPECT_EQ(machine->frame, machine->frames);
}

// Rows run in order on one compiled code and variables survive from row to row. Each row uses its
// own variable except M, whose failing assignment must come first, while M is still undefined; the
// next row sets it to 1.
TEST_F(UserCalls, ArgumentsAndKeywords) {
    c_compiled_code code(*machine);
    ASSERT_NE(code.routine(routines_source, "FACT", routine_kind_function), nullptr);
    struct row {
        const char* command;
        const char* variable;
        std::string value;  // of the variable afterwards
        std::string error;  // a part of the error lines, "" when none
    } rows[] = {
        {"a = 1 & setit, a", "A", "5", ""},                  // a variable by reference
        {"b = 1 & setit, b + 1", "B", "1", ""},              // an expression by value
        {"c = first(alpha=3, alphabet=4)", "C", "3", ""},    // the exact name wins
        {"d = first(alph=3)", "D", "undef", "ambiguous keyword: ALPH"},
        {"e = first(alpha=1, alpha=2)", "E", "undef", "duplicate keyword: ALPHA"},
        {"f = first(beta=1)", "F", "undef", "keyword not allowed: BETA"},
        {"g = one(1, 2)", "G", "undef", "too many arguments"},
        {"h = outer(color=7)", "H", "7", ""},                // _EXTRA formal, then _EXTRA pass-through
        {"i = outer(colo=8)", "I", "8", ""},
        {"j = 1 & outer2, color=j", "J", "9", ""},           // _REF_EXTRA passes the variable on
        {"k = call_function('one', 4)", "K", "4", ""},
        {"l = 1 & call_procedure, 'Setit', l", "L", "5", ""},
        {"m = call_function('../one', 4)", "M", "undef", "can not resolve: function ../ONE"},
        {"m = 1 & call_procedure, ' setit', m", "M", "1", "can not resolve: procedure  SETIT"},
        {"n = call_function('a::b', 4)", "N", "undef", "can not be called: class method"},
    };
    for (const row& r : rows) {
        const std::string lines = run(code, r.command);
        if (r.error.empty()) {
            EXPECT_EQ(lines, "") << r.command;
        } else {
            EXPECT_NE(lines.find(r.error), std::string::npos) << r.command << ": " << lines;
        }
        EXPECT_EQ(value(code, r.variable), r.value) << r.command;
        EXPECT_EQ(machine->frame, machine->frames) << r.command;
        // Checked after failing rows as well: an error in the middle of preparing a call must not
        // leave its progress marker behind.
        EXPECT_EQ(machine->call_progress, 0u) << r.command;
    }
}

// A line holding only variable names prints them; inside a routine the same is E_NOCOMP.
TEST_F(UserCalls, VariableNamesAloneArePrinted) {
    install_format_parser();
    number_format_hook(0);
    c_lun_table table;
    table.create();
    // The local table stands in for the global one during this test. The old pointer, the lookup
    // hook and the output unit are put back before the table is destroyed, since they would
    // otherwise refer to a dead object.
    c_lun_table* saved = global_lun_table;
    global_lun_table = &table;
    // Opened as a string unit, so the printed text can be read back and compared.
    unit_open_string(*table.entry(-1), nullptr, UK_STRING_WRITE);
    table.entry(-1)->lun = -1;
    machine->out_unit = table.entry(-1);
    const auto saved_lookup = machine_hooks.unit_by_lun;
    machine_hooks.unit_by_lun = [](c_session*, int32_t lun) { return global_lun_table->entry(lun); };
    {
        c_compiled_code code(*machine);
        ASSERT_NE(code.routine("pro shows, q\n  q\nend\n", "SHOWS", routine_kind_procedure), nullptr);
        EXPECT_EQ(run(code, "aa = 5 & bb = 7"), "");
        EXPECT_EQ(run(code, "aa, bb"), "");
        const std::string printed = unit_string_text(*table.entry(-1));
        EXPECT_EQ(printed, "       5\n       7\n");
        // Inside a routine the lone name is treated as a procedure call, so the value 1 in the
        // variable q does not matter and a routine Q is looked up.
        EXPECT_NE(run(code, "shows, 1").find("routine is not found: Q"), std::string::npos);
    }
    machine->out_unit = nullptr;
    machine_hooks.unit_by_lun = saved_lookup;
    global_lun_table = saved;
    table.destroy();
    number_format_hook(1);
    default_format_items_build();
    set_format_parser(nullptr);
}

// A method called on a value that is no object: the value is the first parameter after a null
// SELF, and the class is the one named for its type.
TEST_F(UserCalls, MethodOnABasicValue) {
    c_compiled_code code(*machine);
    ASSERT_NE(code.routine(routines_source, "FACT", routine_kind_function), nullptr);
    // The lookup works because the line above compiled the whole source, not just FACT.
    c_module* twice = compile_standin::user_module(name("VUV_LONG::TWICE"), routine_kind_function);
    ASSERT_NE(twice, nullptr);
    twice->call_flags |= CALL_STATIC;
    int64_t index = 0;
    c_struct_desc** slot = nullptr;
    // A non-null slot means the descriptor still has to be finished and stored by the caller;
    // otherwise the registry already has the class.
    c_struct_desc* d = struct_registry().struct_slot(name("VUV_LONG"), index, slot);
    if (slot) {
        d->finish();
        *slot = d;
    }
    // The flag is read when the call runs, so the same compiled method first gives the error and,
    // once the flag is set again, returns 21 * 2 = 42.
    twice->call_flags &= ~CALL_STATIC;
    EXPECT_EQ(run(code, "a = 21L & b = a->twice()"), "% Error: static method required\n% Execution halted at: $MAIN$\n");
    twice->call_flags |= CALL_STATIC;
    EXPECT_EQ(run(code, "a = 21L & b = a->twice()"), "");
    EXPECT_EQ(value(code, "B"), "42");
    // A value's class answers like an explicit class: the error names class and method.
    EXPECT_NE(run(code, "c = a->thrice()").find("% Error: can not resolve: VUV_LONG::THRICE"), std::string::npos);
}

}  // namespace
}  // namespace tl::test
