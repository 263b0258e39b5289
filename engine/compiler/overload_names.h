// The names of the operator-overload methods, in id order: the compiler marks a method of one of
// these names as an overload, the executor looks the methods up by id.
#pragma once

#include <cstdint>

namespace tl {

inline constexpr uint32_t overload_name_count = 35;

// One operator-overload name: the method, and whether it is a procedure (1) or a function (2).
struct s_overload_name {
    const char* method;
    int32_t kind;
};
extern const s_overload_name overload_name_table[overload_name_count];
enum e_overload_id : int32_t {
    OVERLOAD_BRACKETS_LEFT = 2,
    OVERLOAD_BRACKETS_RIGHT = 3,
    OVERLOAD_FOREACH = 5,
    OVERLOAD_FUNCTION = 6,
    OVERLOAD_EQ = 7,
    OVERLOAD_HELP = 11,
    OVERLOAD_IMPLIED_PRINT = 12,
    OVERLOAD_ISTRUE = 13,
    OVERLOAD_METHOD = 17,
    OVERLOAD_MINUSMINUS = 19,
    OVERLOAD_NE = 22,
    OVERLOAD_PLUS = 25,
    OVERLOAD_PLUSPLUS = 26,
    OVERLOAD_POSTINCREMENT_COPY = 27,
    OVERLOAD_PRINT = 30,
    OVERLOAD_SIZE = 31,
    OVERLOAD_TILDE = 33,
};

}  // namespace tl
