#include "system/session_record_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_files.h"
#include "host/host_time.h"
#include "io/file_unit.h"
#include "io/input_transfer.h"
#include "io/io_routine_support.h"
#include "io/unit_kind.h"
#include "io/unit_stream.h"
#include "io/unit_table.h"
#include "io/unit_text_out.h"
#include "session/routine_registry.h"
#include "session/system_variables.h"
#include "system/builtin_call.h"
#include "system/system_args.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace tl {

using routine_args::follow;
using routine_args::keyword;
using routine_args::machine_of;
using system_args::defined_keyword;
using system_args::session_of;
using system_args::text_of;

const char* const kw_doc_library[] = {"directory", "multi", "print", nullptr};
const char* const kw_restore[] = {"description", "filename", "names", "relaxed_structure_assignment", "verbose",
                                  nullptr};
const char* const kw_save[] = {"all",    "compress", "description",      "filename",  "names",
                               "routines", "system_variables", "variables", "verbose", "xdr", nullptr};

namespace {

enum e_save_kw : int32_t {
    KW_SAVE_ALL, KW_SAVE_COMPRESS, KW_SAVE_DESCRIPTION, KW_SAVE_FILENAME, KW_SAVE_NAMES, KW_SAVE_ROUTINES,
    KW_SAVE_SYSTEM_VARIABLES, KW_SAVE_VARIABLES, KW_SAVE_VERBOSE, KW_SAVE_XDR,
};
enum e_restore_kw : int32_t {
    KW_RESTORE_DESCRIPTION, KW_RESTORE_FILENAME, KW_RESTORE_NAMES, KW_RESTORE_RELAXED, KW_RESTORE_VERBOSE,
};
enum e_doc_kw : int32_t { KW_DOC_DIRECTORY, KW_DOC_MULTI, KW_DOC_PRINT };

constexpr int32_t history_rows = 20;
bool notice_due = true;

c_data& journal_sysvar(c_session& s) {
    c_data* v = system_variables(s).find("!JOURNAL");
    if (!v) raise_error_text(E_INTERN, "no !JOURNAL");
    return *v;
}

void write_out_line(const std::string& line) { unit_write_line(unit_by_lun(-1), line.data(), line.size()); }

// The library procedure by name: already compiled, or compiled from the search path; 0 when
// there is none.
int32_t library_procedure(c_session& s, const char* name) {
    return resolve_routine(s, name, routine_kind_procedure, 2, true);
}

[[noreturn]] void missing_library_routine(const char* name) {
    if (notice_due) {
        notice_due = false;
        const char* lines[] = {
            "---------------------------------------------------------------------------",
            "SAVE and RESTORE keep their files through the procedures CMSAVE and",
            "CMRESTORE of the routine library (cmsave.pro and cmrestore.pro). They are",
            "looked for on !PATH and were not found there: add the library's directory",
            "to !PATH to save and restore variables.",
            "",
            "---------------------------------------------------------------------------",
        };
        for (const char* l : lines) write_out_line(l);
    }
    raise_error_text(E_NOCOMP, name);
}

// The keyword pairs handed on to a library procedure: each keyword that passes the KEYWORD_SET
// test, with the caller's own value.
struct s_keyword_pairs {
    std::vector<const char*> names;
    std::vector<c_data*> values;
    void add_if_set(c_arg& arg, int32_t slot, const char* name) {
        c_data* v = keyword(arg, slot);
        if (!keyword_is_set(v)) return;
        add(v, name);
    }
    void add(c_data* value, const char* name) {
        names.push_back(global_symbols->intern_cstr(name, true));
        values.push_back(value);
    }
};

// The units a failed library procedure left open on a file are closed (never raising).
void close_units_on(const c_host_text& file) {
    if (!global_lun_table) return;
    const c_host_text path = full_path(file.c_str());
    for (int32_t lun = 1; lun <= lun_last; ++lun) {
        file_unit* u = global_lun_table->entry(lun);
        if (!u || !u->open || std::string_view(u->path.text(), u->path.length()) != path.view()) continue;
        try {
            unit_close(*u);
        } catch (...) {
        }
    }
}

// A number is no save file's name: refused by SAVE or RESTORE, as written, rather than padded
// to a name by the library (which wrote or looked for "       1").
void refuse_number_file_name(c_data* value) {
    if (!value) return;
    c_data& file = follow(value);
    if (!file.is_defined() || file.type() == STRING) return;
    s_scoped_cell text;
    convert_value_into(file.type(), file, STRING, text.cell);
    const auto* t = static_cast<const c_string<32>*>(text.cell.address());
    std::string name(t->text(), t->length());
    const size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    raise_error_text(IO_OPEN, name.c_str());
}

// The file SAVE writes: FILENAME's first text, else the library's default name; empty when
// FILENAME is set but holds no text, which the library then judges.
std::string save_target(c_data* filename) {
    if (!keyword_is_set(filename)) return "tlsave.dat";
    const c_data& v = follow(filename);
    if (v.type() != STRING) return {};
    const auto* t = static_cast<const c_string<32>*>(v.address());
    return std::string(t->text(), t->length());
}

// The library procedure called with the positional values and the keyword pairs; its errors
// reach the caller of SAVE or RESTORE.
void forward(c_arg& arg, int32_t procedure, std::vector<c_data*> values, const s_keyword_pairs& keywords) {
    machine_of(arg).call_procedure_with_keywords(procedure, int32_t(values.size()), values.data(),
                                                 int32_t(keywords.names.size()), keywords.names.data(),
                                                 keywords.values.data());
}

void document_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return;
    write_out_line("----- Documentation for " + path);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line[0] == ';' && line[1] == '+') {
            open = true;
            continue;
        }
        if (line.size() >= 2 && line[0] == ';' && line[1] == '-') {
            open = false;
            continue;
        }
        if (open) write_out_line(line.empty() ? line : line.substr(1));
    }
}

// DOC_LIBRARY without a name asks for one at the console.
std::string ask_routine_name() {
    file_unit& u = unit_by_lun(0);
    u.prompt.assign_cstr("Routine name (* for all): ");
    s_scoped_cell answer;
    answer.cell.set_string_cstr("");
    c_data* variables[] = {&answer.cell};
    try {
        read_values(u, 1, variables, nullptr, 1);
    } catch (...) {
        u.prompt.clear();
        throw;
    }
    unit_drop_line(u);
    u.prompt.clear();
    return text_of(answer.cell, 1);
}

// Closes a unit whose write failed; the error of that write is the one reported.
void close_quietly(file_unit& u) noexcept {
    try {
        unit_close(u);
    } catch (...) {
        // The stream is already given up; its close can only repeat the failure.
    }
    u.free = 1;
}

}  // namespace

void sp_journal(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_JOURNAL");
    c_session& s = session_of(arg);
    c_data& sysvar = journal_sysvar(s);
    const bool has_text = arg.n_args > 0 && arg.args[0];
    const int64_t open_lun = sysvar.is_defined() ? to_i8(sysvar) : 0;
    if (open_lun > 0) {
        file_unit& u = unit_by_lun(int32_t(open_lun));
        if (has_text) {
            const std::string text = text_of(follow(arg.args[0]), 1);
            if (journal_unit == &u) journal_write_line(text.data(), text.size());
            else unit_write_line(u, text.data(), text.size());
            return;
        }
        // The journal ends even when its last write fails; output left unfinished (ended
        // with $) gets its line end, as when the session ends.
        sysvar.set_long(0);
        if (journal_unit == &u && u.open && u.column != 0) {
            try {
                unit_newline(u);
            } catch (...) {
                journal_link_set(nullptr);
                close_quietly(u);
                throw;
            }
        }
        journal_link_set(nullptr);
        unit_close(u);
        return;
    }
    std::string name = has_text ? text_of(follow(arg.args[0]), 1) : std::string();
    if (name.empty()) name = "tlsave.pro";
    if (!global_lun_table) raise_error(E_UNITFREE);
    const int32_t lun = global_lun_table->get_free_lun();
    file_unit& u = unit_by_lun(lun);
    try {
        unit_open(u, name.c_str(), UK_FILE_WRITE, 0);
    } catch (...) {
        u.free = 1;
        throw;
    }
    // Every line journalled is in the file at once: a session that is hung up, terminated or
    // crashes loses none of them.
    unit_write_through(u);
    // The journal holds what was typed: only its owner reads it.
    change_mode(name.c_str(), 0600);
    const int32_t width = unit_by_lun(-2).width + 1;
    u.width = width;
    u.wrap_width = width;
    const std::time_t now = std::time_t(now_seconds());
    char date[64] = {};
    ctime_r(&now, date);
    std::string date_line = std::string("; Date: ") + date;
    if (!date_line.empty() && date_line.back() == '\n') date_line.pop_back();
    const std::string header[] = {
        "; Tamrel Language 0.79.53linux amd64 m64 f64",
        std::string("; Working directory: ") + current_dir().c_str(),
        date_line,
        ";",
    };
    try {
        for (const std::string& line : header) unit_write_line(u, line.data(), line.size());
    } catch (...) {
        // A file that takes no header is no journal: nothing stays open under !JOURNAL.
        close_quietly(u);
        throw;
    }
    journal_link_set(&u);
    sysvar.set_long(lun);
}

void sf_recall_commands(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_RECALL_COMMANDS");
    // The console keeps no history of its own to hand out; only the windowed console does.
    s_scoped_cell out;
    out.cell.make_vector(STRING, history_rows, false);
    arg.result->move(out.cell);
}

void sp_save(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_SAVE");
    c_session& s = session_of(arg);
    if (keyword_is_set(keyword(arg, KW_SAVE_ROUTINES))) raise_error_text(E_INTERN, "CMSAVE cannot save routines.");
    if (keyword_is_set(keyword(arg, KW_SAVE_SYSTEM_VARIABLES)))
        raise_error_text(E_INTERN, "CMSAVE cannot save system variables.");
    // The file is written beside its target and renamed into place, so a SAVE that fails leaves
    // the old file as it was.
    refuse_number_file_name(keyword(arg, KW_SAVE_FILENAME));
    const std::string target = save_target(keyword(arg, KW_SAVE_FILENAME));
    s_keyword_pairs keywords;
    keywords.add_if_set(arg, KW_SAVE_ALL, "ALL");
    keywords.add_if_set(arg, KW_SAVE_DESCRIPTION, "DESCRIPTION");
    s_scoped_cell part_name;
    if (target.empty()) keywords.add_if_set(arg, KW_SAVE_FILENAME, "FILENAME");
    else keywords.add(&part_name.cell, "FILENAME");
    keywords.add_if_set(arg, KW_SAVE_NAMES, "NAMES");
    keywords.add_if_set(arg, KW_SAVE_VERBOSE, "VERBOSE");
    std::vector<c_data*> values(arg.args, arg.args + arg.n_args);
    // Compiling the library file reuses the call's argument buffers: everything is taken first.
    const int32_t procedure = library_procedure(s, "CMSAVE");
    if (procedure <= 0) missing_library_routine("CMSAVE");
    if (target.empty()) {
        forward(arg, procedure, values, keywords);
        return;
    }
    c_host_text part;
    const int fd = file_create_beside(target.c_str(), part);
    if (fd < 0) raise_error_text(IO_OPEN, target.c_str());
    ::close(fd);
    part_name.cell.set_string(part.c_str(), part.length());
    try {
        forward(arg, procedure, values, keywords);
    } catch (...) {
        close_units_on(part);
        ::unlink(part.c_str());
        throw;
    }
    if (::rename(part.c_str(), target.c_str()) != 0) {
        ::unlink(part.c_str());
        raise_error_text(E_OVER, target.c_str());
    }
}

void sp_restore(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_RESTORE");
    c_session& s = session_of(arg);
    std::vector<c_data*> values;
    s_keyword_pairs keywords;
    keywords.add_if_set(arg, KW_RESTORE_DESCRIPTION, "DESCRIPTION");
    if (c_data* f = keyword(arg, KW_RESTORE_FILENAME); keyword_is_set(f)) {
        if (arg.n_args == 0) values.push_back(f);
        else keywords.add_if_set(arg, KW_RESTORE_FILENAME, "FILENAME");
    }
    keywords.add_if_set(arg, KW_RESTORE_NAMES, "NAMES");
    keywords.add_if_set(arg, KW_RESTORE_RELAXED, "RELAXED_STRUCTURE_ASSIGNMENT");
    keywords.add_if_set(arg, KW_RESTORE_VERBOSE, "VERBOSE");
    values.insert(values.end(), arg.args, arg.args + arg.n_args);
    if (!values.empty()) refuse_number_file_name(values[0]);
    const int32_t procedure = library_procedure(s, "CMRESTORE");
    if (procedure <= 0) missing_library_routine("CMRESTORE");
    forward(arg, procedure, values, keywords);
}

void sp_doc_library(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_DOC_LIBRARY");
    c_session& s = session_of(arg);
    const std::string name = arg.n_args == 0 || !arg.args[0] ? ask_routine_name() : text_of(follow(arg.args[0]), 1);
    if (keyword_is_set(keyword(arg, KW_DOC_PRINT))) raise_error_text(E_NOTIMP, "PRINT");
    std::string path;
    if (c_data* d = defined_keyword(arg, KW_DOC_DIRECTORY)) path = text_of(*d, -(KW_DOC_DIRECTORY + 1));
    if (path.empty()) {
        path = ".";
        if (c_data* p = system_variables(s).find("!PATH"); p && p->is_defined() && p->type() == STRING)
            path += ":" + text_of(*p, 1);
    }
    std::vector<std::string> dirs;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == ':' || path[i] == ';') {
            if (i > start) dirs.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    std::string lower = name;
    for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const std::string& dir : dirs) {
        // The lower-cased name first; FILE_SEARCH then finds the name in any case.
        std::string direct = dir + "/" + lower + ".pro";
        if (name != "*" && file_info(direct.c_str()).exists) {
            document_file(direct);
            continue;
        }
        s_scoped_cell pattern, found;
        const std::string text = dir + "/" + (name == "*" ? std::string("*") : name) + ".pro";
        pattern.cell.set_string(text.data(), uint32_t(text.size()));
        c_data fold_case;
        fold_case.set_long(1);
        call_builtin_function(arg, "FILE_SEARCH", {&pattern.cell}, {{"FOLD_CASE", &fold_case}}, found.cell);
        fold_case.undef();
        if (found.cell.type() != STRING) continue;
        for (int64_t i = 0; i < found.cell.n_elements(); ++i) {
            const c_string<32>* t = found.cell.is_array() ? static_cast<c_string<32>*>(element_address(found.cell, i))
                                                          : found.cell.string_object();
            if (t && t->length()) document_file(std::string(t->text(), t->length()));
        }
    }
}

}  // namespace tl
