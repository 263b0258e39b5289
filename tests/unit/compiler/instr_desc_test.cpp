/*
 * Checks the table that gives the unit layout of each opcode, and the helper that lays out calls,
 * against numbers written out by hand. Sampled rows pin the exact values, while loops over the
 * whole table test the arithmetic that ties the columns together and the sets of opcodes with a
 * count, a branch target or a redirect flag. The last test builds a short instruction stream from
 * those lengths and walks it, so a wrong length shows up as wrong start positions. Except for the
 * two constant tables of cases, the tests share no state.
 */
#include "compiler/instr_desc.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tl {
namespace {

// One expected row. The rows below fill it by position, and the last eight fields share a type, so
// swapping two of them here would still compile and quietly compare the wrong columns.
struct s_desc_row {
    uint32_t op;
    const char* name;
    // count_unit and target_unit are offsets from the start of the instruction. Unit 0 is the
    // header, which leaves 0 free to mean that the opcode has no such unit.
    int32_t inputs, fixed, results, count_unit, target_unit, redirect, binary, length;
};

// Representative rows of the opcode table, one per kind of layout.
constexpr s_desc_row expected_rows[] = {
    {0, "OP_ADD", 2, 0, 1, 0, 0, 1, 1, 5},
    {5, "OP_POW", 2, 0, 1, 0, 0, 1, 1, 5},
    {17, "OP_NEG", 2, 0, 1, 0, 0, 1, 1, 5},
    {19, "OP_LNOT", 2, 0, 1, 0, 0, 1, 1, 5},
    {27, "OP_TAN", 2, 0, 1, 0, 0, 1, 1, 5},
    {28, "OP_INC", 1, 0, 0, 0, 0, 0, 0, 3},
    {31, "OP_POSTINC", 1, 0, 1, 0, 0, 1, 0, 4},
    {34, "OP_RESERVED34", 0, 1, 0, 3, 0, 0, 0, 4},
    {35, "OP_STORE", 1, 0, 1, 0, 0, 0, 0, 4},
    {37, "OP_SYSVAR_STORE", 1, 1, 1, 0, 0, 0, 0, 5},
    {39, "OP_BIND_REF", 1, 0, 1, 0, 0, 0, 0, 4},
    {40, "OP_JUMP", 0, 1, 0, 0, 2, 0, 0, 3},
    {42, "OP_IF_FALSE_NZ", 1, 1, 0, 0, 3, 0, 0, 4},
    {50, "OP_IF_LT", 2, 1, 0, 0, 4, 0, 0, 5},
    {51, "OP_SYSFUNC", 0, 1, 1, 3, 0, 1, 0, 5},
    {52, "OP_SYSPRO", 0, 1, 0, 3, 0, 0, 0, 4},
    {55, "OP_SYSFUNC_BOUND", 0, 1, 1, 3, 0, 1, 0, 5},
    {57, "OP_USERFUNC", 0, 1, 1, 3, 0, 1, 0, 5},
    {58, "OP_USERPRO", 0, 1, 0, 3, 0, 0, 0, 4},
    {61, "OP_DOT_CALL", 0, 2, 0, 0, 0, 0, 0, 4},
    {63, "OP_DESTROY", 2, 0, 1, 0, 0, 0, 0, 5},
    {64, "OP_NEW_OBJECT_NAMED", 0, 2, 1, 0, 0, 0, 0, 5},
    {66, "OP_CALL_PRO_BY_NAME", 1, 1, 0, 0, 0, 0, 0, 4},
    {69, "OP_NEW_FINISH", 2, 0, 1, 0, 0, 1, 0, 5},
    {70, "OP_NEW_DISCARD", 1, 0, 0, 0, 0, 0, 0, 3},
    {71, "OP_RETURN_VALUE", 1, 0, 0, 0, 0, 0, 0, 3},
    {73, "OP_RETURN_STOPPED", 0, 0, 0, 0, 0, 0, 0, 2},
    {74, "OP_STRUCT_NAMED", 0, 2, 1, 0, 0, 1, 0, 5},
    {77, "OP_STRUCT_ANON", 0, 2, 1, 4, 0, 1, 0, 6},
    {78, "OP_CHAIN_GET", 2, 1, 1, 5, 0, 1, 0, 7},
    {79, "OP_SUBS_GET", 1, 1, 1, 4, 0, 1, 0, 6},
    {80, "OP_ALL_GET", 1, 1, 1, 0, 0, 1, 0, 5},
    {85, "OP_RANGE_STEP_GET", 4, 0, 1, 0, 0, 1, 0, 7},
    {89, "OP_INDEXN_GET", 1, 0, 1, 3, 0, 1, 0, 5},
    {90, "OP_TAG_GET", 1, 2, 1, 0, 0, 1, 0, 6},
    {91, "OP_TAG_NUM_GET", 2, 1, 1, 0, 0, 1, 0, 6},
    {92, "OP_CHAIN_SET", 2, 1, 1, 5, 0, 0, 0, 7},
    {99, "OP_RANGE_STEP_SET", 4, 0, 1, 0, 0, 0, 0, 7},
    {103, "OP_INDEXN_SET", 1, 0, 1, 3, 0, 0, 0, 5},
    {104, "OP_TAG_SET", 1, 2, 1, 0, 0, 1, 0, 6},
    {105, "OP_TAG_NUM_SET", 2, 1, 1, 0, 0, 1, 0, 6},
    {106, "OP_FOR_INIT", 4, 1, 0, 0, 6, 0, 0, 7},
    {107, "OP_FOR_INIT_STEP", 6, 1, 0, 0, 8, 0, 0, 9},
    {109, "OP_FOR_NEXT_STEP", 3, 1, 0, 0, 5, 0, 0, 6},
    {110, "OP_FOREACH_INIT", 1, 1, 0, 0, 3, 0, 0, 4},
    {112, "OP_FOREACH_NEXT_KEY", 4, 1, 0, 0, 6, 0, 0, 7},
    {113, "OP_FOR_CHECK", 2, 0, 0, 0, 0, 0, 0, 4},
    {114, "OP_POUNDPOUND", 2, 0, 1, 0, 0, 1, 0, 5},
    {116, "OP_CONCAT", 0, 0, 1, 2, 0, 1, 0, 4},
    {117, "OP_RANGE_ARRAY", 0, 0, 1, 2, 0, 1, 0, 4},
    {121, "OP_CASE_TEST", 2, 1, 0, 0, 4, 0, 0, 5},
    {122, "OP_RELEASE", 1, 0, 0, 0, 0, 0, 0, 3},
    {123, "OP_END", 0, 0, 0, 0, 0, 0, 0, 2},
    {126, "OP_ON_IOERROR", 0, 1, 0, 0, 2, 0, 0, 3},
    {128, "OP_SYSVAR", 0, 1, 1, 0, 0, 0, 0, 4},
    {129, "OP_RAISE", 0, 1, 1, 0, 0, 1, 0, 4},
    {131, "OP_CATCH", 2, 0, 0, 0, 0, 0, 0, 4},
    {135, "OP_N_PARAMS", 0, 0, 1, 0, 0, 1, 0, 3},
    {137, "OP_SIZE", 1, 0, 1, 0, 0, 1, 0, 4},
    {139, "OP_LINE_CHECKED", 0, 1, 0, 0, 0, 0, 0, 3},
    {142, "OP_SKIP", 0, 0, 0, 2, 0, 0, 0, 3},
    {143, "OP_NOP", 0, 0, 0, 0, 0, 0, 0, 2},
};

// The opcode number from the row is used directly as the table index, so an expected row must
// never hold a number beyond the table.
TEST(InstrDesc, RepresentativeRowsMatch) {
    for (const s_desc_row& r : expected_rows) {
        SCOPED_TRACE(r.name);
        const instr_desc& d = instr_desc_table[r.op];
        EXPECT_STREQ(opcode_name(r.op), r.name);
        EXPECT_STREQ(d.name, "");
        // The descriptor also stores its own number, so a row inserted or moved in the table
        // without renumbering fails here.
        EXPECT_EQ(d.opcode, int32_t(r.op));
        EXPECT_EQ(d.inputs, r.inputs);
        EXPECT_EQ(d.fixed, r.fixed);
        EXPECT_EQ(d.results, r.results);
        EXPECT_EQ(d.count_unit, r.count_unit);
        EXPECT_EQ(d.target_unit, r.target_unit);
        EXPECT_EQ(d.redirect, r.redirect);
        EXPECT_EQ(d.binary, r.binary);
        EXPECT_EQ(d.length, r.length);
    }
}

// Pins enumerators to literal numbers at several points along the range, since adding an opcode in
// the middle would shift all those after it, along with the bare numbers used by the other tests.
TEST(InstrDesc, EnumFollowsTheTable) {
    EXPECT_EQ(OP_ADD, 0u);
    EXPECT_EQ(OP_TAN, 27u);
    EXPECT_EQ(OP_SYSFUNC, 51u);
    EXPECT_EQ(OP_USERPRO, 58u);
    EXPECT_EQ(OP_END, 123u);
    EXPECT_EQ(OP_LINE, 138u);
    EXPECT_EQ(OP_NOP, 143u);
    EXPECT_STREQ(opcode_name(OP_FOREACH_NEXT), "OP_FOREACH_NEXT");
    // 144 is the first number after OP_NOP, and 0xffffffff would turn into -1 if the lookup
    // compared it as a signed value, so the two calls probe both ways of leaving the table.
    EXPECT_STREQ(opcode_name(144), "");
    EXPECT_STREQ(opcode_name(0xffffffffu), "");
    std::set<std::string> names;
    for (uint32_t op = 0; op < uint32_t(opcode_count); ++op) names.insert(opcode_name(op));
    // A set drops duplicates, so its size equals the opcode count only if no two opcodes share a
    // name.
    EXPECT_EQ(names.size(), size_t(opcode_count));
}

TEST(InstrDesc, EveryRowKeepsTheLengthRules) {
    for (int32_t op = 0; op < opcode_count; ++op) {
        SCOPED_TRACE(opcode_name(uint32_t(op)));
        const instr_desc& d = instr_desc_table[op];
        EXPECT_EQ(d.opcode, op);
        EXPECT_STREQ(d.name, "");
        // Two leading units come first, then inputs, fixed units, an optional count and the
        // results. OP_CHAIN_GET has 2 inputs, 1 fixed unit, a count and 1 result: 2 + 2 + 1 + 1 +
        // 1 = 7. For variable-length opcodes this is the length before the counted extra units are
        // added.
        EXPECT_EQ(d.length, 2 + d.inputs + d.fixed + d.results + (d.count_unit ? 1 : 0));
        if (d.count_unit) {
            // The count sits right behind the inputs and fixed units; for OP_CHAIN_GET that is 2 +
            // 2 + 1 = 5.
            EXPECT_EQ(d.count_unit, 2 + d.inputs + d.fixed);
        }
        // The flag depends on position alone: opcodes 0 to 27 have it, including OP_NEG and
        // OP_TAN. Placing another kind of opcode in that range breaks the rule.
        EXPECT_EQ(d.binary, op <= 27 ? 1 : 0);
    }
}

// The sets the opcode table's notes name explicitly.
TEST(InstrDesc, VariableLengthBranchAndRedirectSets) {
    std::set<int32_t> variable, branch, redirect;
    for (int32_t op = 0; op < opcode_count; ++op) {
        if (instr_desc_table[op].count_unit) variable.insert(op);
        if (instr_desc_table[op].target_unit) branch.insert(op);
        if (instr_desc_table[op].redirect) redirect.insert(op);
    }
    std::set<int32_t> want_variable = {34, 51, 52, 53, 54, 55, 56, 57, 58, 75,  76,
                                       77, 78, 79, 89, 92, 93, 103, 116, 117, 142};
    std::set<int32_t> want_branch = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                                     106, 107, 108, 109, 110, 111, 112, 121, 126};
    // These two sets must match exactly, so a new variable-length or branching opcode has to be
    // added to the lists above. The redirect set is only sampled below.
    EXPECT_EQ(variable, want_variable);
    EXPECT_EQ(branch, want_branch);
    // Operators, the value forms of ++/--, function calls, reads and constructors fill a temporary.
    for (int32_t op : {0, 27, 30, 33, 51, 53, 55, 57, 69, 74, 77, 78, 91, 104, 105, 114, 120, 129, 136, 137})
        EXPECT_TRUE(redirect.count(op)) << op;
    // Having a result is not enough to be redirectable: OP_STORE (35), OP_NEW_OBJECT_NAMED (64)
    // and OP_SYSVAR (128) each have one and still leave the flag clear.
    for (int32_t op : {28, 29, 35, 36, 37, 38, 39, 52, 58, 62, 63, 64, 92, 103, 128})
        EXPECT_FALSE(redirect.count(op)) << op;
}

// One call shape, with its number of positional and keyword arguments and the count and total
// length expected for it.
struct s_call_case {
    bool function;
    int32_t npos, nkw;
    int32_t count_word, length;
};

// The count is 2 + npos + 2 * nkw, as each keyword takes a name and a value unit. The length adds
// the table's 5 for a function or 4 for a procedure. With 3 positional and 2 keyword arguments the
// count is 2 + 3 + 4 = 9, and a function call is 5 + 9 = 14 units long.
constexpr s_call_case call_cases[] = {
    {true, 0, 0, 2, 7},   {false, 0, 0, 2, 6},  {true, 1, 0, 3, 8},
    {false, 2, 1, 6, 10}, {true, 3, 2, 9, 14},
};

TEST(InstrDesc, CallLayout) {
    for (const s_call_case& c : call_cases) {
        SCOPED_TRACE(testing::Message() << c.function << " " << c.npos << " " << c.nkw);
        EXPECT_EQ(call_layout::count_word(c.npos, c.nkw), c.count_word);
        EXPECT_EQ(call_layout::call_length(c.function, c.npos, c.nkw), c.length);
        // The last keyword value sits just before the result (functions) or at the end.
        const int32_t last_unit = c.nkw ? call_layout::keyword_value_unit(c.npos, c.nkw - 1)
                                        : call_layout::keyword_cache_unit(c.npos);
        // A function has its result unit after the last argument unit, hence 2 instead of 1. In
        // the 3 and 2 case the last keyword value is unit 12, the result is unit 13 and the length
        // is 14.
        EXPECT_EQ(last_unit + (c.function ? 2 : 1), c.length);

        // Sixteen units are enough for the longest case, 14; a larger case needs a larger array.
        code_unit code[16] = {};
        code[0].set_header(c.function ? OP_SYSFUNC : OP_SYSPRO, c.length);
        // The count must be in place before the length is asked for, so that header and count
        // describe the same instruction.
        code[call_layout::count_unit].set_i32(0, c.count_word);
        EXPECT_EQ(instruction_length(code), c.length);
    }
    EXPECT_EQ(call_layout::argument_unit(0), 5);
    // With two positional arguments in units 5 and 6, the keyword cache is unit 7, the first name
    // and value are 8 and 9, and the second name is 10.
    EXPECT_EQ(call_layout::keyword_name_unit(2, 1), 10);
}

// A small unit of code walked the way the link pass does: by instruction length, recording the
// back distance and turning the absolute branch target into an offset from the branch.
TEST(InstrDesc, WalkByLengthAndRebaseTargets) {
    c_vector<code_unit> code;
    // Appends one instruction and returns its start. extra is the number of units beyond the
    // table's length; it is recorded as a count only for opcodes that have a count unit, so it
    // must be 0 for the others.
    auto emit = [&](uint32_t op, int32_t extra) {
        const int32_t len = instr_desc_table[op].length + extra;
        // The start is kept as an index because appending may move the storage, which would leave
        // a pointer or reference dangling.
        const uint64_t at = code.size;
        for (int32_t k = 0; k < len; ++k) code.emplace_back().clear();
        code[at].set_header(op, len);
        if (instr_desc_table[op].count_unit) code[at + instr_desc_table[op].count_unit].set_i32(0, extra);
        return int32_t(at);
    };
    const int32_t line = emit(OP_LINE, 0);
    const int32_t call = emit(OP_SYSFUNC, call_layout::count_word(2, 1));
    const int32_t concat = emit(OP_CONCAT, 3);
    const int32_t jump = emit(OP_JUMP, 0);
    const int32_t end = emit(OP_END, 0);
    // The target is stored as an absolute position here, and the walk below makes it relative.
    code[jump + instr_desc_table[OP_JUMP].target_unit].set_target(line);

    std::vector<int32_t> starts;
    int32_t prev = 0;
    // The step is taken from the instruction itself, so one wrong length would make the walk read
    // an operand as a header from then on.
    for (int32_t ip = 0; ip < int32_t(code.size); ip += instruction_length(&code[ip])) {
        code_unit& h = code[ip];
        starts.push_back(ip);
        h.set_length_copy(h.length());
        // prev starts at 0, so the first instruction gets distance 0; each later one gets the
        // length of the instruction before it.
        h.set_back_distance(ip - prev);
        prev = ip;
        const int32_t t = instr_desc_table[h.opcode()].target_unit;
        // The subtraction overwrites the absolute target, so it may run only once per branch; a
        // second walk would subtract ip again.
        if (t) code[ip + t].set_target(code[ip + t].target() - ip);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{line, call, concat, jump, end}));
    EXPECT_EQ(call, 3);
    // The call takes 5 + 6 = 11 units, as two positional arguments and one keyword give a count of
    // 6. OP_CONCAT then takes 4 + 3 = 7.
    EXPECT_EQ(concat, 3 + 11);
    EXPECT_EQ(jump, 14 + 7);
    EXPECT_EQ(end, 21 + 3);
    EXPECT_EQ(code[line].back_distance(), 0);
    EXPECT_EQ(code[concat].back_distance(), 11);
    EXPECT_EQ(code[end].back_distance(), 3);
    EXPECT_EQ(code[call].length_copy(), 11);
    // The jump starts at 21 and aims at 0, so its offset is 0 - 21 = -21; adding the start again
    // gives back the target.
    EXPECT_EQ(code[jump + 2].target(), -21);
    EXPECT_EQ(jump + code[jump + 2].target(), line);
    code.release();
}

}  // namespace
}  // namespace tl
