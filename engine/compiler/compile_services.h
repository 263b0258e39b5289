// What the code generator needs from the session and the executor: the function and procedure
// tables, the search path, structure and class names, common blocks, the error unit and the
// executor's call maxima. Each service is a function pointer the owner installs when it starts;
// until then a small in-memory stand-in answers, so the compiler runs on its own (tests use it).
#pragma once

#include "core/vector.h"

#include <cstddef>
#include <cstdint>

namespace tl {

class c_module;

// What a routine-table slot holds.
struct s_routine_slot {
    int32_t index = 0;        // table index (slot 0 is unused)
    int32_t builtin = 0;      // 1: a built-in routine holds the slot
    int32_t min_args = 0;     // built-ins: positional limits (max -1: any number)
    int32_t max_args = -1;
    const char* name = nullptr;
    c_module* module = nullptr;  // user routines: the module (empty until compiled)
};

// A common block as the compiler sees it; the session owns it and its cells.
struct s_common_block {
    const char* name = nullptr;
    uint32_t segment = 0;          // 15 + index in the session's common table
    const char* definer = nullptr; // name of the unit that defined the names
    c_vector<const char*> names;   // one per variable
    int32_t named = 0;             // bound once without a list: names are fixed
};

struct s_compiler_hooks {
    // Looks a name up in the function (kind 2) or procedure (kind 1) table.
    bool (*find_routine)(const char* name, int32_t kind, s_routine_slot& slot);
    // Finds or adds a slot; a new slot holds an empty user routine. With checked set, a built-in
    // holding the slot prints "module is hidden by system routine: " + name (module stays null).
    void (*routine_slot)(const char* name, int32_t kind, bool checked, s_routine_slot& slot);
    // Whether a file of that name is found along the search path.
    bool (*file_on_path)(const char* file_name);
    // Whether a structure definition of that name is known.
    bool (*structure_known)(const char* name);
    // Enters a name in the session's set of known class names.
    void (*note_class_name)(const char* name);
    // Common blocks: null when absent; a created block has one undefined cell per name, its cells
    // registered as its segment.
    s_common_block* (*find_common)(const char* name);
    s_common_block* (*create_common)(const char* name, const char* const* names, uint32_t count,
                                     const char* definer);
    // A line on the error unit (-2).
    void (*write_error_line)(const char* text, size_t length);
    // The executor's warning line.
    void (*warn)(const char* text);
    // Raises the executor's call maxima (run levels are sized for every call compiled so far).
    void (*note_call_counts)(uint32_t positional, uint32_t keywords);
    // Raises the executor's keyword-parameter maximum and resizes its seen-keyword vector.
    void (*note_keyword_parameters)(uint32_t count);
    // Whether a method name is one of the executor's operator-overload method names.
    bool (*is_overload_method)(const char* method);
};

extern s_compiler_hooks compiler_hooks;
void restore_compiler_hooks();

// Where the default hooks send the call maxima: the executor fills these in when it is made, and
// they outlast restore_compiler_hooks; null (no executor): nothing is noted.
struct s_call_maxima_notes {
    void (*call_counts)(uint32_t positional, uint32_t keywords) = nullptr;
    void (*keyword_parameters)(uint32_t count) = nullptr;
};
extern s_call_maxima_notes call_maxima_notes;

// The stand-in tables behind the default hooks.
namespace compile_standin {
void reset();
// A built-in routine in the function (2) or procedure (1) table; returns its index.
int32_t add_builtin(const char* name, int32_t kind, int32_t min_args, int32_t max_args);
// A user routine slot (found or added); returns its index.
int32_t add_user(const char* name, int32_t kind);
c_module* user_module(const char* name, int32_t kind);
// The module of a user slot (made when first asked for), null for a built-in or a bad index.
c_module* module_at(int32_t index, int32_t kind);
// The routine object a built-in slot links to (tests give one; null by default).
void set_system_routine(int32_t index, int32_t kind, void* routine);
void* system_routine_at(int32_t index, int32_t kind);
void add_file(const char* file_name);
void add_structure(const char* name);
bool class_known(const char* name);
s_common_block* common_at(uint32_t index);
// The error-unit lines and warnings written so far, each ended by a line feed.
const char* error_text();
const char* warnings();
}  // namespace compile_standin

}  // namespace tl
