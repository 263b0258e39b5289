// The operator ids shared by the compiler, the executor and the routine table: the executor's
// operator opcodes 0 to 19 carry ids 0 to 19, and the routines ABS to TAN carry 20 to 27.
#pragma once

#include <cstdint>

namespace tl {

// X(id, enumerator, language text)
#define TL_OP_ID_TABLE(X)       \
    X(0, OP_ADD, "+")           \
    X(1, OP_SUB, "-")           \
    X(2, OP_MUL, "*")           \
    X(3, OP_DIV, "/")           \
    X(4, OP_MOD, "MOD")         \
    X(5, OP_POW, "^")           \
    X(6, OP_MIN, "<")           \
    X(7, OP_MAX, ">")           \
    X(8, OP_EQ, "EQ")           \
    X(9, OP_NE, "NE")           \
    X(10, OP_GE, "GE")          \
    X(11, OP_GT, "GT")          \
    X(12, OP_LE, "LE")          \
    X(13, OP_LT, "LT")          \
    X(14, OP_BIT_AND, "AND")    \
    X(15, OP_BIT_OR, "OR")      \
    X(16, OP_BIT_XOR, "XOR")    \
    X(17, OP_NEG, "unary -")    \
    X(18, OP_BIT_NOT, "NOT")    \
    X(19, OP_LOG_NOT, "~")      \
    X(20, OP_ABS, "ABS")        \
    X(21, OP_ALOG, "ALOG")      \
    X(22, OP_ALOG10, "ALOG10")  \
    X(23, OP_COS, "COS")        \
    X(24, OP_EXP, "EXP")        \
    X(25, OP_SIN, "SIN")        \
    X(26, OP_SQRT, "SQRT")      \
    X(27, OP_TAN, "TAN")

enum e_op_id : int32_t {
#define TL_OP_ID_ENUM(id, name, text) name = id,
    TL_OP_ID_TABLE(TL_OP_ID_ENUM)
#undef TL_OP_ID_ENUM
    OP_NONE = -1,  // the entries without an operator id
};
inline constexpr int32_t op_id_count = 28;
inline constexpr int32_t binary_op_id_count = 17;  // ids 0 .. 16

inline constexpr const char* op_id_texts[op_id_count] = {
#define TL_OP_ID_TEXT(id, name, text) text,
    TL_OP_ID_TABLE(TL_OP_ID_TEXT)
#undef TL_OP_ID_TEXT
};

#define TL_OP_ID_ORDER(id, name, text) static_assert(name == id);
TL_OP_ID_TABLE(TL_OP_ID_ORDER)
#undef TL_OP_ID_ORDER

}  // namespace tl
