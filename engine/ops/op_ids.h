// The operator ids shared by the compiler, the executor and the routine table: the executor's
// operator opcodes 0 to 19 carry ids 0 to 19, and the routines ABS to TAN carry 20 to 27.
#pragma once

#include <cstdint>

namespace tl {

// X(id, enumerator, language text)
#define TL_OP_ID_TABLE(X)       \
    X(0, OPID_ADD, "+")         \
    X(1, OPID_SUB, "-")           \
    X(2, OPID_MUL, "*")           \
    X(3, OPID_DIV, "/")           \
    X(4, OPID_MOD, "MOD")         \
    X(5, OPID_POW, "^")           \
    X(6, OPID_MIN, "<")           \
    X(7, OPID_MAX, ">")           \
    X(8, OPID_EQ, "EQ")           \
    X(9, OPID_NE, "NE")           \
    X(10, OPID_GE, "GE")          \
    X(11, OPID_GT, "GT")          \
    X(12, OPID_LE, "LE")          \
    X(13, OPID_LT, "LT")          \
    X(14, OPID_BIT_AND, "AND")    \
    X(15, OPID_BIT_OR, "OR")      \
    X(16, OPID_BIT_XOR, "XOR")    \
    X(17, OPID_NEG, "unary -")    \
    X(18, OPID_BIT_NOT, "NOT")    \
    X(19, OPID_LOG_NOT, "~")      \
    X(20, OPID_ABS, "ABS")        \
    X(21, OPID_ALOG, "ALOG")      \
    X(22, OPID_ALOG10, "ALOG10")  \
    X(23, OPID_COS, "COS")        \
    X(24, OPID_EXP, "EXP")        \
    X(25, OPID_SIN, "SIN")        \
    X(26, OPID_SQRT, "SQRT")      \
    X(27, OPID_TAN, "TAN")

enum e_op_id : int32_t {
#define TL_OP_ID_ENUM(id, name, text) name = id,
    TL_OP_ID_TABLE(TL_OP_ID_ENUM)
#undef TL_OP_ID_ENUM
    OPID_NONE = -1,  // the entries without an operator id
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
