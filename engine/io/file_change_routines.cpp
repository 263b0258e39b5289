#include "io/file_change_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"
#include "io/path_routines.h"
#include "io/unit_text_out.h"

#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::keyword;

const char* const kw_file_delete[] = {"allow_nonexistent", "noexpand_path", "quiet", "recursive", "verbose", nullptr};
const char* const kw_file_mkdir[] = {"noexpand_path", nullptr};
const char* const kw_file_move[] = {"allow_same", "noexpand_path", "overwrite", "require_directory", "verbose", nullptr};
const char* const kw_file_copy[] = {"allow_same",        "noexpand_path", "overwrite", "recursive",
                                    "require_directory", "verbose",       nullptr};
const char* const kw_file_chmod[] = {"a_execute", "a_read",   "a_write",    "g_execute", "g_read",   "g_write",
                                     "noexpand_path", "o_execute", "o_read", "o_write", "setgid", "setuid",
                                     "sticky_bit", "u_execute", "u_read",  "u_write",   nullptr};

namespace {

std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == path_separator) return directory + name;
    return directory + path_separator + name;
}

std::string base_of(const std::string& path) { return std::string(path_basename(path.c_str()).view()); }

bool same_file(const s_file_info& a, const s_file_info& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Both names of every argument: a name per element, expanded unless NOEXPAND_PATH.
std::vector<std::string> names_of_args(c_arg& arg, bool noexpand) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < arg.n_args; ++i) {
        for (std::string& n : string_elements(*arg.args[i], i + 1))
            names.push_back(noexpand ? n : first_match(n, name_expand_flags));
    }
    return names;
}

// The source and destination lists of FILE_MOVE and FILE_COPY, checked for fitting counts.
struct s_pairs {
    std::vector<std::string> sources, destinations;
    bool into_one = false;  // several sources into one destination
};

s_pairs pairs_of(c_arg& arg) {
    s_pairs p;
    p.sources = string_elements(*arg.args[0], 1);
    p.destinations = string_elements(*arg.args[1], 2);
    const size_t s = p.sources.size(), d = p.destinations.size();
    if (s > 1 && d == 1) p.into_one = true;
    else if (!((s > 1 && d == s) || (s <= 1 && d == 1))) raise_error(E_NUMELEM);
    return p;
}

const std::string& destination_for(const s_pairs& p, size_t i) { return p.destinations[p.into_one ? 0 : i]; }

// A target that is the source itself is left alone: true means skip it quietly.
bool skip_same(const s_file_info& source, const s_file_info& target, bool allow_same, const std::string& named) {
    if (!same_file(source, target)) return false;
    if (allow_same) return true;
    raise_error_text(E_OVER, named.c_str());
}

void report_move(const std::string& from, const std::string& to) {
    const std::string line = "% FILE_MOVE: " + from + " => " + to;
    unit_write_message_line(unit_by_lun(-1), line.data(), line.size());
}

enum e_move_slot : int32_t { M_ALLOW_SAME = 0, M_NOEXPAND, M_OVERWRITE, M_REQUIRE_DIR, M_VERBOSE };

void move_one(const std::string& source, const std::string& dest, const s_file_info& di, bool overwrite,
              bool allow_same, bool verbose) {
    const s_file_info si = file_info(source.c_str());
    std::string target = dest;
    if (si.regular) {
        if (di.regular) {
            if (skip_same(si, di, allow_same, dest)) return;
            if (!overwrite) raise_error_text(E_OVER, dest.c_str());
            delete_file(dest.c_str());
        } else if (di.directory) {
            target = join(dest, base_of(source));
            const s_file_info ti = file_info(target.c_str());
            if (skip_same(si, ti, allow_same, dest)) return;
            if (ti.exists) {
                if (!ti.regular || !overwrite) raise_error_text(E_OVER, dest.c_str());
                delete_file(target.c_str());
            }
        } else if (di.exists) {
            raise_error_text(E_NOREGFILE, dest.c_str());
        } else {
            const std::string parent = dirname_of(dest);
            const s_file_info pi = file_info(parent.c_str());
            if (!pi.directory) {
                if (pi.exists)
                    raise_error_text(E_NOTIMP, ("FILE_MOVE into " + parent + ", which is no directory").c_str());
                raise_error_text(E_NOREGFILE, parent.c_str());
            }
        }
        move_file(source.c_str(), target.c_str());
    } else if (si.directory) {
        if (di.regular) raise_error_text(E_OVER, dest.c_str());
        if (!di.directory) raise_error_text(E_NOREGFILE, dest.c_str());
        target = join(dest, base_of(source));
        const s_file_info ti = file_info(target.c_str());
        if (skip_same(si, ti, allow_same, dest)) return;
        if (ti.exists) raise_error_text(E_OVER, dest.c_str());
        move_dir(source.c_str(), target.c_str());
    } else {
        raise_error_text(E_NOREGFILE, source.c_str());
    }
    if (verbose) report_move(source, target);
}

enum e_copy_slot : int32_t { C_ALLOW_SAME = 0, C_NOEXPAND, C_OVERWRITE, C_RECURSIVE, C_REQUIRE_DIR, C_VERBOSE };

// FILE_CHMOD's keywords in the order they are applied, with their bits.
struct s_mode_keyword {
    int32_t slot;
    uint32_t bits;
};
constexpr s_mode_keyword mode_keywords[] = {
    {7, 01},    {9, 02},    {8, 04},    {3, 010},   {5, 020},   {4, 040},    {13, 0100},  {15, 0200},
    {14, 0400}, {0, 0111},  {2, 0222},  {1, 0444},  {12, 01000}, {10, 02000}, {11, 04000},
};
constexpr int32_t chmod_noexpand_slot = 6;

uint32_t apply_mode_keywords(c_arg& arg, uint32_t mode) {
    for (const s_mode_keyword& k : mode_keywords) {
        const c_data* v = keyword(arg, k.slot);
        if (!v || !v->is_defined()) continue;
        if (keyword_is_set(v)) mode |= k.bits;
        else mode &= ~k.bits;
    }
    return mode;
}

}  // namespace

void sp_file_delete(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_DELETE");
    for (const std::string& n : names_of_args(arg, flag(arg, 1))) {
        const s_file_info info = file_info(n.c_str());
        if (!info.exists) continue;
        if (info.directory && !info.symlink) remove_dir(n.c_str());
        else delete_file(n.c_str());
    }
}

void sp_file_mkdir(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_MKDIR");
    for (const std::string& n : names_of_args(arg, flag(arg, 0)))
        if (!file_info(n.c_str()).directory) make_dirs(n.c_str());
}

void sp_file_move(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_MOVE");
    s_pairs p = pairs_of(arg);
    const bool noexpand = flag(arg, M_NOEXPAND), overwrite = flag(arg, M_OVERWRITE);
    const bool allow_same = flag(arg, M_ALLOW_SAME), verbose = flag(arg, M_VERBOSE);
    const bool require_dir = flag(arg, M_REQUIRE_DIR) || p.into_one;
    for (size_t i = 0; i < p.sources.size(); ++i) {
        std::vector<std::string> sources{p.sources[i]};
        std::string dest = destination_for(p, i);
        if (!noexpand) {
            sources = all_matches(p.sources[i], name_expand_source_flags);
            dest = first_match(dest, name_expand_flags);
        }
        const s_file_info di = file_info(dest.c_str());
        if ((require_dir || sources.size() > 1) && !di.directory) raise_error_text(E_NOTDIR, dest.c_str());
        for (const std::string& s : sources) move_one(s, dest, file_info(dest.c_str()), overwrite, allow_same, verbose);
    }
}

void sp_file_copy(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_COPY");
    s_pairs p = pairs_of(arg);
    const bool noexpand = flag(arg, C_NOEXPAND), overwrite = flag(arg, C_OVERWRITE);
    const bool allow_same = flag(arg, C_ALLOW_SAME);
    const bool require_dir = flag(arg, C_REQUIRE_DIR) || p.into_one;
    for (size_t i = 0; i < p.sources.size(); ++i) {
        std::string source = p.sources[i], dest = destination_for(p, i);
        if (!noexpand) {
            source = first_match(source, name_expand_flags);
            dest = first_match(dest, name_expand_flags);
        }
        const s_file_info si = file_info(source.c_str()), di = file_info(dest.c_str());
        if (require_dir && !di.directory) raise_error_text(E_NOTDIR, dest.c_str());
        if (!si.regular) {
            const char* what = si.directory ? "FILE_COPY of the directory "
                               : si.exists  ? "FILE_COPY of the special file "
                                            : "FILE_COPY of the missing file ";
            raise_error_text(E_NOTIMP, (what + source).c_str());
        }
        std::string target = dest;
        if (di.regular) {
            if (skip_same(si, di, allow_same, dest)) continue;
            if (!overwrite) raise_error_text(E_OVER, dest.c_str());
        } else if (di.directory) {
            // An existing file of that name in the directory is replaced without asking.
            target = join(dest, base_of(source));
            if (skip_same(si, file_info(target.c_str()), allow_same, dest)) continue;
        } else if (di.exists) {
            raise_error_text(E_NOTIMP, ("FILE_COPY onto the special file " + dest).c_str());
        } else if (const std::string parent = dirname_of(dest); !is_directory(parent.c_str())) {
            const bool missing = !file_info(parent.c_str()).exists;
            raise_error_text(E_NOTIMP, (missing ? "FILE_COPY into the missing directory " + parent
                                                : "FILE_COPY into " + parent + ", which is no directory")
                                           .c_str());
        }
        copy_file(source.c_str(), target.c_str());
    }
}

void sp_file_chmod(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_CHMOD");
    std::vector<std::string> names = string_elements(*arg.args[0], 1);
    const bool given = arg.n_args > 1;
    const uint32_t fixed = given ? apply_mode_keywords(arg, to_u4_strict(*arg.args[1], 2)) : 0;
    const bool noexpand = flag(arg, chmod_noexpand_slot);
    for (std::string& n : names) {
        if (!noexpand) n = first_match(n, name_expand_flags);
        const uint32_t mode = given ? fixed : apply_mode_keywords(arg, uint32_t(file_info(n.c_str()).mode));
        change_mode(n.c_str(), mode & 0xFFFF);
    }
}

void sp_file_link(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_FILE_LINK");
    const std::vector<std::string> targets = string_elements(*arg.args[0], 1);
    const std::vector<std::string> names = string_elements(*arg.args[1], 2);
    if (targets.size() != names.size()) raise_error(E_NUMELEM);
    for (size_t i = 0; i < names.size(); ++i) make_symlink(targets[i].c_str(), names[i].c_str());
}

}  // namespace tl
