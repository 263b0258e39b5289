// Operator overloading for objects: one hook per overloadable operator. A hook finds the operand
// object's overload method through the executor's cached lookup and runs it; it returns 0 when
// the method produced the result and 1 when the caller applies the plain operator (no method, or
// only the root object class's default). LIST's and HASH's own methods are not called: their
// native answers stand in for them.
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_machine;

// X(hook name, overload slot, operator id or -1 for the executor's own instructions)
#define TL_OVERLOAD_BINARY_HOOKS(X)        \
    X(overload_hook_plus, 25, 0)           \
    X(overload_hook_minus, 18, 1)          \
    X(overload_hook_asterisk, 1, 2)        \
    X(overload_hook_slash, 32, 3)          \
    X(overload_hook_mod, 21, 4)            \
    X(overload_hook_caret, 4, 5)           \
    X(overload_hook_lessthan, 15, 6)       \
    X(overload_hook_greaterthan, 9, 7)     \
    X(overload_hook_eq, 7, 8)              \
    X(overload_hook_ne, 22, 9)             \
    X(overload_hook_ge, 8, 10)             \
    X(overload_hook_gt, 10, 11)            \
    X(overload_hook_le, 14, 12)            \
    X(overload_hook_lt, 16, 13)            \
    X(overload_hook_and, 0, 14)            \
    X(overload_hook_or, 24, 15)            \
    X(overload_hook_xor, 34, 16)           \
    X(overload_hook_poundpound, 29, -1)    \
    X(overload_hook_pound, 28, -1)

#define TL_OVERLOAD_UNARY_HOOKS(X)         \
    X(overload_hook_minusunary, 20, 17)    \
    X(overload_hook_not, 23, 18)           \
    X(overload_hook_tilde, 33, 19)         \
    X(overload_hook_istrue, 13, -1)

#define TL_OVERLOAD_DECLARE_BINARY(name, slot, op) \
    int name(c_machine& machine, c_data& left, c_data& right, c_data& result);
#define TL_OVERLOAD_DECLARE_UNARY(name, slot, op) int name(c_machine& machine, c_data& operand, c_data& result);
TL_OVERLOAD_BINARY_HOOKS(TL_OVERLOAD_DECLARE_BINARY)
TL_OVERLOAD_UNARY_HOOKS(TL_OVERLOAD_DECLARE_UNARY)
#undef TL_OVERLOAD_DECLARE_BINARY
#undef TL_OVERLOAD_DECLARE_UNARY

// PRINT's answer: VUV_OBJECT's default answers with the object itself (0, result a copy of it).
int overload_hook_print(c_machine& machine, c_data& operand, c_data& result);
// The implied-print answer; name is the object's variable name (undefined inside a larger value).
int overload_hook_impliedprint(c_machine& machine, c_data& operand, c_data& name, c_data& result, int32_t flags);
// HELP's description of an object under a name; 1 when the class leaves HELP to the plain text.
int overload_hook_help(c_machine& machine, c_data& operand, c_data& name, c_data& result);

// The common steps, by overload slot.
int overload_binary(c_machine& machine, int32_t slot, c_data& left, c_data& right, c_data& result);
int overload_unary(c_machine& machine, int32_t slot, c_data& operand, c_data& result);

// The overload slot of an operator id, -1 when no hook here answers for it.
int32_t overload_slot_of_operator(int32_t op_id);

// The native answers of LIST and the HASH family (+, EQ, NE, ~, truth, PRINT, implied PRINT,
// HELP), by overload slot. The hooks ask them only when the method found is LIST's or HASH's own
// built-in one; each returns 0 when it produced the result and 1 when the operands are not of its
// kind. They belong to the container classes (objects/container_operators), which
// install_overload_hooks installs; restore_container_overloads puts back answers of 1.
struct s_container_overloads {
    int (*binary)(c_machine& machine, int32_t slot, c_data& left, c_data& right, c_data& result);
    int (*unary)(c_machine& machine, int32_t slot, c_data& operand, c_data& result);
    int (*implied_print)(c_machine& machine, c_data& operand, c_data& name, c_data& result, int32_t flags);
    int (*help)(c_machine& machine, c_data& operand, c_data& name, c_data& result);
};
extern s_container_overloads container_overloads;
void restore_container_overloads();

// Points the operator drivers', the truth test's and the print writers' overload services at
// these hooks.
void install_overload_hooks();

}  // namespace tl
