/*
 * Keeps a session's function and procedure tables: one slot per upper-cased name, holding either a
 * built-in (compiled equal to 0) or a module with compiled code. Registration and aliasing fill
 * the slots; resolve_routine turns a missing name into a lower-case .pro file name, searches the
 * path with a directory cache, has the file compiled and looks the name up again. Slot 0 is the
 * $NULL$ module, so 0 also serves as the "not resolved" answer. The machine, link pass and
 * compiler reach the tables through hooks that install_registry_hooks sets and
 * remove_registry_hooks puts back.
 */
#include "session/routine_registry.h"

#include "compiler/compile_services.h"
#include "compiler/compiler.h"
#include "compiler/input_source.h"
#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "core/error.h"
#include "core/routine_record.h"
#include "core/symbol_table.h"
#include "exec/compile_driver.h"
#include "exec/link_pass.h"
#include "exec/machine.h"
#include "host/file_pattern.h"
#include "host/host_files.h"
#include "io/unit_text_out.h"
#include "session/compiled_files.h"
#include "session/search_path.h"
#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace tl {

// ---- the slot table --------------------------------------------------------------------------------

void c_slot_table::init(uint32_t capacity) {
    names.init(capacity);
    slots.size = 0;
}

// Deletes the units but leaves the storage of the lists in place; destroy() is what releases it.
// Retired units are freed here too, so no linked code or call frame may still point at them when
// this runs.
void c_slot_table::clear() {
    for (c_prog* unit : slots) delete_routine_unit(unit);
    slots.clear();
    for (c_prog* unit : retired) delete_routine_unit(unit);
    retired.clear();
    aliases_given_way.clear();
    // The name index is cleared only when it has chunks, so an index that holds none is left
    // alone.
    if (names.entries.chunk_count) names.clear();
}

// clear() has to come first: it walks slots and retired to delete the units, and the pointers are
// gone once the lists are released.
void c_slot_table::destroy() {
    clear();
    slots.release();
    retired.release();
    names.destroy();
}

// names and slots run in parallel, so a name's number is also its slot. With 5 slots, a known name
// gives 0 to 4 and added is false; a new name gives 5, which equals slots.size, so default_unit is
// pushed and added is true. The caller then has to put a real unit into the slot.
int32_t c_slot_table::find_or_add(const char* interned_name, bool& added) {
    const uint32_t index = names.add_next(interned_name);
    added = index == slots.size;
    if (added) slots.push_back(default_unit);
    return int32_t(index);
}

// The old unit is parked and not deleted, because code linked earlier or a frame on the call stack
// may still hold a pointer to it. It lives until clear().
void c_slot_table::replace(int32_t index, c_prog* unit) {
    retired.push_back(slots.data[index]);
    slots.data[index] = unit;
}

// Answers true once per recorded slot: the entry is erased as it is reported, so a second call for
// the same index returns false.
bool c_slot_table::take_alias_given_way(int32_t index) {
    const auto it = std::find(aliases_given_way.begin(), aliases_given_way.end(), index);
    if (it == aliases_given_way.end()) return false;
    aliases_given_way.erase(it);
    return true;
}

// Gives -1 for an unknown name, while 0 is a real slot ($NULL$). Callers that want a callable
// routine therefore test for > 0, not >= 0.
int32_t c_slot_table::find(const char* interned_name) const {
    uint32_t index = 0;
    return names.find(interned_name, index) ? int32_t(index) : -1;
}

// compiled is the type tag: 0 means c_syscall, anything else c_module. The delete goes through
// that concrete type, so a unit whose tag does not match its class would be destroyed as the wrong
// one.
void delete_routine_unit(c_prog* unit) {
    if (!unit) return;
    if (unit->compiled == 0) delete static_cast<c_syscall*>(unit);
    else delete static_cast<c_module*>(unit);
}

namespace {

// Whether followed is the same method of another class: LIST::WHERE, an alias of
// LIST::FINDVALUE that the routine table defines, is a method of its own.
bool same_method_elsewhere(const char* name, const char* followed) {
    // Compares from the "::" on, then the whole names. B::INIT following A::INIT gives "::INIT"
    // twice with different full names, so true; LIST::WHERE following LIST::FINDVALUE differs
    // after the "::", so false. A name without "::" or a null followed is false.
    const char* own = std::strstr(name, "::");
    const char* other = followed ? std::strstr(followed, "::") : nullptr;
    return own && other && std::strcmp(own, other) == 0 && std::strcmp(name, followed) != 0;
}

}  // namespace

// True for a method slot that merely passes calls on to another routine, which lets
// module_slot_checked replace it with a method compiled for the class. A plain routine name,
// without "::", never qualifies.
bool is_inherited_stand_in(const c_prog* unit) {
    if (!unit || !unit->name || !std::strstr(unit->name, "::")) return false;
    if (unit->compiled == 0) {
        const c_syscall* aliased = static_cast<const c_syscall*>(unit)->aliased;
        return aliased && same_method_elsewhere(unit->name, aliased->name);
    }
    // A module counts only while it has no code of its own and forwards, either to another module
    // (replacement) or to a built-in (builtin_alias).
    const auto* entry = static_cast<const c_module*>(unit);
    return entry->code.empty() && (entry->replacement || entry->builtin_alias);
}

// The conversion to c_call starts from the concrete class that compiled selects, as c_prog by
// itself does not say which of the two it is. Null stays null.
c_call* routine_signature(c_prog* unit) {
    if (!unit) return nullptr;
    if (unit->compiled == 0) return static_cast<c_syscall*>(unit);
    return static_cast<c_module*>(unit);
}

namespace {

// Raises E_INTERN when the global name table does not exist yet, so it has to be set up before any
// routine is registered or looked up.
c_symbol_table& names() {
    if (!global_symbols) raise_error_text(E_INTERN, "no name table");
    return *global_symbols;
}

// Table keys go through here, so "Foo" and "FOO" meet at one slot. The returned text belongs to
// the name table, which is why units can keep the pointer as their name.
const char* intern_upper(const char* name) { return names().intern_cstr(name, true); }

const char* kind_word(int32_t kind) { return kind == routine_kind_function ? "function " : "procedure "; }

// Needs at least one character before the extension: "a.PRO" passes, ".pro" alone does not. Or-ing
// with 0x20 folds an upper-case ASCII letter to lower case.
bool ends_with_pro(const std::string& s) {
    if (s.size() <= 4) return false;
    const char* tail = s.c_str() + s.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'r' && (tail[3] | 0x20) == 'o';
}

// Folds A to Z only; other bytes must match exactly. The loop stops at the shorter text, so the
// last comparison is true only when both ended together: "foo" and "foobar" compare '\0' with 'b'.
bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// The value of a LONG system variable, `fallback` before it is defined.
int32_t sysvar_long(c_session& s, const char* name, int32_t fallback) {
    c_data* cell = s.sysvars.find(name);
    if (!cell || !cell->is_scalar()) return fallback;
    return cell->value.i4;
}

// An undefined variable, an array, a value of another type and a missing string object all read as
// the empty text, so callers need no test of their own.
std::string sysvar_text(c_session& s, const char* name) {
    c_data* cell = s.sysvars.find(name);
    if (!cell || !cell->is_scalar() || cell->type() != STRING) return {};
    const c_string<32>* text = cell->string_object();
    return text ? std::string(text->text(), text->length()) : std::string();
}

// Output on a unit that may not be open yet (nothing is written then).
file_unit* open_unit(c_session& s, int32_t lun) {
    if (!s.units.created()) return nullptr;
    file_unit* u = s.units.entry(lun);
    return u && u->open ? u : nullptr;
}

void write_line(c_session& s, int32_t lun, const std::string& text) {
    if (file_unit* u = open_unit(s, lun)) unit_write_line(*u, text.data(), text.size());
}

// A message's first text (or its whole line): it starts a line of its own.
void write_message_text(c_session& s, int32_t lun, const std::string& text) {
    if (file_unit* u = open_unit(s, lun)) {
        unit_start_message(*u);
        unit_write_text(*u, text.data(), text.size(), false);
    }
}

void write_message_line(c_session& s, int32_t lun, const std::string& text) {
    if (file_unit* u = open_unit(s, lun)) unit_write_message_line(*u, text.data(), text.size());
}

// Frees the glob result on every way out of the enclosing scope, including an exception thrown
// while the matches are being read.
struct s_glob_holder {
    s_glob g{};
    ~s_glob_holder() { glob_free(g); }
};

}  // namespace

// Accepts a routine name or a CLASS::METHOD pair and nothing else. Slashes, dots and wildcards
// fail, which lets resolve_routine build a file name from the text without it becoming a path or a
// pattern. "A::B" passes; "A:B", "A::", "A::1" and "A::B::C" do not.
bool is_routine_file_name(const char* name) {
    auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
    auto other = [&](char c) { return first(c) || (c >= '0' && c <= '9'); };
    if (!name || !first(name[0])) return false;
    int colons = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (p[0] == ':') {
            // One "::" between two name parts.
            if (p[1] != ':' || ++colons > 1 || !first(p[2])) return false;
            // Steps onto the second colon; the loop's own ++p then moves to the first character of
            // the method name, which the test above has already accepted.
            p += 1;
            continue;
        }
        if (!other(*p)) return false;
    }
    return true;
}

// ---- registration ----------------------------------------------------------------------------------

namespace {

int32_t register_routine(c_session& s, c_slot_table& table, const routine_record& record) {
    // The first three characters of the record's name are skipped; what follows them is the
    // routine's name.
    const char* name = intern_upper(record.name + 3);
    // A routine that takes any count adds 0 to the session's maximum, so the marker value does not
    // become a huge argument limit.
    const uint32_t m = record.max_args == routine_any_count ? 0 : record.max_args;
    // The keyword list ends with a null pointer, so k ends up as its length; no list at all counts
    // as 0.
    uint32_t k = 0;
    if (record.keywords)
        while (record.keywords[k]) ++k;
    // The maxima are raised before the table is consulted, so a record whose name is already taken
    // still widens them.
    s.max_arguments = std::max(s.max_arguments, m);
    s.max_keywords = std::max(s.max_keywords, k);
    bool added = false;
    const int32_t index = table.find_or_add(name, added);
    if (added) {
        // The first record of a name wins.
        auto unit = std::make_unique<c_syscall>();
        syscall_init(*unit, name, record);
        table.slots.data[index] = unit.release();
    }
    return index;
}

// Copies a built-in under a second name. E_UNDEF is raised when the existing name is unknown, when
// it is a compiled routine, or when the alias name already has a slot; re-pointing a taken name is
// the work of point_alias.
int32_t make_alias(c_slot_table& table, const char* alias, const char* existing) {
    const char* alias_name = intern_upper(alias);
    const int32_t target = table.find(intern_upper(existing));
    if (target < 0) raise_error(E_UNDEF);
    c_prog* unit = table.at(target);
    if (!unit || unit->compiled != 0) raise_error(E_UNDEF);  // only built-in routines are aliased here
    if (table.find(alias_name) >= 0) raise_error(E_UNDEF);
    // The copy is made before the name is added, so an exception here leaves no new slot behind
    // without its unit.
    auto copy = std::make_unique<c_syscall>(alias_name, *static_cast<c_syscall*>(unit));
    bool added = false;
    const int32_t index = table.find_or_add(alias_name, added);
    table.slots.data[index] = copy.release();
    return index;
}

// Returns the slot of a name whatever it holds, a built-in included. A new name gets an empty
// module as a placeholder that calls can refer to until the routine is compiled.
int32_t module_slot(c_slot_table& table, const char* name, int32_t kind) {
    const char* interned = intern_upper(name);
    bool added = false;
    const int32_t index = table.find_or_add(interned, added);
    if (added) table.slots.data[index] = new c_module(interned, uint32_t(kind));
    return index;
}

// A running routine that a compilation replaced under the code that asked for it; the code
// is gone with it, so the compilation's caller ends the run once the compiler is done.
const char* replaced_while_running = nullptr;

// E_OVER when RESOLVE_ROUTINE would compile a routine again whose code runs now: from code run
// by a built-in (a callback, EXECUTE), or code above the routine's running activation. Asked
// for by name, the routine is refused before anything is compiled, on every road; a file
// compiled for another routine is checked as it is compiled (module_slot_checked).
void refuse_replacing_running(c_session& s, c_prog* unit, const char* upper) {
    if (!s.executor || !unit || unit->compiled == 0) return;
    c_module* m = static_cast<c_module*>(unit);
    // A routine with no activation can be replaced freely. One that is active but passes the next
    // test goes on to the compiler, where module_slot_checked first returns the machine to the
    // main level.
    if (m->activations <= 0) return;
    const c_machine& x = *s.executor;
    if (x.run_level > 1 || x.runs_now(m)) raise_error_text(E_OVER, (std::string(upper) + " while it runs").c_str());
}

int32_t module_slot_checked(c_session& s, c_slot_table& table, const char* name, int32_t kind) {
    const char* interned = intern_upper(name);
    bool added = false;
    const int32_t index = table.find_or_add(interned, added);
    if (added) {
        table.slots.data[index] = new c_module(interned, uint32_t(kind));
        return index;
    }
    c_prog* unit = table.at(index);
    // A class's alias of a built-in method it inherits gives way to the method compiled for it.
    if (unit && unit->compiled == 0 && is_inherited_stand_in(unit)) {
        table.replace(index, new c_module(interned, uint32_t(kind)));
        if (!std::count(table.aliases_given_way.begin(), table.aliases_given_way.end(), index))
            table.aliases_given_way.push_back(index);
        return index;
    }
    if (unit && unit->compiled != 0) {
        // Without activations or an executor there is nothing running on the old code, and the
        // slot is handed out as it is.
        if (static_cast<c_module*>(unit)->activations > 0 && s.executor) {
            c_machine& x = *s.executor;
            // Native code between nested runs still stands on the old code and cannot be
            // unwound from here: the routine keeps its code.
            if (x.run_level > 1) raise_error_text(E_OVER, (std::string(interned) + " while it runs").c_str());
            // A running routine is about to be replaced: back to the main level first.
            x.reset_to_main();
            // If a run is still in progress after the reset, its instruction pointer is cleared
            // because the code under it is about to go. The noted name lets resolve_routine raise
            // E_FAILED once the compiler has returned.
            if (x.run_level > 0) {
                x.ip = nullptr;
                replaced_while_running = interned;
            }
        }
        return index;
    }
    write_message_line(s, -2, std::string("module is hidden by system routine: ") + interned);
    // The code goes into $NULL$, where nothing can call it.
    c_prog* null_unit = table.size() > 0 ? table.at(0) : nullptr;
    // Empties $NULL$ for the code that comes next. call_kind is carried across reset_module, so
    // the slot stays the kind of routine its table holds.
    if (null_unit && null_unit->compiled != 0) {
        auto* m = static_cast<c_module*>(null_unit);
        const uint32_t routine_kind = m->call_kind;
        m->reset_module();
        m->call_kind = routine_kind;
    }
    return 0;
}

}  // namespace

int32_t c_session::register_function(const routine_record& record) {
    return register_routine(*this, functions, record);
}
int32_t c_session::register_procedure(const routine_record& record) {
    return register_routine(*this, procedures, record);
}
int32_t c_session::alias_function(const char* alias, const char* existing) {
    return make_alias(functions, alias, existing);
}
int32_t c_session::alias_procedure(const char* alias, const char* existing) {
    return make_alias(procedures, alias, existing);
}
int32_t c_session::function_slot(const char* name) { return module_slot(functions, name, routine_kind_function); }
int32_t c_session::procedure_slot(const char* name) { return module_slot(procedures, name, routine_kind_procedure); }
void c_session::ensure_function_slot(const char* name) { function_slot(name); }
int32_t c_session::function_slot_checked(const char* name) {
    return module_slot_checked(*this, functions, name, routine_kind_function);
}
int32_t c_session::procedure_slot_checked(const char* name) {
    return module_slot_checked(*this, procedures, name, routine_kind_procedure);
}

// Writes the interned upper-case name back through the reference, so the caller's pointer changes.
// A name not yet known gets an empty module, which makes the index usable before the routine is
// compiled; a built-in raises E_CALLBACK.
int32_t c_session::user_routine_index(const char*& name, int32_t kind) {
    name = intern_upper(name);
    // Anything that is not the function kind is treated as a procedure.
    const int32_t k = kind == routine_kind_function ? routine_kind_function : routine_kind_procedure;
    int32_t index = table_of(k).find(name);
    if (index < 0) index = k == routine_kind_function ? function_slot_checked(name) : procedure_slot_checked(name);
    c_prog* unit = table_of(k).at(index);
    if (!unit || unit->compiled == 0) raise_error(E_CALLBACK);
    return index;
}

// Gives equal lambda texts one module, so a lambda met again is not compiled again. added is true
// only when a new module was made, which tells the caller that it has no code yet.
int32_t c_session::lambda_slot(const char* text, int32_t kind, bool& added) {
    const bool function = kind == routine_kind_function;
    c_name_index<uint32_t>& map = function ? lambda_functions : lambda_procedures;
    // The text is interned without folding case, so lambdas that differ only in letter case are
    // separate routines.
    const char* key = names().intern_cstr(text);
    uint32_t found = 0;
    added = false;
    if (map.find(key, found)) return int32_t(found);
    // Functions and procedures share one counter. If the first lambda is a function it becomes
    // VUV$LAMBDAF1, and a procedure after it VUV$LAMBDAP2. The number is also the module's id.
    ++lambda_counter;
    const std::string name = std::string(function ? "VUV$LAMBDAF" : "VUV$LAMBDAP") + std::to_string(lambda_counter);
    const char* interned = intern_upper(name.c_str());
    c_slot_table& table = function ? functions : procedures;
    const int32_t index = table.find_or_add(interned, added);
    if (added) {
        auto* m = new c_module(interned, function ? routine_kind_function : routine_kind_procedure);
        m->id = lambda_counter;
        table.slots.data[index] = m;
    }
    map.insert(key, uint32_t(index));
    return index;
}

// ---- the search for files --------------------------------------------------------------------------

namespace {

// Lists the *.pro files of a directory on first use and answers from that list afterwards. Files
// added or removed later are not noticed until clear_path_cache runs. path_cache maps the
// directory's text to a position in dir_caches.
s_dir_cache& directory_cache(c_session& s, const std::string& directory) {
    const char* key = names().intern(directory.data(), uint32_t(directory.size()));
    uint32_t number = 0;
    if (s.path_cache.find(key, number)) return *s.dir_caches[number];
    auto cache = std::make_unique<s_dir_cache>();
    cache->file_texts.init(1024);
    cache->files.init(1024);
    s_glob_holder found;
    try {
        file_glob(found.g, (directory + "/*.pro").c_str(), find_glob_flags);
        for (uint32_t i = 0; i < uint32_t(found.g.path_count); ++i) {
            const char* path = found.g.results.at(i);
            // Only the part after the last slash is stored, as cached_file puts the directory back
            // in front.
            const char* slash = std::strrchr(path, '/');
            cache->files.add_next(cache->file_texts.intern_cstr(slash ? slash + 1 : path));
        }
    } catch (...) {
        // The unique_ptr frees just the structure; its two tables have to be destroyed by hand
        // before the exception goes on.
        cache->files.destroy();
        cache->file_texts.destroy();
        throw;
    }
    // The session's list takes the pointer first and the map then records its position, size() -
    // 1. The unique_ptr lets go only at the end.
    s.dir_caches.push_back(cache.get());
    s.path_cache.insert(key, uint32_t(s.dir_caches.size() - 1));
    return *cache.release();
}

// The file of a cached directory: the name as it is, else one that differs only in case.
std::string cached_file(s_dir_cache& cache, const std::string& directory, const char* name) {
    c_string<64> key{};
    key.assign_cstr(name);  // an engine text, so the map hashes and compares it
    const bool exact = cache.files.contains(key.text());
    key.release();
    if (exact) return directory + "/" + name;
    // The fallback walks the whole list, so the first name in listing order that matches without
    // regard to case wins.
    for (uint32_t i = 0; i < cache.files.count; ++i) {
        const char* file = cache.files.entry(i).name;
        if (equal_ignoring_case(file, name)) return directory + "/" + file;
    }
    return {};
}

// The existing path a candidate names on the file system: the first match of the candidate
// as a pattern, else a file of its directory whose name differs only in case.
std::string file_system_match(const std::string& candidate, int32_t glob_flags) {
    s_glob_holder found;
    file_glob(found.g, candidate.c_str(), glob_flags | find_glob_flags);
    if (found.g.path_count > 0) return found.g.results.at(0);
    // Splits the candidate so its directory can be searched: "lib/a.pro" gives "lib" and "a.pro",
    // "a.pro" gives "." and "a.pro", "/a.pro" gives "/" and "a.pro".
    const size_t slash = candidate.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : candidate.substr(0, slash));
    const std::string base = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    // A candidate that ends in a slash has no name to look for, and a directory that does not
    // exist cannot be listed.
    if (base.empty() || !is_directory(directory.c_str())) return {};
    const c_host_text other = find_name_ignoring_case(directory.c_str(), base.c_str());
    if (other.length() == 0) return {};
    // Puts the candidate's own directory part back, so a name that had none is returned without a
    // "./" in front.
    return slash == std::string::npos ? std::string(other.view()) : candidate.substr(0, slash + 1) + std::string(other.view());
}

// Directories are refused even when the name matches. With open_test the file is really opened, so
// one that exists but cannot be read is passed over and the search goes on.
bool readable_file(const std::string& path, bool open_test) {
    if (file_info(path.c_str()).directory) return false;
    if (!open_test) return true;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

// Returns the first usable file, or an empty string; a file that is not found is no error here.
// With FIND_NAME_FIRST the name itself is tried before the directories of the list, which are
// taken in order.
std::string c_session::find_in_path(const char* path_list, const char* name, uint32_t flags, int32_t glob_flags) {
    if (!path_cache_enabled) flags &= ~FIND_USE_CACHE;
    const bool absolute = name[0] == '/';
    // An absolute name is tried once as it stands and never joined to a directory of the list; the
    // early return below enforces that.
    if (absolute) {
        flags |= FIND_NAME_FIRST;
        flags &= ~FIND_USE_CACHE;
    }

    // One candidate in one directory ("" for the name itself): the path found, or empty.
    auto try_candidate = [&](const std::string& directory, const std::string& candidate) -> std::string {
        std::string tested;
        // The cache is used for absolute directories and .pro names only. A relative directory
        // would name another place after a change of the current directory, and the cache lists
        // nothing but *.pro.
        if ((flags & FIND_USE_CACHE) && !directory.empty() && directory[0] == '/' && ends_with_pro(candidate)) {
            tested = cached_file(directory_cache(*this, directory), directory, name);
        } else {
            tested = file_system_match(candidate, glob_flags);
        }
        // FIND_IN_CWD skips the trial opening, so existing and not being a directory is enough
        // then.
        if (tested.empty() || !readable_file(tested, !(flags & FIND_IN_CWD))) return {};
        // Normally the real path is returned, with the letter case or pattern match found on disk.
        // FIND_KEEP_NAME returns the candidate as it was asked for.
        return (!(flags & FIND_KEEP_NAME) && tested != candidate) ? tested : candidate;
    };

    if (flags & FIND_NAME_FIRST) {
        const std::string candidate =
            (flags & FIND_IN_CWD) ? std::string(current_dir().view()) + "/" + name : std::string(name);
        // The empty directory keeps this attempt away from the cache.
        std::string found = try_candidate({}, candidate);
        if (!found.empty() || absolute) return found;
    }
    const char* p = path_list ? path_list : "";
    while (*p) {
        // Cuts the next directory off the list. Empty parts are skipped, and trailing slashes are
        // dropped so that "/lib/" and "/lib" share one cache entry; "/" alone is kept.
        const size_t n = std::strcspn(p, search_path_split_set);
        if (n > 0) {
            std::string directory(p, n);
            while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
            std::string found = try_candidate(directory, directory + "/" + name);
            if (!found.empty()) return found;
        }
        p += n;
        while (*p && std::strchr(search_path_split_set, *p)) ++p;
    }
    return {};
}

// With a path_list, only its directories are searched unless the name is absolute; without one,
// the name itself is tried first and then !PATH. A missing file raises E_NOFILE unless
// missing_allowed, but an empty name raises E_EMPTY in either case.
std::string c_session::find_source_file(const char* name, bool missing_allowed, const char* path_list,
                                        int32_t glob_flags) {
    std::string file = name ? name : "";
    if (file.empty()) raise_error(E_EMPTY);
    // One carriage return at the end is dropped, as left by a line with CR LF endings. The second
    // test catches a name that consisted of nothing else.
    if (file.back() == '\r') file.pop_back();
    if (file.empty()) raise_error(E_EMPTY);
    // An undefined !QUIET_RESOLVE reads as 1, so messages appear only when it has been set to 0.
    const bool verbose = sysvar_long(*this, "!QUIET_RESOLVE", 1) == 0;
    if (verbose) write_message_text(*this, -1, "% Searching for file " + file + " ... ");
    std::string found;
    // A daemon session searches nothing: the result stays empty and is then handled like a missing
    // file.
    if (!daemon) {
        if (path_list) {
            found = find_in_path(path_list, file.c_str(), FIND_USE_CACHE, glob_flags);
        } else {
            found = find_in_path(sysvar_text(*this, "!PATH").c_str(), file.c_str(),
                                 FIND_USE_CACHE | FIND_NAME_FIRST, glob_flags);
            if (verbose) write_line(*this, -1, found);
        }
    }
    if (found.empty() && !missing_allowed) raise_error_text(E_NOFILE, file.c_str());
    return found;
}

// "setup" is looked for as "setup.pro" and then as "setup"; "setup.pro" is looked for once.
// Outside daemon mode an empty name still raises E_EMPTY through find_source_file, even when a
// missing file is allowed.
std::string c_session::find_batch_or_source(const char* name, bool missing_allowed, int32_t glob_flags) {
    const std::string given = name ? name : "";
    std::string found;
    if (!daemon) {
        if (!given.empty() && !ends_with_pro(given))
            found = find_source_file((given + ".pro").c_str(), true, nullptr, glob_flags);
        if (found.empty()) found = find_source_file(given.c_str(), true, nullptr, glob_flags);
    }
    if (found.empty() && !missing_allowed) raise_error_text(E_NOFILE, given.c_str());
    return found;
}

bool c_session::class_define_available(const char* name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (procedures.find(intern_upper((upper + "__DEFINE").c_str())) >= 0) return true;
    if (!is_routine_file_name(name)) return false;
    std::string lower = upper;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return !find_source_file((lower + "__define.pro").c_str(), true, nullptr, 0).empty();
}

// ---- resolution ------------------------------------------------------------------------------------

namespace {

// The line without blanks at either end and without a ";" comment.
std::string_view code_of_line(std::string_view line) {
    if (const size_t comment = line.find(';'); comment != std::string_view::npos) line = line.substr(0, comment);
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    const size_t last = line.find_last_not_of(" \t\r\f\v");
    return line.substr(first, last - first + 1);
}

}  // namespace

// Tells whether a compilation that stopped at the requested routine has in fact reached the end of
// the file. The last line taken must be just END, as in "  end ; done"; "ENDIF" fails on its
// length. What remains may hold only blanks and comments.
bool nothing_follows_routine_end(const c_input_lines& file) {
    const std::string_view last = code_of_line(file.last_line_handed());
    if (last.size() != 3 || !equal_ignoring_case(std::string(last).c_str(), "END")) return false;
    std::string_view rest = file.rest_text();
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (!code_of_line(rest.substr(0, end)).empty()) return false;
        // Moves past the newline; a last line without one leaves nothing and ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return true;
}

// Collects each routine that now carries this source_id, with its compile stamp. The stamps let a
// later resolve_routine see whether those routines are still the ones this file defined. Slot 0 is
// left out, since $NULL$ belongs to no name.
void note_file_compiled(c_session& session, const char* full_path, const s_file_state& state, uint32_t source_id) {
    std::vector<c_compiled_files::s_routine> defined;
    for (const int32_t kind : {routine_kind_procedure, routine_kind_function}) {
        const c_slot_table& table = session.table_of(kind);
        for (int32_t i = 1; i < table.size(); ++i)
            if (const c_module* unit = user_routine(session, i, kind); unit && unit->source_id == source_id)
                defined.push_back({kind, unit->name, unit->compile_stamp});
    }
    session.compiled_files.record(full_path, state, source_id, std::move(defined));
}

// Gives 0 when the name has no slot, is $NULL$, or now holds code from another source, so a stamp
// recorded earlier no longer matches once another file has redefined the routine.
uint32_t unit_compile_stamp(c_session& session, int32_t kind, const char* upper_name, uint32_t source_id) {
    const int32_t index = session.table_of(kind).find(upper_name);
    if (index <= 0) return 0;
    const c_module* unit = user_routine(session, index, kind);
    return unit && unit->source_id == source_id ? unit->compile_stamp : 0;
}

// Compiles one file, either whole or up to the routine asked for, and records it as finished only
// if its end was reached. The compiler's inputs below this file are left as they were, since this
// may run in the middle of another compilation.
void compile_routine_file_default(c_session& session, const char* path, int32_t kind, const char* upper_name,
                                  bool whole_file) {
    c_compiler* cc = session.compiler;
    c_compile_driver* driver = session.compile_driver;
    if (!cc || !driver) raise_error_text(E_INTERN, "no compiler for routine files");
    auto file = std::make_unique<c_input_file>(path);
    // The state of the text compiled, not of the file after: it may change while it is read.
    s_file_state state;
    const bool state_known = text_state_of(file->rest_text(), state);
    const std::string absolute = full_path(path).c_str();
    // Whatever this compilation leaves, the file's earlier one no longer tells.
    session.compiled_files.forget(absolute);
    // The id marks the units compiled from this text; note_file_compiled finds them again by it.
    file->source_id = session.register_source_file(absolute.c_str());
    const uint32_t source_id = file->source_id;
    // The input stack takes the file over. release() comes after push_input, so the unique_ptr
    // still frees the file if the push throws.
    cc->push_input(file.get(), 1);
    c_input_file* source = file.release();
    // Our file and whatever its @ lines left above it; the inputs below stay.
    auto pop_routine_files = [cc, source] {
        while (cc->current_input()) {
            // Compared before the pop, because the input must not be touched once the stack has
            // dropped it.
            const bool ours = cc->current_input() == source;
            cc->pop_input();
            if (ours) break;
        }
    };
    bool compiled_to_end = false;
    try {
        // A file found by the search reports its syntax errors like any compiled file.
        const int32_t compiled = whole_file ? driver->compile_file() : driver->compile_routine_text(upper_name, kind);
        // This reads the text of the source, so it has to happen before pop_routine_files.
        compiled_to_end =
            compiled == 1 && (!driver->stopped_at_request() || nothing_follows_routine_end(*source));
    } catch (...) {
        // The request is cleared when an error cuts the compilation short, so that the next one
        // does not start out looking for this routine.
        cc->requested_kind = 0;
        cc->requested_name = nullptr;
        pop_routine_files();
        throw;
    }
    pop_routine_files();
    // An interrupted or partial compilation is not recorded, so a later request for another
    // routine of the file compiles it again.
    if (state_known && compiled_to_end) note_file_compiled(session, absolute.c_str(), state, source_id);
}

// Returns the routine's slot, or 0 when it cannot be found and no_error is set. Bit 2 of flags
// accepts a routine that is already defined; bit 1 compiles the whole file even if it is
// unchanged. no_error covers only the "not found" outcome: errors raised while compiling, and
// E_OVER, still reach the caller.
int32_t c_session::resolve_routine(const char* name, int32_t kind, uint32_t flags, bool no_error) {
    auto fail = [&]() -> int32_t {
        if (no_error) return 0;
        // An empty name is shown quoted, so the message does not end blank.
        raise_error_text(E_RESOLVE, (std::string(kind_word(kind)) + (*name ? name : "''")).c_str());
    };
    auto defined = [&](const char* upper) {
        // A negative result is turned into 0, so that both kinds answer "not defined" in the same
        // way.
        if (kind == routine_kind_function) return std::max(find_function(upper), 0);
        if (kind == routine_kind_procedure) return find_procedure(upper);
        return 0;
    };
    // Only names that are routine names become file names (no patterns, no paths).
    if (!is_routine_file_name(name)) return fail();
    const char* upper = intern_upper(name);
    if (flags & 2)
        if (const int32_t i = defined(upper)) return i;
    if (sysvar_long(*this, "!QUIET_RESOLVE", 1) == 0)
        write_message_line(*this, -1, std::string("% Resolving ") + kind_word(kind) + upper);

    std::string file;
    // Builds the file name: "LIST::Add" becomes "list::add", then "list__add", then
    // "list__add.pro".
    for (const char* p = name; *p; ++p) file.push_back((*p >= 'A' && *p <= 'Z') ? char(*p + 32) : *p);
    if (const size_t colons = file.find("::"); colons != std::string::npos) file.replace(colons, 2, "__");
    file += ".pro";
    const std::string path = find_source_file(file.c_str(), true, nullptr, 0);
    if (path.empty()) return fail();
    // A file compiled to its end and unchanged since defines nothing new: only a full-file
    // request compiles it again.
    const auto stamp_now = [this](int32_t k, const char* n, uint32_t source_id) {
        return unit_compile_stamp(*this, k, n, source_id);
    };
    // Compiling an unchanged file again could not add the routine, so the answer comes from the
    // table at once. stamp_now lets the record check that the routines it lists have not been
    // replaced in the meantime.
    if (!(flags & 1) && compiled_files.cannot_define(full_path(path.c_str()).c_str(), kind, upper, stamp_now)) {
        if (const int32_t i = defined(upper)) return i;
        return fail();
    }
    if (!compile_routine_file) raise_error_text(E_INTERN, "no compiler for routine files");
    // Refused before anything is compiled, as the caller's own error, on every road.
    if (kind == routine_kind_function || kind == routine_kind_procedure) {
        const int32_t index = table_of(kind).find(upper);
        if (index > 0) refuse_replacing_running(*this, table_of(kind).at(index), upper);
    }
    // Resolutions can nest when compiling one file resolves another routine. Each level starts
    // with an empty note and puts the outer one back on both ways out, so an inner call neither
    // loses nor reports the outer level's replacement.
    const char* outer = std::exchange(replaced_while_running, nullptr);
    try {
        compile_routine_file(*this, path.c_str(), kind, upper, (flags & 1) != 0);
    } catch (...) {
        replaced_while_running = outer;
        throw;
    }
    // The code that called for this routine was replaced: nothing is left to return to.
    if (const char* replaced = std::exchange(replaced_while_running, outer))
        raise_error_text(E_FAILED,
                         (std::string(replaced) + " compiled again while running, execution returned to the main level")
                             .c_str());
    // A file with the right name need not define the routine, so the table is asked once more.
    if (const int32_t i = defined(upper)) return i;
    return fail();
}

// Compiles what is referenced but still has no code, round after round, because each compiled file
// may refer to further routines. It ends when a round finds no new name. Without continue_on_error
// the first failure raises and unresolved is left unset.
void c_session::resolve_all(bool continue_on_error, c_data* unresolved) {
    // Names already tried, per kind; the failures in the order they failed.
    c_name_index<uint32_t> tried[2];
    tried[0].init(64);
    tried[1].init(64);
    std::vector<std::string> failed;
    // Destroys the two maps also when resolve_routine throws out of the loop.
    struct s_tried_guard {
        c_name_index<uint32_t>* maps;
        ~s_tried_guard() {
            maps[0].destroy();
            maps[1].destroy();
        }
    } guard{tried};

    for (;;) {
        // The names are gathered before anything is compiled, since compiling adds slots to the
        // tables that the loops walk.
        std::vector<const char*> pending[2];
        for (int32_t t = 0; t < 2; ++t) {
            c_slot_table& table = t == 0 ? functions : procedures;
            for (int32_t i = 1; i < table.size(); ++i) {
                c_prog* unit = table.at(i);
                if (!unit || unit->compiled == 0) continue;
                auto* m = static_cast<c_module*>(unit);
                // Skips modules nobody refers to, those already compiled, and names tried in an
                // earlier round. The last test is what ends the outer loop when a routine cannot
                // be found.
                if (m->reference_count == 0 || m->compile_stamp != 0 || tried[t].contains(m->name)) continue;
                tried[t].insert(m->name, 1);
                pending[t].push_back(m->name);
            }
        }
        if (pending[0].empty() && pending[1].empty()) break;
        for (int32_t t = 0; t < 2; ++t) {
            const int32_t kind = t == 0 ? routine_kind_function : routine_kind_procedure;
            for (const char* name : pending[t])
                if (resolve_routine(name, kind, 0, continue_on_error) == 0 && unresolved) failed.emplace_back(name);
        }
    }
    if (!unresolved) return;
    // The result is an empty string when nothing failed, and otherwise a string vector with the
    // names in the order they failed.
    if (failed.empty()) {
        unresolved->set_string("", 0);
        return;
    }
    unresolved->make_vector(STRING, int64_t(failed.size()), false);
    auto* elements = static_cast<c_string<32>*>(unresolved->value.block.data);
    for (size_t i = 0; i < failed.size(); ++i) elements[i].assign(failed[i].data(), uint32_t(failed[i].size()));
}

// dir_caches and path_cache must be emptied together: the map holds positions in the list, and one
// left behind would lead to a deleted cache. References handed out by directory_cache end here.
int32_t c_session::clear_path_cache() {
    for (s_dir_cache* cache : dir_caches) {
        cache->files.destroy();
        cache->file_texts.destroy();
        delete cache;
    }
    dir_caches.clear();
    if (path_cache.entries.data) path_cache.clear();
    return 0;
}

// ---- the executor's, the link pass's and the compiler's routine services -----------------------------

namespace {

c_session& session_ref(c_session* s) {
    if (!s) raise_error_text(E_INTERN, "no session");
    return *s;
}

// The compiler's hooks have no session argument, so they work on the global session, while the
// machine's and the link pass's hooks are given theirs.
c_session& current() { return session_ref(global_session); }

// Any kind other than function selects the procedure table, so table_of is given one of two
// values.
int32_t table_kind(int32_t kind) { return kind == routine_kind_function ? routine_kind_function : routine_kind_procedure; }

bool valid_slot(const c_slot_table& table, int32_t index) { return index >= 0 && index < table.size(); }

// Looks up without compiling; for functions a negative result becomes 0.
int32_t hook_find_routine(c_session* s, const char* name, int32_t kind) {
    c_session& session = session_ref(s);
    const char* upper = intern_upper(name);
    return kind == routine_kind_function ? std::max(session.find_function(upper), 0) : session.find_procedure(upper);
}

// Flag 2 makes a routine that is already defined return at once instead of having its file
// compiled again.
int32_t hook_resolve_routine(c_session* s, const char* name, int32_t kind, bool quiet) {
    return session_ref(s).resolve_routine(name, table_kind(kind), 2, quiet);
}

int32_t hook_routine_slot(c_session* s, const char* name, int32_t kind) {
    c_session& session = session_ref(s);
    return kind == routine_kind_function ? session.function_slot(name) : session.procedure_slot(name);
}

int32_t hook_routine_slot_checked(c_session* s, const char* name, int32_t kind) {
    c_session& session = session_ref(s);
    return kind == routine_kind_function ? session.function_slot_checked(name) : session.procedure_slot_checked(name);
}

// Whether a call instruction calls a function (the call opcodes alternate function, procedure).
bool is_call_opcode(uint32_t op) { return op >= OP_SYSFUNC && op <= OP_USERPRO; }
// Valid only for opcodes that is_call_opcode accepts: the difference is unsigned and would wrap
// for a smaller one. OP_SYSFUNC itself gives 0, a function; the opcode after it gives 1, a
// procedure.
bool calls_function(uint32_t op) { return (op - OP_SYSFUNC) % 2 == 0; }

// Points the calls of one unit's code that name the slot at what it stands for now, as a call of
// CALL_PROCEDURE by name is pointed at its routine; their keyword matches start afresh.
void repoint_unit_calls(c_exec* unit, bool function, int32_t slot, c_module* user, c_syscall* system) {
    if (!unit) return;
    c_vector<code_unit>& code = unit->code;
    // Steps from instruction to instruction by their lengths. A length of zero or less ends the
    // walk, as the position could not advance from there.
    for (uint64_t a = 0; a < code.size;) {
        code_unit* call = code.data + a;
        const int32_t length = call->length();
        if (length <= 0) return;
        // The position moves on before the tests below, so their continue goes to the next
        // instruction.
        a += uint64_t(length);
        const uint32_t op = call->opcode();
        if (!is_call_opcode(op) || calls_function(op) != function) continue;
        code_unit& routine = call[call_layout::routine_unit];
        if (routine.routine_index() != slot) continue;
        // Opcode and pointer have to change as a pair: the opcode says whether the pointer is
        // taken as a module or as a built-in.
        call->set_opcode(user ? (function ? OP_USERFUNC : OP_USERPRO) : (function ? OP_SYSFUNC : OP_SYSPRO));
        routine.set_pointer(user ? static_cast<const void*>(user) : system);
        // The cached keyword matches belong to the old routine's keyword list. Where they lie
        // depends on the counts stored in the call, so the position is computed for each call.
        call[call_layout::keyword_cache_unit(call[call_layout::counts_unit].i32(0))].clear();
    }
}

}  // namespace

// The calls that code linked before an alias changed still aims at the old routine: every unit
// that can hold code is walked (routines, $MAIN$, live commands and the units on the call stack).
void repoint_call_sites(c_session& s, int32_t kind, int32_t slot) {
    // First works out what the slot stands for now, as exactly one of user and system, and then
    // applies that to the code. The slot must already hold its new target.
    c_prog* unit = s.table_of(kind).at(slot);
    c_module* user = nullptr;
    c_syscall* system = nullptr;
    if (unit->compiled == 0) {
        system = static_cast<c_syscall*>(unit);
    } else {
        auto* entry = static_cast<c_module*>(unit);
        if (entry->builtin_alias && entry->code.empty() && !entry->replacement)
            system = entry->builtin_alias;
        else
            user = entry->current();
    }
    // Calls are aimed at the built-in behind an alias and not at the alias's own copy.
    if (system && system->aliased) system = system->aliased;
    const bool function = kind == routine_kind_function;
    for (c_slot_table* table : {&s.functions, &s.procedures})
        for (c_prog* p : table->slots)
            if (p && p->compiled != 0) repoint_unit_calls(static_cast<c_module*>(p), function, slot, user, system);
    repoint_unit_calls(s.main_module, function, slot, user, system);
    for (c_command* c : s.commands) repoint_unit_calls(c, function, slot, user, system);
    if (c_machine* m = s.executor)
        for (s_call_frame* f = m->frames; f && f <= m->frame; ++f) repoint_unit_calls(f->unit, function, slot, user, system);
}

namespace {

// TL_ALIAS: the slot of the name takes the target, whatever the slot held. A built-in target
// gives a copy of the built-in under the name, or, for a module that compiled code holds, a link
// those calls follow to the built-in; a compiled target makes the name's module forward to it.
// A unit that code may hold is never freed here.
void point_alias(c_slot_table& table, int32_t kind, int32_t name_slot, int32_t target_slot) {
    // Slot 0 is refused as the name, because the $NULL$ module has to stay what it is.
    if (name_slot <= 0 || !valid_slot(table, name_slot) || !valid_slot(table, target_slot)) raise_error(E_UNDEF);
    c_prog* target = table.at(target_slot);
    c_prog* old = table.at(name_slot);
    if (!target || !old || old == target) raise_error(E_UNDEF);
    if (target->compiled == 0) {
        auto& builtin = *static_cast<c_syscall*>(target);
        if (old->compiled == 0) {
            table.replace(name_slot, new c_syscall(old->name, builtin));
            return;
        }
        auto* m = static_cast<c_module*>(old);
        // A module never referenced, never active and never compiled cannot be held by any code,
        // so it is deleted outright instead of retired. The new built-in takes over its name
        // first.
        if (m->reference_count == 0 && m->activations == 0 && m->compile_stamp == 0) {
            table.slots.data[name_slot] = new c_syscall(m->name, builtin);
            delete m;
            return;
        }
        // A routine with code of its own is no alias to re-point.
        if (!m->code.empty()) raise_error(E_UNDEF);
        // The old forwarding must go, as repoint_call_sites follows builtin_alias only when
        // replacement is null.
        m->replacement = nullptr;
        m->builtin_alias = &builtin;
        return;
    }
    // current() goes to the end of a chain of forwards, so the new alias refers to the routine
    // that really runs.
    c_module* routine = static_cast<c_module*>(target)->current();
    if (old->compiled == 0) {
        auto* entry = new c_module(old->name, uint32_t(table_kind(kind)));
        entry->copy_signature(*routine);
        table.replace(name_slot, entry);
        return;
    }
    auto* entry = static_cast<c_module*>(old);
    // A target that already stands for the name would close a loop.
    if (routine == entry) return;
    // Drops an earlier link to a built-in, so the entry has a single target.
    entry->builtin_alias = nullptr;
    entry->copy_signature(*routine);
}

void hook_make_alias(c_session* s, int32_t kind, int32_t name_slot, int32_t target_slot) {
    c_session& session = session_ref(s);
    // The slot is changed first, because repoint_call_sites reads its new target from the table.
    point_alias(session.table_of(table_kind(kind)), kind, name_slot, target_slot);
    repoint_call_sites(session, table_kind(kind), name_slot);
}

void hook_reset_profiles(c_session* s) {
    c_session& session = session_ref(s);
    auto reset = [](c_prog* u) {
        if (u) u->calls = u->total_ticks = u->self_ticks = 0;
    };
    for (c_slot_table* t : {&session.functions, &session.procedures})
        for (c_prog* u : t->slots) reset(u);
    reset(session.main_module);
}

// Null means the index is out of range or the slot holds no built-in, so the caller can go on to
// ask for a user routine.
void* hook_system_routine(c_session* s, int32_t index, int32_t kind) {
    c_slot_table& table = session_ref(s).table_of(table_kind(kind));
    if (!valid_slot(table, index)) return nullptr;
    c_prog* u = table.at(index);
    return u && u->compiled == 0 ? static_cast<c_syscall*>(u) : nullptr;
}

// Gives the module that runs for the slot: for an alias that is the target's, not the slot's own.
c_exec* hook_user_routine(c_session* s, int32_t index, int32_t kind) {
    c_slot_table& table = session_ref(s).table_of(table_kind(kind));
    if (!valid_slot(table, index)) return nullptr;
    c_prog* u = table.at(index);
    return u && u->compiled != 0 ? static_cast<c_module*>(u)->current() : nullptr;
}

int32_t hook_routine_count(c_session* s, int32_t kind) { return session_ref(s).table_of(table_kind(kind)).size(); }

// For an alias the entry describes the routine it forwards to, with that routine's source and line
// numbers. An empty or built-in slot returns false and leaves entry untouched.
bool hook_routine_entry(c_session* s, int32_t kind, int32_t index, s_routine_entry& entry) {
    c_exec* unit = hook_user_routine(s, index, kind);
    if (!unit) return false;
    auto* m = static_cast<c_module*>(unit);
    entry.unit = m;
    entry.compiled = m->compile_stamp != 0 ? 1 : 0;
    entry.source_id = m->source_id;
    entry.first_line = int32_t(m->first_line);
    entry.last_line = int32_t(m->last_line);
    entry.statement_lines = m->statement_count;
    return true;
}

// A max_args of -1 stands for "no known limit": a built-in that takes any count, a module, or an
// empty slot. module is the slot's own module, not the one an alias forwards to.
void fill_slot(c_slot_table& table, int32_t index, s_routine_slot& slot) {
    c_prog* u = table.at(index);
    slot.index = index;
    slot.name = table.names.name_of(uint32_t(index));
    slot.builtin = u && u->compiled == 0 ? 1 : 0;
    slot.module = nullptr;
    slot.min_args = 0;
    slot.max_args = -1;
    if (slot.builtin) {
        const auto* b = static_cast<const c_syscall*>(u);
        slot.min_args = int32_t(b->min_args);
        slot.max_args = b->max_args == routine_any_count ? -1 : int32_t(b->max_args);
    } else if (u) {
        slot.module = static_cast<c_module*>(u);
    }
}

bool compiler_find_routine(const char* name, int32_t kind, s_routine_slot& slot) {
    c_slot_table& table = current().table_of(table_kind(kind));
    const int32_t index = table.find(intern_upper(name));
    if (index < 0) return false;
    fill_slot(table, index, slot);
    return true;
}

void compiler_routine_slot(const char* name, int32_t kind, bool checked, s_routine_slot& slot) {
    c_session& s = current();
    const int32_t k = table_kind(kind);
    c_slot_table& table = s.table_of(k);
    if (!checked) {
        fill_slot(table, k == routine_kind_function ? s.function_slot(name) : s.procedure_slot(name), slot);
        return;
    }
    // A name that a built-in holds gets slot 0: the routine is compiled into that $NULL$
    // module, where nothing calls it, and the built-in keeps its slot.
    fill_slot(table, k == routine_kind_function ? s.function_slot_checked(name) : s.procedure_slot_checked(name), slot);
}

// Only says whether the file can be found; nothing is compiled or raised for a missing one. A
// daemon session answers false without searching, as in find_source_file.
bool compiler_file_on_path(const char* file_name) {
    c_session& s = current();
    if (s.daemon || !file_name || !*file_name) return false;
    c_data* path = s.sysvars.find("!PATH");
    const char* list = "";
    if (path && path->is_scalar() && path->type() == STRING && path->string_object())
        list = path->string_object()->text();
    return !s.find_in_path(list, file_name, FIND_USE_CACHE | FIND_NAME_FIRST, 0).empty();
}

// An @ line's file: the batch-or-source search, a missing file allowed.
bool batch_search(const char* name, std::string& path) {
    // An empty path is the "not found" answer; path is overwritten in both cases.
    path = current().find_batch_or_source(name, true, 0);
    return !path.empty();
}

// What install_registry_hooks replaced, put back by remove_registry_hooks.
struct s_saved_registry_hooks {
    bool saved = false;
    s_machine_hooks machine{};
    s_link_hooks link{};
    s_compiler_hooks compiler{};
    c_compiler::batch_search_fn batch = nullptr;
} saved_hooks;

}  // namespace

void install_registry_hooks(c_session&) {
    // The previous hooks are saved on the first install only. A second install would otherwise
    // save the registry's own hooks, and removing them would put those back.
    if (!saved_hooks.saved) {
        saved_hooks.machine = machine_hooks;
        saved_hooks.link = link_hooks;
        saved_hooks.compiler = compiler_hooks;
        saved_hooks.batch = c_compiler::batch_search;
        saved_hooks.saved = true;
    }
    machine_hooks.find_routine = hook_find_routine;
    machine_hooks.resolve_routine = hook_resolve_routine;
    machine_hooks.routine_slot = hook_routine_slot;
    machine_hooks.routine_slot_checked = hook_routine_slot_checked;
    machine_hooks.make_alias = hook_make_alias;
    machine_hooks.reset_routine_profiles = hook_reset_profiles;
    link_hooks.system_routine = hook_system_routine;
    link_hooks.user_routine = hook_user_routine;
    link_hooks.routine_count = hook_routine_count;
    link_hooks.routine_entry = hook_routine_entry;
    compiler_hooks.find_routine = compiler_find_routine;
    compiler_hooks.routine_slot = compiler_routine_slot;
    compiler_hooks.file_on_path = compiler_file_on_path;
    c_compiler::batch_search = batch_search;
}

void remove_registry_hooks() {
    // Without an install there is nothing saved, and restoring would overwrite the hooks with
    // empty ones.
    if (!saved_hooks.saved) return;
    // Just the hooks that the install replaced are restored one by one, so changes made meanwhile
    // to the other members of these structures survive.
    machine_hooks.find_routine = saved_hooks.machine.find_routine;
    machine_hooks.resolve_routine = saved_hooks.machine.resolve_routine;
    machine_hooks.routine_slot = saved_hooks.machine.routine_slot;
    machine_hooks.routine_slot_checked = saved_hooks.machine.routine_slot_checked;
    machine_hooks.make_alias = saved_hooks.machine.make_alias;
    machine_hooks.reset_routine_profiles = saved_hooks.machine.reset_routine_profiles;
    link_hooks.system_routine = saved_hooks.link.system_routine;
    link_hooks.user_routine = saved_hooks.link.user_routine;
    link_hooks.routine_count = saved_hooks.link.routine_count;
    link_hooks.routine_entry = saved_hooks.link.routine_entry;
    compiler_hooks.find_routine = saved_hooks.compiler.find_routine;
    compiler_hooks.routine_slot = saved_hooks.compiler.routine_slot;
    compiler_hooks.file_on_path = saved_hooks.compiler.file_on_path;
    c_compiler::batch_search = saved_hooks.batch;
    // Lets the next install save whatever hooks are in place by then.
    saved_hooks.saved = false;
}

}  // namespace tl
