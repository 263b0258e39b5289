// Shared by the code generator's source files: fixed operands, special call kinds and the
// pending-subscript chain record.
#pragma once

#include "compiler/compiler.h"
#include "compiler/instr_desc.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tl {

// Fixed constants of segment 1 the generated code names.
inline constexpr uint64_t operand_none = 0;  // the null operand: an absent optional operand
inline constexpr uint64_t const_null = make_operand(SEG_CONSTANTS, 2);
inline constexpr uint64_t const_byte_0 = make_operand(SEG_CONSTANTS, 3);
inline constexpr uint64_t const_long_0 = make_operand(SEG_CONSTANTS, 5);
inline constexpr uint64_t const_byte_1 = make_operand(SEG_CONSTANTS, 6);
inline constexpr uint64_t const_int_1 = make_operand(SEG_CONSTANTS, 9);

inline constexpr uint32_t compiler_label_base = 0x80000000u;

// Call kinds of the special procedures and functions that are no opcodes of their own.
enum e_special_call : int32_t {
    CALL_BREAK = 1000,
    CALL_CONTINUE = 1001,
};

// Argument entry kinds beyond the subscript kinds 0-5 (1 is also a positional argument).
inline constexpr int32_t ARG_KEYWORD = 6;

// Chain step kinds and the descriptor word that opens each.
enum e_step_kind : int32_t {
    STEP_SUBSCRIPT = 0,
    STEP_TAG = 1,
    STEP_TAG_EXPR = 2,
    STEP_MARKER = 3,
    STEP_METHOD_ARGS = 4,
};

// Operands a subscript kind carries: *, i, a:*, a:b, a:*:s, a:b:s.
inline constexpr int32_t subscript_operands[6] = {0, 1, 1, 2, 2, 3};

struct c_compiler::s_chain {
    using s_step = s_chain_step;
    uint64_t base = 0;
    c_vector<s_step> steps{};
    c_vector<int32_t> words{};
    c_vector<uint64_t> operands{};
    // Leading steps already emitted (through a method-argument step); their value is in the
    // chain's own temporary. The steps stay so that a store through the chain is still refused.
    uint32_t emitted = 0;
    // Set for one emit_subscript: emit only through the last method-argument step.
    bool calls_only = false;

    void clear() {
        base = 0;
        emitted = 0;
        calls_only = false;
        steps.clear();
        words.clear();
        operands.clear();
    }
    void release() {
        steps.release();
        words.release();
        operands.release();
    }
};

// Interned names compared by text (the tables of fixed names are matched this way, so they do
// not depend on which name table is installed).
inline bool name_is(const char* name, const char* text) { return name && std::strcmp(name, text) == 0; }

// Whether a function name is compiled inline or as a special call (OBJ_NEW, N_ELEMENTS, ...).
bool is_inline_function(const char* name);
bool is_container_class(const char* name);

// NAME with :: written __, lower-cased, followed by the suffix and ".pro".
std::string routine_file_name(const char* name, const char* suffix);

}  // namespace tl
