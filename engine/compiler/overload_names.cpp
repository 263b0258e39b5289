#include "compiler/overload_names.h"

namespace tl {

// In id order; the order is part of the interface (FOREACH and FUNCTION stand before EQ).
const s_overload_name overload_name_table[overload_name_count] = {
    {"_OVERLOADAND", 2},
    {"_OVERLOADASTERISK", 2},
    {"_OVERLOADBRACKETSLEFTSIDE", 1},
    {"_OVERLOADBRACKETSRIGHTSIDE", 2},
    {"_OVERLOADCARET", 2},
    {"_OVERLOADFOREACH", 2},
    {"_OVERLOADFUNCTION", 2},
    {"_OVERLOADEQ", 2},
    {"_OVERLOADGE", 2},
    {"_OVERLOADGREATERTHAN", 2},
    {"_OVERLOADGT", 2},
    {"_OVERLOADHELP", 2},
    {"_OVERLOADIMPLIEDPRINT", 2},
    {"_OVERLOADISTRUE", 2},
    {"_OVERLOADLE", 2},
    {"_OVERLOADLESSTHAN", 2},
    {"_OVERLOADLT", 2},
    {"_OVERLOADMETHOD", 2},
    {"_OVERLOADMINUS", 2},
    {"_OVERLOADMINUSMINUS", 1},
    {"_OVERLOADMINUSUNARY", 2},
    {"_OVERLOADMOD", 2},
    {"_OVERLOADNE", 2},
    {"_OVERLOADNOT", 2},
    {"_OVERLOADOR", 2},
    {"_OVERLOADPLUS", 2},
    {"_OVERLOADPLUSPLUS", 1},
    {"_OVERLOADPOSTINCREMENTCOPY", 2},
    {"_OVERLOADPOUND", 2},
    {"_OVERLOADPOUNDPOUND", 2},
    {"_OVERLOADPRINT", 2},
    {"_OVERLOADSIZE", 2},
    {"_OVERLOADSLASH", 2},
    {"_OVERLOADTILDE", 2},
    {"_OVERLOADXOR", 2},
};

}  // namespace tl
