/*
 * Builds and splits path names as text, without checking that any of them exist. Apart from the
 * PATH_SEP routine, each entry point copies its path argument into std::string values, edits them
 * in a loop and stores them in the result cell, using set_strings_like wherever several names can
 * come back. Keywords are fetched by slot number, so the name tables and the numbers used in the
 * routines have to stay in step.
 */
#include "io/path_routines.h"

#include "convert/cell_access.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "io/console_port.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "session/system_variables.h"

#include <vector>

namespace tl {

using routine_args::keyword;

// sf_filepath reads these by position: 0 root, 1 subdirectory, 2 terminal, 3 tmp. Moving a name
// means changing the numbers there, including the negative error positions.
const char* const kw_filepath[] = {"root_dir", "subdirectory", "terminal", "tmp", nullptr};
const char* const kw_file_basename[] = {"fold_case", nullptr};
const char* const kw_file_dirname[] = {"mark_directory", nullptr};
const char* const kw_path_sep[] = {"parent_directory", "search_path", nullptr};

namespace {

constexpr char sep = path_separator;

// True for an empty string as well, which is why dirname_of handles the empty path first.
bool only_separators(const std::string& p) { return p.find_first_not_of(sep) == std::string::npos; }

void drop_trailing_separators(std::string& p) {
    while (!p.empty() && p.back() == sep) p.pop_back();
}

std::string basename_of(const std::string& path) { return std::string(path_basename(path.c_str()).view()); }

// Gives an empty string unless !DIR is a defined scalar string; sf_filepath then builds its prefix
// from the subdirectories alone.
std::string system_dir() {
    c_sysvar_table* vars = system_variables();
    if (!vars) return {};
    c_data* dir = vars->find("!DIR");
    if (!dir || !dir->is_defined() || dir->type() != STRING || dir->is_array()) return {};
    const c_string<32>* s = dir->string_object();
    return std::string(s->text(), s->length());
}

}  // namespace

// Trailing separators go before the search, so "/a//b/" becomes "/a//b", is cut after the last
// separator to "/a//" and ends as "/a". For "/a" the cut leaves only "/", which is trimmed to
// nothing and restored as the root. The result is never empty.
std::string dirname_of(const std::string& path) {
    if (path.empty()) return ".";
    if (only_separators(path)) return std::string(1, sep);
    std::string p = path;
    drop_trailing_separators(p);
    const size_t k = p.rfind(sep);
    if (k == std::string::npos) return ".";
    p.resize(k + 1);
    drop_trailing_separators(p);
    return p.empty() ? std::string(1, sep) : p;
}

void sf_filepath(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILEPATH");
    int32_t terminal = 0, tmp = 0;
    keyword_flag(keyword(arg, 2), terminal);
    keyword_flag(keyword(arg, 3), tmp);
    std::string root;
    if (c_data* r = keyword(arg, 0); r && r->is_defined()) {
        check_scalar(*r, -1);
        root = single_string(*r, -1);
    }
    std::vector<std::string> subdirs;
    if (c_data* s = keyword(arg, 1); s && s->is_defined()) subdirs = string_elements(*s, -2);
    // TERMINAL answers before the argument count is checked, so this is the one form that works
    // without a file name.
    if (terminal) {
        if (console_window) raise_error(E_NOTERM);
        arg.result->set_string_cstr("/dev/tty");
        return;
    }
    if (arg.n_args < 1) raise_error(E_ARGFEW);
    std::vector<std::string> names = string_elements(*arg.args[0], 1);
    std::string sub;
    // TMP replaces ROOT_DIR and leaves SUBDIRECTORY out, although both were already read and
    // checked above.
    if (tmp) {
        root = std::string(temp_dir().view());
    } else {
        if (root.empty()) root = system_dir();
        for (size_t i = 0; i < subdirs.size(); ++i) {
            if (i) sub.push_back(sep);
            sub += subdirs[i];
        }
    }
    std::string prefix;
    if (root.empty()) prefix = sub;
    else if (root.back() == sep) prefix = root + sub;
    else prefix = root + sep + sub;
    // With root "/usr" and subdirectories "lib" and "x", the prefix is "/usr/lib/x" and gains its
    // last "/" here. Without subdirectories it is already "/usr/", so nothing is added.
    if (!sub.empty() && sub != std::string(1, sep)) prefix.push_back(sep);
    for (std::string& n : names) n = prefix + n;
    if (names.size() == 1) {
        arg.result->set_string(names[0].data(), uint32_t(names[0].size()));
        return;
    }
    set_strings_like(*arg.result, *arg.args[0], names);
}

void sf_file_basename(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_BASENAME");
    std::vector<std::string> paths = string_elements(*arg.args[0], 1);
    std::string suffix;
    if (arg.n_args > 1) suffix = single_string(*arg.args[1], 2);
    const bool fold = routine_args::flag(arg, 0);
    if (fold)
        for (char& c : suffix) c = char(char_to_upper(uint8_t(c)));
    for (std::string& p : paths) {
        std::string base = basename_of(p);
        // The suffix must be shorter than the name, so a name is never stripped to nothing: ".pro"
        // removed from "a.pro" gives "a", but ".pro" itself stays.
        if (!suffix.empty() && suffix.size() < base.size()) {
            std::string tail = base.substr(base.size() - suffix.size());
            // Only the copied tail is folded; the returned name keeps its own case.
            if (fold)
                for (char& c : tail) c = char(char_to_upper(uint8_t(c)));
            if (tail == suffix) base.resize(base.size() - suffix.size());
        }
        p = std::move(base);
    }
    set_strings_like(*arg.result, *arg.args[0], paths);
}

void sf_file_dirname(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_DIRNAME");
    std::vector<std::string> paths = string_elements(*arg.args[0], 1);
    const bool mark = routine_args::flag(arg, 0);
    for (std::string& p : paths) {
        p = dirname_of(p);
        // back() is valid because dirname_of never returns an empty string, and the test keeps the
        // root from becoming "//".
        if (mark && p.back() != sep) p.push_back(sep);
    }
    set_strings_like(*arg.result, *arg.args[0], paths);
}

void sf_file_expand_path(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_EXPAND_PATH");
    std::vector<std::string> paths = string_elements(*arg.args[0], 1);
    // An empty path stands for the current directory.
    for (std::string& p : paths) p = std::string(p.empty() ? current_dir().view() : full_path(p.c_str()).view());
    set_strings_like(*arg.result, *arg.args[0], paths);
}

void sf_path_sep(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_PATH_SEP");
    const bool parent = routine_args::flag(arg, 0), search = routine_args::flag(arg, 1);
    if (parent && search) raise_keyword_clash("PARENT_DIRECTORY", "SEARCH_PATH");
    arg.result->set_string_cstr(parent ? ".." : search ? ":" : "/");
}

}  // namespace tl
