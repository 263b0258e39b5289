/*
 * Answers the compiler's service calls from memory: two routine tables picked by kind, lists of
 * files, structures, classes and common blocks, and the text of errors and warnings. All of it
 * sits in one static object reached through standin(), which the hook functions and the
 * compile_standin functions share, so what is entered through the latter is what the compiler
 * finds through the former. Call maxima are not kept here but passed on through call_maxima_notes.
 * compile_standin::reset empties the tables and restore_compiler_hooks puts the function pointers
 * back; neither does the other's work.
 */
#include "compiler/compile_services.h"

#include "compiler/overload_names.h"
#include "compiler/program_units.h"
#include "core/symbol_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tl {

namespace {

struct s_standin_routine {
    std::string name;
    int32_t builtin = 0;
    int32_t min_args = 0;
    int32_t max_args = -1;
    std::unique_ptr<c_module> module;
    // Not owned: stored and handed back as given, never freed with the slot.
    void* system_routine = nullptr;
};

// Each entry is its own heap object, so a pointer to its block stays good while the commons list
// grows.
struct s_standin_common {
    std::string name;
    s_common_block block;
    ~s_standin_common() { block.names.release(); }
};

struct s_standin_tables {
    // Slot 0 of each table is unused.
    std::vector<std::unique_ptr<s_standin_routine>> tables[2];
    std::vector<std::string> files;
    std::vector<std::string> structures;
    std::vector<std::string> classes;
    std::vector<std::unique_ptr<s_standin_common>> commons;
    std::string errors;
    std::string warnings;

    // Kind 2 selects the functions; any other value falls to the procedures.
    std::vector<std::unique_ptr<s_standin_routine>>& table(int32_t kind) { return tables[kind == 2 ? 1 : 0]; }

    // Searching from 1 lets 0 mean "not found". The comparison is exact, so case matters.
    int32_t find(const char* name, int32_t kind) {
        auto& t = table(kind);
        for (size_t i = 1; i < t.size(); ++i)
            if (t[i]->name == name) return int32_t(i);
        return 0;
    }
    // Makes no check for duplicates, so callers use find first. The first add also pushes the
    // placeholder for slot 0: the table then has two entries and the new name gets index 1.
    int32_t add(const char* name, int32_t kind) {
        auto& t = table(kind);
        if (t.empty()) t.push_back(std::make_unique<s_standin_routine>());
        t.push_back(std::make_unique<s_standin_routine>());
        t.back()->name = name;
        return int32_t(t.size() - 1);
    }
    // The index must come from find or add, or be range-checked by the caller, because it is used
    // unchecked here.
    void fill(int32_t index, int32_t kind, s_routine_slot& slot) {
        s_standin_routine& r = *table(kind)[size_t(index)];
        slot.index = index;
        slot.builtin = r.builtin;
        slot.min_args = r.min_args;
        slot.max_args = r.max_args;
        slot.name = global_symbols ? global_symbols->intern_cstr(r.name.c_str()) : nullptr;
        // The module is made on the first request and kept, so later lookups of the slot return
        // the same pointer until add_builtin or reset destroys it.
        if (!r.builtin && !r.module) {
            r.module = std::make_unique<c_module>(slot.name, uint32_t(kind));
        }
        slot.module = r.builtin ? nullptr : r.module.get();
    }
};

// Built on first use, so it is ready even for a call made while other static objects are being
// initialised.
s_standin_tables& standin() {
    static s_standin_tables tables;
    return tables;
}

bool contains(const std::vector<std::string>& list, const char* name) {
    for (const std::string& s : list)
        if (s == name) return true;
    return false;
}

bool standin_find_routine(const char* name, int32_t kind, s_routine_slot& slot) {
    const int32_t i = standin().find(name, kind);
    if (i == 0) return false;
    standin().fill(i, kind, slot);
    return true;
}

void standin_routine_slot(const char* name, int32_t kind, bool checked, s_routine_slot& slot) {
    int32_t i = standin().find(name, kind);
    if (i == 0) i = standin().add(name, kind);
    standin().fill(i, kind, slot);
    // fill has already left the module null for a built-in. The line goes through the installed
    // hook, so a replaced error writer receives it.
    if (checked && slot.builtin) {
        std::string line = "module is hidden by system routine: ";
        line += name;
        compiler_hooks.write_error_line(line.data(), line.size());
    }
}

bool standin_file_on_path(const char* file_name) { return contains(standin().files, file_name); }
bool standin_structure_known(const char* name) { return contains(standin().structures, name); }

void standin_note_class(const char* name) {
    if (!contains(standin().classes, name)) standin().classes.emplace_back(name);
}

s_common_block* standin_find_common(const char* name) {
    for (auto& c : standin().commons)
        if (c->name == name) return &c->block;
    return nullptr;
}

// Look for the name first: a duplicate is not refused, and standin_find_common would go on
// returning the earlier block. The block keeps the pointers it is given, not copies of the text,
// so the name, definer and variable names must outlive it.
s_common_block* standin_create_common(const char* name, const char* const* names, uint32_t count,
                                      const char* definer) {
    auto c = std::make_unique<s_standin_common>();
    c->name = name;
    c->block.name = name;
    // Read before the push, so it matches the index common_at uses: the first block gets 15, the
    // third 15 + 2 = 17.
    c->block.segment = uint32_t(15 + standin().commons.size());
    c->block.definer = definer;
    for (uint32_t i = 0; i < count; ++i) c->block.names.push_back(names[i]);
    standin().commons.push_back(std::move(c));
    return &standin().commons.back()->block;
}

void standin_error_line(const char* text, size_t length) {
    standin().errors.append(text, length);
    standin().errors += '\n';
}

void standin_warn(const char* text) {
    standin().warnings += text;
    standin().warnings += '\n';
}

// The target is looked up at each call, so an executor that registers after the hooks were set is
// still reached.
void machine_call_counts(uint32_t positional, uint32_t keywords) {
    if (call_maxima_notes.call_counts) call_maxima_notes.call_counts(positional, keywords);
}

void machine_keyword_parameters(uint32_t count) {
    if (call_maxima_notes.keyword_parameters) call_maxima_notes.keyword_parameters(count);
}

bool overload_method(const char* method) {
    for (const s_overload_name& o : overload_name_table)
        if (o.method && std::strcmp(o.method, method) == 0) return true;
    return false;
}

s_compiler_hooks default_compiler_hooks() {
    s_compiler_hooks h{};
    h.find_routine = standin_find_routine;
    h.routine_slot = standin_routine_slot;
    h.file_on_path = standin_file_on_path;
    h.structure_known = standin_structure_known;
    h.note_class_name = standin_note_class;
    h.find_common = standin_find_common;
    h.create_common = standin_create_common;
    h.write_error_line = standin_error_line;
    h.warn = standin_warn;
    h.note_call_counts = machine_call_counts;
    h.note_keyword_parameters = machine_keyword_parameters;
    h.is_overload_method = overload_method;
    return h;
}

}  // namespace

s_call_maxima_notes call_maxima_notes;
// Filled by a call at start-up, so static initialisers in other source files may run before the
// pointers are set.
s_compiler_hooks compiler_hooks = default_compiler_hooks();
void restore_compiler_hooks() { compiler_hooks = default_compiler_hooks(); }

namespace compile_standin {

// Destroys the modules and common blocks, so pointers obtained earlier are dead afterwards. The
// hooks and call_maxima_notes are left as they are.
void reset() {
    s_standin_tables& t = standin();
    t.tables[0].clear();
    t.tables[1].clear();
    t.files.clear();
    t.structures.clear();
    t.classes.clear();
    t.commons.clear();
    t.errors.clear();
    t.warnings.clear();
}

// A user routine of the same name is turned into a built-in in place: it keeps its index but loses
// its module, so pointers to that module end here.
int32_t add_builtin(const char* name, int32_t kind, int32_t min_args, int32_t max_args) {
    int32_t i = standin().find(name, kind);
    if (i == 0) i = standin().add(name, kind);
    s_standin_routine& r = *standin().table(kind)[size_t(i)];
    r.builtin = 1;
    r.min_args = min_args;
    r.max_args = max_args;
    r.module.reset();
    return i;
}

// A built-in that already holds the name stays a built-in; its index is returned unchanged.
int32_t add_user(const char* name, int32_t kind) {
    int32_t i = standin().find(name, kind);
    return i ? i : standin().add(name, kind);
}

c_module* user_module(const char* name, int32_t kind) {
    const int32_t i = standin().find(name, kind);
    if (i == 0) return nullptr;
    s_routine_slot slot;
    standin().fill(i, kind, slot);
    return slot.module;
}

c_module* module_at(int32_t index, int32_t kind) {
    auto& t = standin().table(kind);
    if (index <= 0 || size_t(index) >= t.size()) return nullptr;
    s_routine_slot slot;
    standin().fill(index, kind, slot);
    return slot.module;
}

void set_system_routine(int32_t index, int32_t kind, void* routine) {
    auto& t = standin().table(kind);
    if (index > 0 && size_t(index) < t.size()) t[size_t(index)]->system_routine = routine;
}

// A routine may be stored on a user slot too, but it is returned only while the slot is a
// built-in.
void* system_routine_at(int32_t index, int32_t kind) {
    auto& t = standin().table(kind);
    if (index <= 0 || size_t(index) >= t.size()) return nullptr;
    return t[size_t(index)]->builtin ? t[size_t(index)]->system_routine : nullptr;
}

void add_file(const char* file_name) { standin().files.emplace_back(file_name); }
void add_structure(const char* name) { standin().structures.emplace_back(name); }
bool class_known(const char* name) { return contains(standin().classes, name); }

s_common_block* common_at(uint32_t index) {
    return index < standin().commons.size() ? &standin().commons[index]->block : nullptr;
}

// The pointer lasts until the next line is appended or reset is called.
const char* error_text() { return standin().errors.c_str(); }
const char* warnings() { return standin().warnings.c_str(); }

}  // namespace compile_standin

}  // namespace tl
