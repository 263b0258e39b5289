/*
 * Reports on the state of the session: variables, routines, files, heap, messages and more.
 * sp_help turns the keywords into one mode, a set of HELP_ flags and a name pattern, then calls
 * the matching report function. Reports write through c_help_output, which hides whether the text
 * goes to unit -1 or is collected for the OUTPUT variable. CALLS is the exception: it fills its
 * own variable and writes no text. Keyword slots double as mode numbers, so kw_help,
 * e_help_keyword and help_topics must agree.
 */
#include "system/help_routine.h"

#include "compiler/instr_desc.h"
#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/out_dest.h"
#include "core/scoped_cell.h"
#include "core/string_list.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "exec/runtime_helpers.h"
#include "exec/variable_description.h"
#include "graphics/device_selection.h"
#include "host/host_ipc.h"
#include "io/file_unit.h"
#include "io/unit_kind.h"
#include "io/unit_stream.h"
#include "io/unit_text_out.h"
#include "objects/heap.h"
#include "session/session.h"
#include "system/system_args.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::machine_of;
using namespace system_args;

const char* const kw_help[] = {"breakpoint",   "brief",         "calls",        "device",         "dlm",
                               "files",        "full",          "functions",    "heap_variables", "lambda",
                               "last_message", "level",         "lib",          "memory",         "messages",
                               "names",        "objects",       "output",       "path_cache",     "procedures",
                               "recall_commands", "routines",   "shared_memory", "source_files",  "structures",
                               "system_variables", "traceback", nullptr};

namespace {

// Each value is the position of its name in kw_help; a keyword added to that sorted list needs its
// entry at the same place here.
enum e_help_keyword : int32_t {
    HK_BREAKPOINT,
    HK_BRIEF,
    HK_CALLS,
    HK_DEVICE,
    HK_DLM,
    HK_FILES,
    HK_FULL,
    HK_FUNCTIONS,
    HK_HEAP_VARIABLES,
    HK_LAMBDA,
    HK_LAST_MESSAGE,
    HK_LEVEL,
    HK_LIB,
    HK_MEMORY,
    HK_MESSAGES,
    HK_NAMES,
    HK_OBJECTS,
    HK_OUTPUT,
    HK_PATH_CACHE,
    HK_PROCEDURES,
    HK_RECALL_COMMANDS,
    HK_ROUTINES,
    HK_SHARED_MEMORY,
    HK_SOURCE_FILES,
    HK_STRUCTURES,
    HK_SYSTEM_VARIABLES,
    HK_TRACEBACK,
};

// The exclusive topics, in the order they are tested.
constexpr int32_t help_topics[] = {HK_BREAKPOINT, HK_DEVICE,    HK_DLM,           HK_FILES,
                                   HK_HEAP_VARIABLES, HK_LAMBDA, HK_LIB,          HK_LAST_MESSAGE,
                                   HK_MESSAGES,   HK_MEMORY,    HK_ROUTINES,      HK_SHARED_MEMORY,
                                   HK_SOURCE_FILES, HK_SYSTEM_VARIABLES, HK_TRACEBACK, HK_RECALL_COMMANDS,
                                   HK_PATH_CACHE};

// Both modes are negative, so they cannot collide with a topic, whose mode is its keyword slot, 0
// or above.
constexpr int32_t mode_default = -1;
constexpr int32_t mode_calls = -2;

enum e_routine_lists : int32_t { LISTS_BOTH, LISTS_FUNCTIONS, LISTS_PROCEDURES };

// The report's unit: unit -1, or a string sink of the report's own.
class c_help_output {
public:
    // Automatic flushing is switched off for the life of the report and put back by the
    // destructor. If no unit is found the error is raised before anything has been changed.
    c_help_output(c_session& s, bool own) : own_(own) {
        if (own_) {
            unit_init(sink_);
            unit_open_string(sink_, nullptr, UK_STRING_WRITE);
            sink_.width = 1024;
            sink_.wrap_width = 1024;
            unit_ = &sink_;
        } else {
            unit_ = s.unit_by_lun(-1);
            if (!unit_) raise_error_text(E_INTERN, "no output unit");
        }
        saved_flush_ = unit_->auto_flush;
        unit_->auto_flush = 0;
    }
    ~c_help_output() {
        // A saved value of 0 is put back as 1. The flush comes before the sink is destroyed,
        // because unit_ may point at that sink.
        unit_->auto_flush = saved_flush_ ? saved_flush_ : 1;
        unit_flush(*unit_);
        if (own_) unit_destroy(sink_);
    }
    // A copy's unit_ would still point at the sink_ of the object it came from, and that sink
    // would be destroyed along with the original.
    c_help_output(const c_help_output&) = delete;
    c_help_output& operator=(const c_help_output&) = delete;

    file_unit& unit() { return *unit_; }
    void text(const std::string& t) { unit_write_text(*unit_, t.data(), t.size(), true); }
    // Text whose line ends are honoured.
    void lines(const std::string& t) { unit_write_text(*unit_, t.data(), t.size(), false); }
    void line(const std::string& t) { unit_write_line(*unit_, t.data(), t.size()); }
    void newline() { unit_newline(*unit_); }
    void take_lines(c_data& variable) { unit_string_lines(*unit_, variable); }

private:
    bool own_;
    file_unit sink_{};
    file_unit* unit_ = nullptr;
    int32_t saved_flush_ = 1;
};

// Uses shell wildcards, so "SIN*" matches "SINH". The comparison is case-sensitive, which is why
// sp_help turns the pattern to upper case first. An empty pattern accepts every name.
bool name_matches(const std::string& pattern, const char* name) {
    return pattern.empty() || fnmatch(pattern.c_str(), name, 0) == 0;
}

// Text already at or beyond the width is returned whole, never cut.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// ---- routine listings -------------------------------------------------------------------------

struct s_listing {
    bool full = false;
    bool source_files = false;
    // Tells whether NAMES was given at all, which an empty pattern cannot show; the $MAIN$ entry
    // depends on it.
    bool have_pattern = false;
    std::string pattern;
};

// Collects the matching modules first, because the column width depends on the longest name, then
// sorts them by name and writes them. In full form each routine has its own line; in short form
// the names run on and a closing newline ends them.
void list_routines(c_session& s, c_help_output& out, int32_t kind, const s_listing& l) {
    const size_t gap = l.source_files ? 5 : 1;
    out.line(kind == routine_kind_function ? "Compiled functions:" : "Compiled procedures:");
    std::vector<c_module*> listed;
    size_t longest = 0;
    const c_slot_table& table = s.table_of(kind);
    for (int32_t i = 1; i < table.size(); ++i) {
        c_prog* u = table.at(i);
        // A class's entry for an inherited method is no routine of its own.
        if (!u || u->compiled == 0 || !u->name || u->name[0] == '$' || is_inherited_stand_in(u)) continue;
        c_module* m = kind == routine_kind_function ? s.function_module(i) : s.procedure_module(i);
        // Units with no compile stamp or no code are left out, so a name that merely has a slot is
        // not listed as compiled.
        if (!m || m->compile_stamp == 0 || m->code.size == 0) continue;
        if (!name_matches(l.pattern, u->name)) continue;
        listed.push_back(m);
        longest = std::max(longest, std::string(u->name).size());
    }
    std::sort(listed.begin(), listed.end(),
              [](const c_module* a, const c_module* b) { return std::string(a->name) < std::string(b->name); });
    // With a longest name of 8 characters the column is 9 wide, or 13 when source files follow.
    const size_t width = longest + gap;
    bool wrote = false;
    // The loop above drops names starting with "$", so the main program is added here, and just
    // when a NAMES pattern was given and matches it.
    if (kind == routine_kind_procedure && l.have_pattern && name_matches(l.pattern, "$MAIN$") && s.main_module &&
        s.main_module->code.size > 0) {
        std::string piece = padded("$MAIN$", l.full ? width : gap + 6);
        if (l.source_files) piece += "   " + std::string(unit_source_file(&s, *s.main_module));
        out.text(piece);
        if (l.full) out.newline();
        wrote = true;
    }
    for (c_module* m : listed) {
        std::string piece = padded(m->name, width);
        if (l.source_files) {
            piece += "   " + std::string(unit_source_file(&s, *m));
        } else if (l.full && (m->positional_count > 0 || m->keywords.size > 0)) {
            piece += "   ";
            // Positional parameters are the first entries of variable_names; the second bound
            // keeps the loop inside that list. They are shown in lower case, whereas keywords keep
            // their stored case.
            for (uint32_t k = 0; k < m->positional_count && k < m->variable_names.size; ++k) {
                std::string lower = m->variable_names[k];
                for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
                piece += " " + lower;
            }
            for (const char* k : m->keywords) piece += " " + std::string(k);
        }
        out.text(piece);
        if (l.full) out.newline();
        wrote = true;
    }
    // In short form the last row of names is still open and must be ended before the blank line.
    if (wrote && !l.full) out.newline();
    out.newline();
}

void routine_listing(c_session& s, c_help_output& out, int32_t lists, const s_listing& l) {
    if (lists != LISTS_FUNCTIONS) list_routines(s, out, routine_kind_procedure, l);
    if (lists == LISTS_PROCEDURES) return;
    list_routines(s, out, routine_kind_function, l);
}

// ---- LIB -------------------------------------------------------------------------------------

std::string argument_counts(const c_call& call) {
    const int64_t lo = call.min_args;
    // An unlimited maximum becomes -1 and prints as "...". So 0 and 0 give "-", 2 and 2 give "2",
    // 0 and unlimited give "0 - ...", and 1 and 3 give "1 - 3".
    const int64_t hi = call.max_args == routine_any_count ? -1 : int64_t(call.max_args);
    if (lo == hi) return lo == 0 ? "-" : std::to_string(lo);
    if (lo == 0) return hi < 0 ? "0 - ..." : "0 - " + std::to_string(hi);
    return std::to_string(lo) + " - " + (hi < 0 ? std::string("...") : std::to_string(hi));
}

// Gathers the built-ins of both kinds into one sorted map, then prints each with its argument
// counts and keywords. The kind is part of the key, so a function and a procedure of the same name
// both appear.
void library_listing(c_session& s, c_help_output& out, const std::string& pattern) {
    // Keys sort as whole texts: a name followed by "=" sorts before a longer name's next letter.
    std::map<std::string, c_syscall*> entries;
    for (int32_t kind : {routine_kind_function, routine_kind_procedure}) {
        const c_slot_table& table = s.table_of(kind);
        for (int32_t i = 0; i < table.size(); ++i) {
            c_prog* u = table.at(i);
            // A class's alias of a built-in method it inherits is no routine of the library.
            if (!u || u->compiled != 0 || !u->name || !*u->name || is_inherited_stand_in(u)) continue;
            if (!name_matches(pattern, u->name)) continue;
            // The cast relies on the filter above: entries whose compiled field is 0 are the
            // built-ins.
            auto* call = static_cast<c_syscall*>(u);
            std::string key = std::string(u->name) + (kind == routine_kind_function ? "=function" : "=procedure");
            if (call->aliased && call->aliased->name)
                key += " (alias for " + std::string(call->aliased->name) + ")";
            entries.emplace(key, call);
        }
    }
    for (const auto& [key, call] : entries) {
        // Splits at the first "=" and puts a space there, so "ABS=function" prints as "ABS
        // function".
        const size_t eq = key.find('=');
        out.line(key.substr(0, eq) + " " + key.substr(eq + 1));
        out.line("positional parameters: " + argument_counts(*call));
        std::string keywords = "keyword parameters: ";
        for (const char* k : call->keywords) keywords += std::string(k) + " ";
        out.line(keywords);
        out.newline();
    }
}

// ---- the other topics ---------------------------------------------------------------------------

void memory_report(c_session& s, c_help_output& out) {
    int64_t current = 0, peak = 0, allocations = 0, frees = 0;
    mem_stats_read(current, peak, allocations, frees);
    // Heap slots are counted at 32 bytes each and added to both figures, so 1000 slots raise used
    // and max alike by 32000.
    const int64_t heap_bytes = s.heap ? 32 * int64_t(s.heap->slot_count()) : 0;
    char line[160];
    std::snprintf(line, sizeof line, "memory used: %11lld, memory max: %11lld, alloc: %9lld, free: %9lld",
                  static_cast<long long>(current + heap_bytes), static_cast<long long>(peak + heap_bytes),
                  static_cast<long long>(allocations), static_cast<long long>(frees));
    out.line(line);
}

// Writes the two counts, and stops there for HELP_BRIEF; otherwise it goes on to describe each
// live heap variable in the order given by object_ids.
void heap_report(c_machine& m, c_session& s, c_help_output& out, uint32_t flags) {
    c_heap* heap = s.heap;
    const uint32_t pointers = heap ? heap->count_pointers() : 0, objects = heap ? heap->count_objects() : 0;
    out.line("Heap Variables:");
    out.line("    # Pointer: " + std::to_string(pointers));
    out.text("    # Object : " + std::to_string(objects));
    if (pointers != 0 || objects != 0) out.newline();
    if (flags & HELP_BRIEF) return;
    out.newline();
    if (!heap) return;
    // object_ids writes into this buffer, so it is sized to the full slot count beforehand.
    std::vector<uint32_t> order(heap->slot_count());
    heap->object_ids(order.data());
    for (uint32_t slot : order) {
        // Slots out of range or with id 0 hold no variable and are passed over.
        if (slot >= heap->slot_count() || heap->slot(slot).id == 0) continue;
        c_data& cell = heap->cell(slot);
        const uint32_t kind = cell.storage_kind();
        if (kind != STORAGE_PTR_HEAP && kind != STORAGE_OBJ_HEAP) continue;
        const s_heap_name name = heap->variable_name(&cell);
        // The name arrives as a pointer and a length; the temporary string adds the terminator and
        // lives until the call returns. HELP_FULL is masked out, so it does not reach the
        // description of a single variable.
        help_heap_variable(m, out.unit(), std::string(name.text, name.length).c_str(), cell, int64_t(slot),
                           flags & ~uint32_t(HELP_FULL));
    }
}

void lambda_report(c_session& s, c_help_output& out) {
    out.line("Lambda Routines:");
    // This number is the session's counter, not a count of the rows that follow.
    out.line("  Number of routines: " + std::to_string(s.lambda_counter));
    for (int32_t kind : {routine_kind_procedure, routine_kind_function}) {
        const c_name_index<uint32_t>& map = kind == routine_kind_function ? s.lambda_functions : s.lambda_procedures;
        s_name_iter<c_name_index<uint32_t>> it;
        it.init(map, 1);
        while (it.next()) {
            c_prog* u = s.table_of(kind).at(int32_t(it.value));
            // A slot without a unit or a name gives an empty name, and its row is still written.
            const std::string name = u && u->name ? u->name : "";
            out.line("  " + padded(name, 17) + it.name);
        }
        it.end();
    }
}

void message_report(c_session& s, c_help_output& out) {
    c_out_buff text;
    list_msg_blocks(s.message_blocks, text);
    // Goes through lines, not text, so the breaks between the listed blocks are kept.
    out.lines(std::string(text.text(), text.length()));
}

void breakpoint_report(c_session& s, c_help_output& out) {
    out.line("Index       Line    File");
    for (uint64_t i = 0; i < s.breakpoints.size; ++i) {
        const s_breakpoint& b = s.breakpoints[i];
        if (!b.active) continue;
        char head[40];
        // The index is the position in the breakpoint table, so numbers may jump: with entry 1
        // inactive, the rows show 0 and 2.
        std::snprintf(head, sizeof head, "%-8d%8d    ", int32_t(i), b.line);
        out.line(std::string(head) + s.source_file_name(uint32_t(b.source_id)));
    }
}

void calls_report(c_machine& m, c_session& s, c_data& variable) {
    std::vector<std::string> entries;
    // Innermost first, down to the main program's frame, as the traceback lists them.
    for (const s_call_frame* f = m.frame; m.frame && f >= m.frames; --f) {
        const c_module* module = as_module(f->unit);
        if (!module) continue;
        std::string entry = module == s.main_module ? "$MAIN$" : module->name;
        // The line word's low half is the line number.
        const int32_t line = static_cast<int32_t>(static_cast<uint32_t>(uint64_t(f->line)));
        if (line > 0) entry += " <" + std::string(unit_source_file(&s, *module)) + "( " + std::to_string(line) + ")>";
        entries.push_back(entry);
    }
    s_scoped_cell out;
    if (entries.empty()) {
        out.cell.set_empty_string();
    } else {
        out.cell.make_vector(STRING, int64_t(entries.size()), false);
        auto* t = static_cast<c_string<32>*>(out.cell.address());
        for (size_t i = 0; i < entries.size(); ++i) t[i].assign(entries[i].data(), uint32_t(entries[i].size()));
    }
    // The old value is released after the new one is complete, so an error while building leaves
    // the variable as it was.
    variable.release();
    variable.move(out.cell);
}

// Describes the open units among those named, in argument order, or those from 1 to 127 when none
// is named. Nothing is written if no unit qualifies, not even the heading.
void files_report(c_arg& arg, c_session& s, c_help_output& out) {
    std::vector<file_unit*> units;
    if (arg.n_args > 0) {
        for (int32_t i = 0; i < arg.n_args; ++i) {
            if (!arg.args[i]) continue;
            file_unit* u = s.unit_by_lun(to_i4_strict(follow(arg.args[i]), i + 1));
            if (u && u->open) units.push_back(u);
        }
    } else {
        for (int32_t lun = 1; lun <= 127; ++lun)
            if (file_unit* u = s.unit_by_lun(lun); u && u->open) units.push_back(u);
    }
    std::vector<std::string> rows[3];
    // The minimum of 11 keeps the unsigned "widest - 9" below from wrapping round. At 11 the
    // heading puts "Name" after 16 + 2 = 18 characters, and a row puts its name after the unit
    // text plus 13, so they line up for a unit text of 5.
    size_t widest = 11;
    for (file_unit* u : units) {
        c_string_list texts{};
        texts.init();
        unit_describe(*u, texts);
        // Missing texts become empty strings, so the three columns keep equal lengths and can
        // share one index.
        for (uint32_t k = 0; k < 3; ++k) rows[k].emplace_back(k < texts.count ? texts.at(k) : "");
        texts.release();
        widest = std::max(widest, rows[1].back().size());
    }
    if (units.empty()) return;
    out.line("Unit Attributes " + std::string(widest - 9, ' ') + "Name");
    for (size_t i = 0; i < units.size(); ++i) out.line(rows[0][i] + padded(rows[1][i], widest + 2) + rows[2][i]);
}

void system_variable_report(c_machine& m, c_session& s, c_help_output& out, uint32_t flags,
                            const std::string& pattern) {
    std::vector<std::pair<std::string, uint32_t>> found;
    s_name_iter<c_name_index<uint32_t>> it;
    it.init(s.sysvars.sysvar_names, 1);
    while (it.next())
        if (name_matches(pattern, it.name)) found.emplace_back(it.name, it.value);
    it.end();
    // Sorting the collected pairs makes the output independent of the order in which the index is
    // walked.
    std::sort(found.begin(), found.end());
    // The brief form prints padded names that share lines; the other form describes each variable
    // with its value.
    if (flags & HELP_BRIEF) {
        size_t longest = 0;
        for (const auto& f : found) longest = std::max(longest, f.first.size());
        for (const auto& f : found) out.text("  " + padded(f.first, longest));
        out.newline();
        return;
    }
    for (const auto& f : found) help_variable(m, out.unit(), f.first.c_str(), s.sysvars.cell(f.second), 0, flags);
}

void path_cache_report(c_session& s, c_help_output& out) {
    s_name_iter<c_name_index<uint32_t>> it;
    it.init(s.path_cache, 1);
    while (it.next()) {
        // The index maps a path to a position in dir_caches; positions out of range or empty are
        // skipped.
        if (it.value >= s.dir_caches.size() || !s.dir_caches[it.value]) continue;
        out.line(std::string(it.name) + ": " + std::to_string(s.dir_caches[it.value]->files.count));
    }
    it.end();
}

void shared_memory_report(c_session& s, c_help_output& out) {
    s_name_iter<c_name_index<uint32_t>> it;
    it.init(s.shared_memory, 1);
    while (it.next()) {
        // As in path_cache_report, the name leads to a record number that must be in range and
        // filled before it is used.
        if (it.value >= s.shared_memory_records.size || !s.shared_memory_records[it.value]) continue;
        const c_host_text text = shm_describe(*static_cast<s_shm_segment*>(s.shared_memory_records[it.value]));
        out.line(padded(it.name, 31) + text.c_str());
    }
    it.end();
}

}  // namespace

// Settles flags, pattern and mode first, so that keyword errors are raised before any report text
// is written. Then it opens the output, runs one report, and finally moves collected lines into
// OUTPUT.
void sp_help(c_arg& arg) {
    const c_routine_name_scope scope(arg, "SP_HELP");
    c_session& s = session_of(arg);
    c_machine& m = machine_of(arg);
    s.apply_columns();

    uint32_t flags = 0;
    if (flag(arg, HK_BRIEF)) flags |= HELP_BRIEF;
    if (flag(arg, HK_FULL)) flags |= HELP_FULL;
    // With positional arguments STRUCTURES and OBJECTS may be given together; without them they
    // exclude each other.
    if (arg.n_args > 0) {
        if (flag(arg, HK_STRUCTURES)) flags |= HELP_STRUCTURES;
        if (flag(arg, HK_OBJECTS)) flags |= HELP_OBJECTS;
    } else {
        const int32_t which = routine_args::exclusive_keyword_slot(arg, {HK_STRUCTURES, HK_OBJECTS});
        if (which == HK_STRUCTURES) flags |= HELP_STRUCTURES;
        if (which == HK_OBJECTS) flags |= HELP_OBJECTS;
    }
    s_listing listing;
    if (c_data* names = defined_keyword(arg, HK_NAMES)) {
        listing.pattern = upper_text(text_of(*names, keyword_position(HK_NAMES)));
        listing.have_pattern = true;
    }
    int32_t mode = mode_default;
    for (int32_t topic : help_topics) {
        if (!flag(arg, topic)) continue;
        // The mode still holds the earlier topic, so the error can name both clashing keywords.
        if (mode != mode_default) routine_args::raise_keyword_clash(arg, mode, topic);
        mode = topic;
    }
    // CALLS and OUTPUT count by their presence.
    const bool calls = routine_args::keyword(arg, HK_CALLS) != nullptr;
    if (mode == HK_SOURCE_FILES) flags |= HELP_FULL;
    if (mode != mode_default && calls) routine_args::raise_keyword_clash(arg, mode, HK_CALLS);
    if (mode == mode_default && calls) mode = mode_calls;
    int32_t lists = LISTS_BOTH;
    // Setting the mode to HK_ROUTINES also earns HELP_FULL in the branch further down, so a
    // functions listing shows parameters just as a procedures listing does.
    if (flag(arg, HK_FUNCTIONS)) {
        mode = HK_ROUTINES;
        lists = LISTS_FUNCTIONS;
    }
    int32_t level = 0;
    if (c_data* l = defined_keyword(arg, HK_LEVEL)) level = to_i4_strict(*l, keyword_position(HK_LEVEL));
    c_data* output = routine_args::keyword(arg, HK_OUTPUT);
    // OUTPUT must be something that can be assigned to; checking it here spares running a report
    // whose text could not be stored.
    if (output && !arg_is_variable(output)) raise_error_cell(E_NAMED, output);
    if (flag(arg, HK_PROCEDURES)) {
        mode = HK_ROUTINES;
        lists = LISTS_PROCEDURES;
        flags |= HELP_FULL;
    } else if (mode == HK_ROUTINES) {
        flags |= HELP_FULL;
    }

    // Returns before c_help_output is built, so neither unit -1 nor an OUTPUT variable is touched.
    if (mode == mode_calls) {
        calls_report(m, s, *routine_args::keyword(arg, HK_CALLS));
        return;
    }
    c_help_output out(s, output != nullptr);
    listing.full = (flags & HELP_FULL) != 0;
    // Null means no NAMES keyword, which stays distinct from a pattern that is given but empty.
    const char* pattern = listing.have_pattern ? listing.pattern.c_str() : nullptr;
    switch (mode) {
        case mode_default: {
            c_exec* module = m.module_at_level(level, nullptr);
            if (arg.n_args > 0) {
                // One operand per argument is read from the calling instruction, for
                // help_arguments to use beside the values. They stay 0 when the frame has no
                // caller.
                std::vector<uint64_t> operands(size_t(arg.n_args), 0);
                if (arg.caller)
                    for (int32_t i = 0; i < arg.n_args; ++i)
                        operands[size_t(i)] = arg.caller[call_layout::argument_unit(i)].operand();
                help_arguments(m, out.unit(), flags, pattern, module, level, arg.n_args, operands.data(), arg.args);
                break;
            }
            help_listing(m, out.unit(), flags, pattern, module, level);
            // The routine lists follow just the plain listing of a level; STRUCTURES, OBJECTS or a
            // NAMES pattern leaves them out.
            if (!(flags & (HELP_STRUCTURES | HELP_OBJECTS)) && !listing.have_pattern) {
                // Forces the short form here, so HELP_FULL affects the variables above but not
                // these lists.
                listing.full = false;
                routine_listing(s, out, LISTS_BOTH, listing);
            }
            break;
        }
        case HK_ROUTINES:
        case HK_SOURCE_FILES:
            listing.source_files = mode == HK_SOURCE_FILES;
            routine_listing(s, out, lists, listing);
            break;
        case HK_LIB: library_listing(s, out, listing.pattern); break;
        case HK_MEMORY: memory_report(s, out); break;
        case HK_HEAP_VARIABLES:
            if (!(flags & HELP_BRIEF)) flags |= HELP_FULL;
            heap_report(m, s, out, flags);
            break;
        case HK_LAMBDA: lambda_report(s, out); break;
        case HK_LAST_MESSAGE: out.lines(std::string(s.last_error.text(), s.last_error.length())); break;
        case HK_MESSAGES: message_report(s, out); break;
        case HK_TRACEBACK: m.print_traceback(&out.unit(), "", 0); break;
        case HK_BREAKPOINT: breakpoint_report(s, out); break;
        case HK_DEVICE:
            // The line break is part of the text, because lines adds no ending of its own as line
            // does.
            out.lines("Available devices: " + device_list_text() + "\n");
            out.lines(current_device_help(s));
            break;
        case HK_DLM: break;  // nothing loads libraries
        case HK_FILES: files_report(arg, s, out); break;
        case HK_SHARED_MEMORY: shared_memory_report(s, out); break;
        case HK_SYSTEM_VARIABLES: system_variable_report(m, s, out, flags, listing.pattern); break;
        case HK_RECALL_COMMANDS:
            // The console keeps no recall list: it is the windowed console's.
            out.line("Recall buffer size: 0");
            break;
        case HK_PATH_CACHE: path_cache_report(s, out); break;
        default: break;
    }
    // Must run while out is alive, since its destructor destroys the sink holding the lines.
    // OUTPUT is released last, after the report has finished, so a report that describes that same
    // variable still sees its old value.
    if (output) {
        s_scoped_cell lines;
        out.take_lines(lines.cell);
        output->release();
        output->move(lines.cell);
    }
}

}  // namespace tl
