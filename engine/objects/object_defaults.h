// VUV_OBJECT's default methods: INIT, CLEANUP and one per overload name. Each applies the plain
// operation to its operands with overloading suppressed, so a subclass's overload can hand the
// operands it does not handle back to them without recursing into itself.
#pragma once

namespace tl {

class c_arg;

// X(method in lower case, upper-case routine name, operator id)
#define TL_OBJECT_BINARY_DEFAULTS(X)                                   \
    X(plus, "SF_VUV_OBJECT::_OVERLOADPLUS", OPID_ADD)                  \
    X(minus, "SF_VUV_OBJECT::_OVERLOADMINUS", OPID_SUB)                \
    X(asterisk, "SF_VUV_OBJECT::_OVERLOADASTERISK", OPID_MUL)          \
    X(slash, "SF_VUV_OBJECT::_OVERLOADSLASH", OPID_DIV)                \
    X(mod, "SF_VUV_OBJECT::_OVERLOADMOD", OPID_MOD)                    \
    X(caret, "SF_VUV_OBJECT::_OVERLOADCARET", OPID_POW)                \
    X(lessthan, "SF_VUV_OBJECT::_OVERLOADLESSTHAN", OPID_MIN)          \
    X(greaterthan, "SF_VUV_OBJECT::_OVERLOADGREATERTHAN", OPID_MAX)    \
    X(and, "SF_VUV_OBJECT::_OVERLOADAND", OPID_BIT_AND)                \
    X(or, "SF_VUV_OBJECT::_OVERLOADOR", OPID_BIT_OR)                   \
    X(xor, "SF_VUV_OBJECT::_OVERLOADXOR", OPID_BIT_XOR)                \
    X(eq, "SF_VUV_OBJECT::_OVERLOADEQ", OPID_EQ)                       \
    X(ne, "SF_VUV_OBJECT::_OVERLOADNE", OPID_NE)                       \
    X(ge, "SF_VUV_OBJECT::_OVERLOADGE", OPID_GE)                       \
    X(gt, "SF_VUV_OBJECT::_OVERLOADGT", OPID_GT)                       \
    X(le, "SF_VUV_OBJECT::_OVERLOADLE", OPID_LE)                       \
    X(lt, "SF_VUV_OBJECT::_OVERLOADLT", OPID_LT)

#define TL_OBJECT_UNARY_DEFAULTS(X)                                    \
    X(minusunary, "SF_VUV_OBJECT::_OVERLOADMINUSUNARY", OPID_NEG)      \
    X(not, "SF_VUV_OBJECT::_OVERLOADNOT", OPID_BIT_NOT)                \
    X(tilde, "SF_VUV_OBJECT::_OVERLOADTILDE", OPID_LOG_NOT)

#define TL_OBJECT_DECLARE_DEFAULT(method, name, op) void sf_vuv_object_overload##method(c_arg& arg);
TL_OBJECT_BINARY_DEFAULTS(TL_OBJECT_DECLARE_DEFAULT)
TL_OBJECT_UNARY_DEFAULTS(TL_OBJECT_DECLARE_DEFAULT)
#undef TL_OBJECT_DECLARE_DEFAULT

void sf_vuv_object_overloadpound(c_arg& arg);
void sf_vuv_object_overloadpoundpound(c_arg& arg);
void sf_vuv_object_overloadistrue(c_arg& arg);
void sf_vuv_object_overloadsize(c_arg& arg);
void sf_vuv_object_overloadprint(c_arg& arg);
void sf_vuv_object_overloadpostincrementcopy(c_arg& arg);
void sf_vuv_object_overloadhelp(c_arg& arg);
void sf_vuv_object_overloadimpliedprint(c_arg& arg);
void sf_vuv_object_init(c_arg& arg);
void sp_vuv_object_cleanup(c_arg& arg);

}  // namespace tl
