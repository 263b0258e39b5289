// instr_desc: the opcode descriptors. The list below is the one definition of the 144 opcodes;
// the opcode enumeration, the descriptor table and the opcode names are all derived from it.
#pragma once

#include "compiler/code_unit.h"

#include <cstdint>

namespace tl {

// X(opcode, name, inputs, fixed, results, count_unit, target_unit, redirect, binary, length)
//   inputs       input operand units, units 2 .. 1 + inputs
//   fixed        further units that are not inputs (targets, names, routine units, counts)
//   results      1 when the last unit is the result operand
//   count_unit   0 for fixed-length instructions, else the unit whose word 0 counts extra units
//   target_unit  the unit holding a branch target, 0 when none
//   redirect     the result is a temporary the compiler may replace by an assignment's target
//   binary       the operator opcodes 0 to 27
//   length       fixed length in units
#define TL_OPCODE_TABLE(X) \
    X(  0, ADD,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  1, SUB,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  2, MUL,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  3, DIV,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  4, MOD,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  5, POW,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  6, MIN,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  7, MAX,               2, 0, 1, 0, 0, 1, 1, 5) \
    X(  8, EQ,                2, 0, 1, 0, 0, 1, 1, 5) \
    X(  9, NE,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 10, GE,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 11, GT,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 12, LE,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 13, LT,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 14, AND,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 15, OR,                2, 0, 1, 0, 0, 1, 1, 5) \
    X( 16, XOR,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 17, NEG,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 18, NOT,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 19, LNOT,              2, 0, 1, 0, 0, 1, 1, 5) \
    X( 20, ABS,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 21, ALOG,              2, 0, 1, 0, 0, 1, 1, 5) \
    X( 22, ALOG10,            2, 0, 1, 0, 0, 1, 1, 5) \
    X( 23, COS,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 24, EXP,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 25, SIN,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 26, SQRT,              2, 0, 1, 0, 0, 1, 1, 5) \
    X( 27, TAN,               2, 0, 1, 0, 0, 1, 1, 5) \
    X( 28, INC,               1, 0, 0, 0, 0, 0, 0, 3) \
    X( 29, DEC,               1, 0, 0, 0, 0, 0, 0, 3) \
    X( 30, PREINC,            1, 0, 1, 0, 0, 1, 0, 4) \
    X( 31, POSTINC,           1, 0, 1, 0, 0, 1, 0, 4) \
    X( 32, PREDEC,            1, 0, 1, 0, 0, 1, 0, 4) \
    X( 33, POSTDEC,           1, 0, 1, 0, 0, 1, 0, 4) \
    X( 34, RESERVED34,        0, 1, 0, 3, 0, 0, 0, 4) \
    X( 35, STORE,             1, 0, 1, 0, 0, 0, 0, 4) \
    X( 36, MOVE,              1, 0, 1, 0, 0, 0, 0, 4) \
    X( 37, SYSVAR_STORE,      1, 1, 1, 0, 0, 0, 0, 5) \
    X( 38, STORE_TYPED,       1, 0, 1, 0, 0, 0, 0, 4) \
    X( 39, BIND_REF,          1, 0, 1, 0, 0, 0, 0, 4) \
    X( 40, JUMP,              0, 1, 0, 0, 2, 0, 0, 3) \
    X( 41, IF_FALSE,          1, 1, 0, 0, 3, 0, 0, 4) \
    X( 42, IF_FALSE_NZ,       1, 1, 0, 0, 3, 0, 0, 4) \
    X( 43, IF_TRUE,           1, 1, 0, 0, 3, 0, 0, 4) \
    X( 44, IF_TRUE_NZ,        1, 1, 0, 0, 3, 0, 0, 4) \
    X( 45, IF_EQ,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 46, IF_NE,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 47, IF_GE,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 48, IF_GT,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 49, IF_LE,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 50, IF_LT,             2, 1, 0, 0, 4, 0, 0, 5) \
    X( 51, SYSFUNC,           0, 1, 1, 3, 0, 1, 0, 5) \
    X( 52, SYSPRO,            0, 1, 0, 3, 0, 0, 0, 4) \
    X( 53, SYSFUNC_FAST,      0, 1, 1, 3, 0, 1, 0, 5) \
    X( 54, SYSPRO_FAST,       0, 1, 0, 3, 0, 0, 0, 4) \
    X( 55, SYSFUNC_BOUND,     0, 1, 1, 3, 0, 1, 0, 5) \
    X( 56, SYSPRO_BOUND,      0, 1, 0, 3, 0, 0, 0, 4) \
    X( 57, USERFUNC,          0, 1, 1, 3, 0, 1, 0, 5) \
    X( 58, USERPRO,           0, 1, 0, 3, 0, 0, 0, 4) \
    X( 59, METHOD_FUNC,       0, 2, 0, 0, 0, 0, 0, 4) \
    X( 60, METHOD_PRO,        0, 2, 0, 0, 0, 0, 0, 4) \
    X( 61, DOT_CALL,          0, 2, 0, 0, 0, 0, 0, 4) \
    X( 62, NEW_OBJECT,        2, 0, 1, 0, 0, 0, 0, 5) \
    X( 63, DESTROY,           2, 0, 1, 0, 0, 0, 0, 5) \
    X( 64, NEW_OBJECT_NAMED,  0, 2, 1, 0, 0, 0, 0, 5) \
    X( 65, CALL_FUNC_BY_NAME, 1, 1, 0, 0, 0, 0, 0, 4) \
    X( 66, CALL_PRO_BY_NAME,  1, 1, 0, 0, 0, 0, 0, 4) \
    X( 67, CALL_METHOD_FUNC,  1, 1, 0, 0, 0, 0, 0, 4) \
    X( 68, CALL_METHOD_PRO,   1, 1, 0, 0, 0, 0, 0, 4) \
    X( 69, NEW_FINISH,        2, 0, 1, 0, 0, 1, 0, 5) \
    X( 70, NEW_DISCARD,       1, 0, 0, 0, 0, 0, 0, 3) \
    X( 71, RETURN_VALUE,      1, 0, 0, 0, 0, 0, 0, 3) \
    X( 72, RETURN,            0, 0, 0, 0, 0, 0, 0, 2) \
    X( 73, RETURN_STOPPED,    0, 0, 0, 0, 0, 0, 0, 2) \
    X( 74, STRUCT_NAMED,      0, 2, 1, 0, 0, 1, 0, 5) \
    X( 75, STRUCT_DEFINE,     0, 2, 1, 4, 0, 1, 0, 6) \
    X( 76, STRUCT_NAMED_INIT, 0, 2, 1, 4, 0, 1, 0, 6) \
    X( 77, STRUCT_ANON,       0, 2, 1, 4, 0, 1, 0, 6) \
    X( 78, CHAIN_GET,         2, 1, 1, 5, 0, 1, 0, 7) \
    X( 79, SUBS_GET,          1, 1, 1, 4, 0, 1, 0, 6) \
    X( 80, ALL_GET,           1, 1, 1, 0, 0, 1, 0, 5) \
    X( 81, INDEX_GET,         2, 0, 1, 0, 0, 1, 0, 5) \
    X( 82, FROM_GET,          2, 0, 1, 0, 0, 1, 0, 5) \
    X( 83, RANGE_GET,         3, 0, 1, 0, 0, 1, 0, 6) \
    X( 84, FROM_STEP_GET,     3, 0, 1, 0, 0, 1, 0, 6) \
    X( 85, RANGE_STEP_GET,    4, 0, 1, 0, 0, 1, 0, 7) \
    X( 86, COLUMN_GET,        2, 0, 1, 0, 0, 1, 0, 5) \
    X( 87, ROW_GET,           2, 0, 1, 0, 0, 1, 0, 5) \
    X( 88, INDEX2_GET,        3, 0, 1, 0, 0, 1, 0, 6) \
    X( 89, INDEXN_GET,        1, 0, 1, 3, 0, 1, 0, 5) \
    X( 90, TAG_GET,           1, 2, 1, 0, 0, 1, 0, 6) \
    X( 91, TAG_NUM_GET,       2, 1, 1, 0, 0, 1, 0, 6) \
    X( 92, CHAIN_SET,         2, 1, 1, 5, 0, 0, 0, 7) \
    X( 93, SUBS_SET,          1, 1, 1, 4, 0, 0, 0, 6) \
    X( 94, ALL_SET,           1, 1, 1, 0, 0, 0, 0, 5) \
    X( 95, INDEX_SET,         2, 0, 1, 0, 0, 0, 0, 5) \
    X( 96, FROM_SET,          2, 0, 1, 0, 0, 0, 0, 5) \
    X( 97, RANGE_SET,         3, 0, 1, 0, 0, 0, 0, 6) \
    X( 98, FROM_STEP_SET,     3, 0, 1, 0, 0, 0, 0, 6) \
    X( 99, RANGE_STEP_SET,    4, 0, 1, 0, 0, 0, 0, 7) \
    X(100, COLUMN_SET,        2, 0, 1, 0, 0, 0, 0, 5) \
    X(101, ROW_SET,           2, 0, 1, 0, 0, 0, 0, 5) \
    X(102, INDEX2_SET,        3, 0, 1, 0, 0, 0, 0, 6) \
    X(103, INDEXN_SET,        1, 0, 1, 3, 0, 0, 0, 5) \
    X(104, TAG_SET,           1, 2, 1, 0, 0, 1, 0, 6) \
    X(105, TAG_NUM_SET,       2, 1, 1, 0, 0, 1, 0, 6) \
    X(106, FOR_INIT,          4, 1, 0, 0, 6, 0, 0, 7) \
    X(107, FOR_INIT_STEP,     6, 1, 0, 0, 8, 0, 0, 9) \
    X(108, FOR_NEXT,          2, 1, 0, 0, 4, 0, 0, 5) \
    X(109, FOR_NEXT_STEP,     3, 1, 0, 0, 5, 0, 0, 6) \
    X(110, FOREACH_INIT,      1, 1, 0, 0, 3, 0, 0, 4) \
    X(111, FOREACH_NEXT,      3, 1, 0, 0, 5, 0, 0, 6) \
    X(112, FOREACH_NEXT_KEY,  4, 1, 0, 0, 6, 0, 0, 7) \
    X(113, FOR_CHECK,         2, 0, 0, 0, 0, 0, 0, 4) \
    X(114, POUNDPOUND,        2, 0, 1, 0, 0, 1, 0, 5) \
    X(115, POUND,             2, 0, 1, 0, 0, 1, 0, 5) \
    X(116, CONCAT,            0, 0, 1, 2, 0, 1, 0, 4) \
    X(117, RANGE_ARRAY,       0, 0, 1, 2, 0, 1, 0, 4) \
    X(118, DEREF,             1, 0, 1, 0, 0, 1, 0, 4) \
    X(119, LAMBDA,            1, 0, 1, 0, 0, 1, 0, 4) \
    X(120, LAMBDAP,           1, 0, 1, 0, 0, 1, 0, 4) \
    X(121, CASE_TEST,         2, 1, 0, 0, 4, 0, 0, 5) \
    X(122, RELEASE,           1, 0, 0, 0, 0, 0, 0, 3) \
    X(123, END,               0, 0, 0, 0, 0, 0, 0, 2) \
    X(124, OPTION,            0, 1, 0, 0, 0, 0, 0, 3) \
    X(125, NO_CASE,           0, 0, 0, 0, 0, 0, 0, 2) \
    X(126, ON_IOERROR,        0, 1, 0, 0, 2, 0, 0, 3) \
    X(127, ON_IOERROR_NULL,   0, 0, 0, 0, 0, 0, 0, 2) \
    X(128, SYSVAR,            0, 1, 1, 0, 0, 0, 0, 4) \
    X(129, RAISE,             0, 1, 1, 0, 0, 1, 0, 4) \
    X(130, ARG_PRESENT,       1, 0, 1, 0, 0, 1, 0, 4) \
    X(131, CATCH,             2, 0, 0, 0, 0, 0, 0, 4) \
    X(132, ISA,               1, 0, 1, 0, 0, 1, 0, 4) \
    X(133, KEYWORD_SET,       1, 0, 1, 0, 0, 1, 0, 4) \
    X(134, N_ELEMENTS,        1, 0, 1, 0, 0, 1, 0, 4) \
    X(135, N_PARAMS,          0, 0, 1, 0, 0, 1, 0, 3) \
    X(136, REFORM,            1, 0, 1, 0, 0, 1, 0, 4) \
    X(137, SIZE,              1, 0, 1, 0, 0, 1, 0, 4) \
    X(138, LINE,              0, 1, 0, 0, 0, 0, 0, 3) \
    X(139, LINE_CHECKED,      0, 1, 0, 0, 0, 0, 0, 3) \
    X(140, MARK,              0, 1, 0, 0, 0, 0, 0, 3) \
    X(141, LABEL,             0, 1, 0, 0, 0, 0, 0, 3) \
    X(142, SKIP,              0, 0, 0, 2, 0, 0, 0, 3) \
    X(143, NOP,               0, 0, 0, 0, 0, 0, 0, 2)

enum e_opcode : uint32_t {
#define TL_OPCODE_ENUM(op, name, in, fix, res, cnt, tgt, redir, bin, len) OP_##name = op,
    TL_OPCODE_TABLE(TL_OPCODE_ENUM)
#undef TL_OPCODE_ENUM
};

inline constexpr int32_t opcode_count = 144;

struct instr_desc {
    const char* name;  // empty for every opcode; opcode_name() gives the mnemonic
    int32_t opcode;
    int32_t inputs;
    int32_t fixed;
    int32_t results;
    int32_t count_unit;
    int32_t target_unit;
    int32_t redirect;
    int32_t binary;
    int32_t length;
};

inline constexpr instr_desc instr_desc_table[opcode_count] = {
#define TL_OPCODE_DESC(op, name, in, fix, res, cnt, tgt, redir, bin, len) \
    {"", op, in, fix, res, cnt, tgt, redir, bin, len},
    TL_OPCODE_TABLE(TL_OPCODE_DESC)
#undef TL_OPCODE_DESC
};

// The rules every descriptor keeps; a wrong row fails the build.
constexpr bool instr_desc_consistent(const instr_desc& d, int32_t index) {
    if (d.opcode != index) return false;
    if (d.inputs < 0 || d.fixed < 0 || (d.results != 0 && d.results != 1)) return false;
    if (d.count_unit != 0 && d.count_unit != 2 + d.inputs + d.fixed) return false;
    if (d.length != 2 + d.inputs + d.fixed + d.results + (d.count_unit != 0 ? 1 : 0)) return false;
    if (d.binary != (index <= int32_t(OP_TAN) ? 1 : 0)) return false;
    // A branch target is the first unit after the inputs.
    if (d.target_unit != 0 && (d.target_unit != 2 + d.inputs || d.fixed < 1)) return false;
    return d.redirect == 0 || d.results == 1;
}

constexpr bool instr_desc_table_consistent() {
    for (int32_t i = 0; i < opcode_count; ++i)
        if (!instr_desc_consistent(instr_desc_table[i], i)) return false;
    return true;
}
static_assert(instr_desc_table_consistent());
static_assert(sizeof(instr_desc_table) / sizeof(instr_desc_table[0]) == size_t(opcode_count));
static_assert(OP_NOP == opcode_count - 1);

// The mnemonic of an opcode ("OP_ADD"); "" outside 0 .. 143.
const char* opcode_name(uint32_t opcode);

inline const instr_desc& instr_desc_of(uint32_t opcode) { return instr_desc_table[opcode]; }

// Units of the instruction whose header is at `header`: the fixed length plus, for
// variable-length opcodes, word 0 of the count unit.
inline int32_t instruction_length(const code_unit* header) {
    const instr_desc& d = instr_desc_table[header->opcode()];
    return d.count_unit != 0 ? d.length + header[d.count_unit].i32(0) : d.length;
}

// The layout shared by the call instructions (built-in and user functions and procedures).
namespace call_layout {
inline constexpr int32_t routine_unit = 2;  // routine index, class cache, routine object
inline constexpr int32_t count_unit = 3;    // word 0 the extra-unit count, word 1 the call form
inline constexpr int32_t counts_unit = 4;   // npos, nkw, _EXTRA counts, _STRICT_EXTRA count
inline constexpr int32_t first_argument = 5;

// Word 0 of the count unit for npos positional and nkw keyword arguments.
constexpr int32_t count_word(int32_t npos, int32_t nkw) { return npos + 2 * nkw + 2; }
constexpr int32_t argument_unit(int32_t i) { return first_argument + i; }
constexpr int32_t keyword_cache_unit(int32_t npos) { return 5 + npos; }
constexpr int32_t keyword_name_unit(int32_t npos, int32_t k) { return 6 + npos + 2 * k; }
constexpr int32_t keyword_value_unit(int32_t npos, int32_t k) { return 7 + npos + 2 * k; }
// Total units of a call; functions carry the result operand last.
constexpr int32_t call_length(bool function, int32_t npos, int32_t nkw) {
    return (function ? 5 : 4) + count_word(npos, nkw);
}
}  // namespace call_layout

static_assert(call_layout::call_length(true, 0, 0) ==
              instr_desc_table[OP_SYSFUNC].length + call_layout::count_word(0, 0));
static_assert(call_layout::call_length(false, 0, 0) ==
              instr_desc_table[OP_SYSPRO].length + call_layout::count_word(0, 0));

}  // namespace tl
