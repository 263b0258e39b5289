// The routine registry: the function and procedure tables (interned upper-case name to slot
// index; a slot holds a built-in c_syscall or a c_module), the lambda slots, the search for
// routine files along a path list with its per-directory cache, and the resolution of routines
// that are called before they were compiled. The operations are members of c_session
// (session.h); this header holds the table type and the free functions.
#pragma once

#include "core/name_map.h"
#include "core/symbol_table.h"
#include "core/vector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class c_prog;
class c_session;
class c_call;
class c_syscall;
class c_module;
class c_input_lines;
struct s_file_state;

// Slots keep their index for the life of the session (until a reset empties the table).
class c_slot_table {
public:
    c_name_map names;            // interned name -> slot index
    c_vector<c_prog*> slots;     // index = slot index
    c_prog* default_unit = nullptr;
    // Units an alias took out of their slots; compiled code may still hold them.
    c_vector<c_prog*> retired;
    // Slots whose built-in alias gave way to an entry for a method being compiled: code linked
    // to the alias still calls the built-in until the compiled method re-points it.
    std::vector<int32_t> aliases_given_way;

    // Room for `capacity` names before the map first grows.
    void init(uint32_t capacity);
    // Deletes every unit and forgets every name; indices are handed out from 0 again.
    void clear();
    void destroy();

    // The name's index; a new name appends a slot holding the default unit and sets added.
    int32_t find_or_add(const char* interned_name, bool& added);
    // -1 when the name is absent.
    int32_t find(const char* interned_name) const;
    int32_t size() const { return int32_t(slots.size); }
    c_prog* at(int32_t index) const { return slots.data[index]; }
    // Puts unit in the slot; the unit it held is kept with the retired ones until the table is
    // emptied.
    void replace(int32_t index, c_prog* unit);
    // Whether the slot's built-in alias gave way since it was last asked; forgets it.
    bool take_alias_given_way(int32_t index);
};

// The session's function (kind 2) or procedure (kind 1) table.
c_slot_table& routine_table(c_session& session, int32_t kind);
// Whether a slot's unit is a class's entry for a method it inherits (a compiled one followed, or
// an alias of a built-in one), with no code of its own: the class does not define the method.
bool is_inherited_stand_in(const c_prog* unit);
// Points the calls that code already linked to the slot at what the slot holds now.
void repoint_call_sites(c_session& session, int32_t kind, int32_t slot);
// The slot of an interned name in that table, 0 when absent (-1: a function name that names a
// structure).
int32_t find_routine(c_session& session, const char* interned_name, int32_t kind);
// The built-in routine of a function (kind 2) or procedure table slot, null for a user routine.
c_syscall* system_routine(c_session& session, int32_t index, int32_t kind);
// The module of a user routine's slot, null for a built-in.
c_module* user_routine(c_session& session, int32_t index, int32_t kind);
// Resolves a routine as c_session::resolve_routine does: compiled from the search path when
// needed; 0 when not found and no_error.
int32_t resolve_routine(c_session& session, const char* name, int32_t kind, uint32_t flags, bool no_error);

// Deletes a slot's unit by its real class (built-in or module).
void delete_routine_unit(c_prog* unit);
// The signature of a slot's unit.
c_call* routine_signature(c_prog* unit);

// Flags of find_in_path.
enum e_find_path_flag : uint32_t {
    FIND_NAME_FIRST = 1,  // try the name itself before the directories
    FIND_KEEP_NAME = 2,   // answer the candidate, not the name the file system reports
    FIND_USE_CACHE = 4,   // the per-directory cache answers for absolute directories
    FIND_IN_CWD = 8,      // the name-itself candidate is cwd + "/" + name, not opened
};

// Glob flags the routine search always adds: "~" expansion and the walk's own bit.
inline constexpr int32_t find_glob_flags = 0x8800;

// A routine name that may become a file name: letters, digits, "_", "$", at most one "::",
// starting with a letter, "_" or "$" and not ending in ":".
bool is_routine_file_name(const char* name);

// How resolution compiles a routine file: pushes path on the compiler's input stack as a routine
// file, compiles it whole (whole_file) or until the routine `upper_name` of `kind` is complete,
// then pops routine-file inputs off the top. Installed with the compiler.
using routine_file_compiler = void (*)(c_session& session, const char* path, int32_t kind,
                                       const char* upper_name, bool whole_file);

// Over the session's compiler and compile driver: the file is pushed as a routine file; the
// whole file is compiled, or just until the requested routine is complete. E_INTERN without a
// compiler.
void compile_routine_file_default(c_session& session, const char* path, int32_t kind, const char* upper_name,
                                  bool whole_file);

// After a file was compiled to its end without an error from the state it had before it was read:
// notes it, with the routines whose units came from it, so that the routine search does not
// compile it again for a routine it does not define while it stays unchanged.
void note_file_compiled(c_session& session, const char* full_path, const s_file_state& state, uint32_t source_id);
// The count of compilations into the unit now standing for the user routine of that kind and
// name when it holds code from the file of that number; 0 otherwise.
uint32_t unit_compile_stamp(c_session& session, int32_t kind, const char* upper_name, uint32_t source_id);
// Whether the scanner was handed a file only up to a lone END line with nothing but blank and
// comment lines after it: a compilation stopped there left nothing of the file uncompiled.
bool nothing_follows_routine_end(const c_input_lines& file);

// Points the executor's and the compiler's routine services at the session's tables.
void install_registry_hooks(c_session& session);
// Puts the executor's and the compiler's stand-ins back.
void remove_registry_hooks();

}  // namespace tl
