/*
 * Builds the path of an application's directory below the home directory, creates the levels that
 * are missing, and returns the path as a string. Both routines read the author and application
 * texts and hand their own table of keyword slots to restricted_path, which collects the version
 * text and the flag bits. app_user_dir_path then assembles the name, taking the platform suffixes
 * from !VERSION, and checks each level before going one deeper.
 */
#include "system/app_user_dir_routines.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "session/system_variables.h"

#include <cctype>

namespace tl {

using routine_args::keyword;

// The order is fixed by dir_slots, which addresses these names by index: restrict_appversion is 2
// and restrict_vuv_release is 8. A name inserted in between needs the slots changed with it.
const char* const kw_app_user_dir[] = {
    "author_readme_text",        "author_readme_version", "restrict_appversion", "restrict_arch", "restrict_family",
    "restrict_file_offset_bits", "restrict_memory_bits",  "restrict_os",         "restrict_vuv_release", nullptr};
// query_slots relies on this order in the same way, with the restrict_ names at 9 to 15.
const char* const kw_app_user_dir_query[] = {
    "count",           "exclude_current",     "query_appversion",  "query_arch",
    "query_family",    "query_file_offset_bits", "query_memory_bits", "query_os",
    "query_vuv_release", "restrict_appversion", "restrict_arch",     "restrict_family",
    "restrict_file_offset_bits", "restrict_memory_bits", "restrict_os", "restrict_vuv_release", nullptr};

namespace {

// !VERSION tag numbers.
constexpr uint32_t version_arch = 0, version_os = 1, version_family = 2, version_release = 4;
constexpr uint32_t version_memory_bits = 6, version_file_offset_bits = 7;

std::string lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns one !VERSION tag as text: strings as they are, numbers in decimal. When the table, the
// variable or its structure is not there, the text is empty.
std::string version_text(uint32_t tag) {
    c_sysvar_table* vars = system_variables();
    if (!vars) return {};
    c_data* version = vars->find("!VERSION");
    if (!version || !version->is_defined() || version->type() != STRUCT) return {};
    s_scoped_cell value;
    get_tag(*version, tag, value.cell);
    if (value.cell.type() == STRING) return single_string(value.cell, 0);
    return std::to_string(to_i8(value.cell));
}

// Makes the level when it is missing; anything else of that name is refused.
void ensure_level(const std::string& path, const char* refusal) {
    const s_file_info info = file_info(path.c_str());
    if (info.directory) return;
    // A path that exists but is no directory stops the routine with the caller's message, which
    // names the level at fault.
    if (info.exists) raise_error_text(E_INTERN, refusal);
    make_dirs(path.c_str());
}

// Keyword slots of the RESTRICT_ keywords, first RESTRICT_APPVERSION, then the flags.
struct s_restrict_slots {
    int32_t appversion, arch, family, file_offset_bits, memory_bits, os, release;
};
constexpr s_restrict_slots dir_slots{2, 3, 4, 5, 6, 7, 8};
constexpr s_restrict_slots query_slots{9, 10, 11, 12, 13, 14, 15};

std::string restricted_path(c_arg& arg, const std::string& author, const std::string& app,
                            const s_restrict_slots& slots) {
    std::string version;
    // The slot is passed on as a negative, one-based number, so slot 2 becomes -3, while
    // positional arguments use positive ones. An undefined keyword value counts as no version.
    if (c_data* v = keyword(arg, slots.appversion); v && v->is_defined()) version = single_string(*v, -(slots.appversion + 1));
    uint32_t flags = 0;
    const std::pair<int32_t, uint32_t> bits[] = {{slots.arch, APP_ARCH},
                                                 {slots.family, APP_FAMILY},
                                                 {slots.file_offset_bits, APP_FILE_OFFSET_BITS},
                                                 {slots.memory_bits, APP_MEMORY_BITS},
                                                 {slots.os, APP_OS},
                                                 {slots.release, APP_RELEASE}};
    // The order of this list has no effect on the path; app_user_dir_path fixes the order of the
    // suffixes.
    for (const auto& [slot, bit] : bits)
        if (routine_args::flag(arg, slot)) flags |= bit;
    return app_user_dir_path(author, app, version, flags);
}

}  // namespace

std::string app_user_dir_path(const std::string& author, const std::string& app, const std::string& version,
                              uint32_t restrict_flags) {
    std::string path(home_dir().view());
    // Drops one trailing separator so the path does not get a double one; a home of just the
    // separator becomes empty and leads to /.tl.
    if (!path.empty() && path.back() == path_separator) path.pop_back();
    path += "/.tl";
    ensure_level(path, "HOME/.tl not a directory");
    path += "/" + lower(author);
    ensure_level(path, "HOME/.tl/author not a directory");
    std::string leaf = app;
    // The suffix order below is part of the directory's name, so changing it would lead
    // applications to a different directory. Version 1.2 of Tool with the architecture and memory
    // flags, on x86_64 with 64 bits, becomes tool-1.2-x86_64-m64.
    if (!version.empty()) leaf += "-" + version;
    if (restrict_flags & APP_ARCH) leaf += "-" + version_text(version_arch);
    if (restrict_flags & APP_OS) leaf += "-" + version_text(version_os);
    if (restrict_flags & APP_FAMILY) leaf += "-" + version_text(version_family);
    if (restrict_flags & APP_RELEASE) leaf += "-" + version_text(version_release);
    if (restrict_flags & APP_MEMORY_BITS) leaf += "-m" + version_text(version_memory_bits);
    if (restrict_flags & APP_FILE_OFFSET_BITS) leaf += "-f" + version_text(version_file_offset_bits);
    path += "/" + lower(leaf);
    ensure_level(path, "HOME/.tl/author/app not a directory");
    return path;
}

void sf_app_user_dir(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_APP_USER_DIR");
    const std::string author = single_string(*arg.args[0], 1);
    // The application is the third argument here but the second in the query routine; the number
    // passed along is the one-based position.
    const std::string app = single_string(*arg.args[2], 3);
    const std::string path = restricted_path(arg, author, app, dir_slots);
    arg.result->set_string(path.data(), uint32_t(path.size()));
}

void sf_app_user_dir_query(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_APP_USER_DIR_QUERY");
    const std::string author = single_string(*arg.args[0], 1);
    const std::string app = single_string(*arg.args[1], 2);
    const std::string path = restricted_path(arg, author, app, query_slots);
    arg.result->set_string(path.data(), uint32_t(path.size()));
}

}  // namespace tl
