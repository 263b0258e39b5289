// routine_record: one row of the static built-in routine table.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

using routine_impl = void (*)(c_arg& arg);

inline constexpr uint32_t routine_any_count = 0xffffffffu;
inline constexpr uint32_t routine_no_operator = 0x8f;

// Attribute bits carried into the routine's signature flags.
enum e_routine_attribute : uint32_t {
    // A user routine of the same name would take precedence. Carried, read by nothing: a built-in
    // always wins ("module is hidden by system routine").
    ROUTINE_USER_PRECEDENCE = 0x1,
    ROUTINE_UNCHECKED = 0x4,    // arguments unchecked (ASSOC accepted, reference result not followed)
    ROUTINE_STATIC = 0x20,      // static method
    ROUTINE_ANY_KEYWORD = 0x40, // any keyword accepted
    // Stores into none of its arguments (positional or keyword): it is given literals as they
    // are, where a routine that may store gets copies of its own.
    ROUTINE_READS_ARGUMENTS = 0x200,
};

struct routine_record {
    const char* name;               // "sf_" or "sp_" + lower-case name; null ends the table
    uint32_t kind;                  // 1 procedure, 2 function
    uint32_t min_args;
    uint32_t max_args;              // routine_any_count: any number
    const char* const* keywords;    // null-terminated lower-case texts, or null
    routine_impl implementation;
    uint32_t operator_id;           // routine_no_operator when none
    uint32_t attributes;
};

}  // namespace tl
