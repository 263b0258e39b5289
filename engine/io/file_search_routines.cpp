/*
 * Turns wildcard patterns into lists of existing file names, either pattern by pattern or by
 * walking down directory trees. The two routine entry points translate arguments and keywords into
 * an s_search_options, call search_patterns or search_tree, and store the count and the string
 * vector. Both searches collect into a c_result_set, which settles duplicates and order only when
 * it is taken at the end. Case folding is done on the pattern text before the search starts, so
 * the matching code needs no knowledge of it. Kind and permission tests look at a name as it was
 * found, before it is made absolute.
 */
#include "io/file_search_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "host/file_pattern.h"
#include "host/host_files.h"
#include "io/file_name_args.h"
#include "io/io_routine_support.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace tl {

using routine_args::flag;
using routine_args::keyword;

// The position of a keyword here is its e_search_slot value, so a new keyword has to enter both
// lists at the same place. The null pointer ends the list.
const char* const kw_file_search[] = {"count",          "expand_environment", "expand_tilde",
                                      "fold_case",      "fully_qualify_path", "mark_directory",
                                      "match_all_initial_dot", "match_initial_dot", "nosort",
                                      "test_directory", "test_read",          "test_regular",
                                      "test_write",     nullptr};
const char* const kw_findfile[] = {"count", nullptr};

namespace {

enum e_search_slot : int32_t {
    S_COUNT = 0, S_ENV, S_TILDE, S_FOLD, S_QUALIFY, S_MARK, S_ALL_DOTS, S_DOTS, S_NOSORT,
    S_TEST_DIR, S_TEST_READ, S_TEST_REGULAR, S_TEST_WRITE,
};

constexpr char sep = path_separator;

// The names found, each kept once: sorted and made unique at the end, or (NOSORT) in the order
// they were first found.
class c_result_set {
public:
    void add(std::string name) { names_.push_back(std::move(name)); }
    // Meant to be called once, after the last add, since the sorted form moves the names out. With
    // b, a, b added, the sorted form gives a, b and NOSORT gives b, a.
    std::vector<std::string> take(bool nosort) {
        if (!nosort) {
            // std::unique drops only neighbours that are equal, so the sort has to come first.
            std::sort(names_.begin(), names_.end());  // bytes, unsigned
            names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
            return std::move(names_);
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(names_.size());
        std::vector<std::string> kept;
        kept.reserve(names_.size());
        // The views point into names_, which stays as it is while they are used.
        for (const std::string& n : names_)
            if (seen.insert(n).second) kept.push_back(n);
        return kept;
    }

private:
    std::vector<std::string> names_;
};

bool any_test(const s_search_options& o) { return o.test_directory || o.test_read || o.test_regular || o.test_write; }

// "." and ".." entries that a wildcard matched, a separator mark ignored.
bool names_dot_entry(std::string_view n) {
    // With GLOB_MARK a matched "a/.." arrives as "a/../", so the mark is cut before the tail is
    // compared.
    if (!n.empty() && n.back() == sep) n.remove_suffix(1);
    auto ends = [&](std::string_view tail) {
        // The name has to be longer than the tail: "a/.." counts as a dot entry, while a bare ".."
        // or "/.." does not.
        return n.size() > tail.size() && n.substr(n.size() - tail.size()) == tail;
    };
    return ends("/.") || ends("/..");
}

// The requested tests are joined by "and": a name must meet each of them to stay. Without a test
// the info is not looked at.
bool passes(const std::string& name, const s_file_info& info, const s_search_options& o) {
    if (!any_test(o)) return true;
    if (o.test_directory && !info.directory) return false;
    if (o.test_read && !info.read) return false;
    if (o.test_regular && !info.regular) return false;
    if (o.test_write && !info.write) return false;
    // Dot entries are directories too, so TEST_DIRECTORY would let them through; they stay only
    // when match_all_dots asks for them.
    if (o.test_directory && !o.match_all_dots && names_dot_entry(name)) return false;
    return true;
}

// Joined to the current directory, "." and ".." resolved; a trailing mark kept.
std::string absolute_name(const std::string& name) {
    // A name that is already absolute comes back as written, with "." and ".." parts left in.
    if (is_absolute_path(name.c_str())) return name;
    const bool marked = !name.empty() && name.back() == sep;
    std::vector<std::string> kept;
    // Works on the text alone, without asking the disk. In /home/w the name "../x/./y/" is joined
    // to "/home/w/../x/./y/", ".." removes "w", "." is skipped, and the result is "/home/x/y/".
    const std::string joined = std::string(current_dir().view()) + sep + name;
    size_t i = 0;
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == sep) ++i;
        const size_t start = i;
        while (i < joined.size() && joined[i] != sep) ++i;
        const std::string part = joined.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing left to remove, so further ".." parts have no effect.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (const std::string& p : kept) out.append(1, sep).append(p);
    // The root is its own separator, so it gets no second one even when the name was marked.
    if (out.empty()) out = "/";
    else if (marked) out.push_back(sep);
    return out;
}

// Because names are made absolute before they enter the set, different spellings such as "a" and
// "./a" become one result under fully_qualify; without it they stay two.
void add_candidate(c_result_set& set, const std::string& name, const s_search_options& o) {
    set.add(o.fully_qualify ? absolute_name(name) : name);
}

void add_matches(c_result_set& set, const std::string& pattern, int32_t flags, const s_search_options& o) {
    // Zeroed before the try block, since the handler passes it to glob_free even when file_glob
    // itself throws.
    s_glob g{};
    try {
        file_glob(g, pattern.c_str(), flags);
        // Found names exist; only patterns given back for no match need a look.
        const bool echoed = g.match_count != g.path_count;
        for (int32_t i = 0; i < g.path_count; ++i) {
            const std::string name = g.results.at(uint32_t(i));
            // Real matches without tests skip the file query. One echoed pattern makes the whole
            // expansion go through file_info, because the two counts tell that there is one but
            // not which name it is.
            if (!echoed && !any_test(o)) {
                add_candidate(set, name, o);
                continue;
            }
            const s_file_info info = file_info(name.c_str());
            if (info.exists && passes(name, info, o)) add_candidate(set, name, o);
        }
    } catch (...) {
        glob_free(g);
        throw;
    }
    glob_free(g);
}

// An empty directory stands for the current one and adds no prefix, so names come out as "x" and
// not "./x". A directory that already ends in a separator, as marked ones do, gets no second one.
std::string child_path(const std::string& dir, const char* entry) {
    if (dir.empty()) return entry;
    if (dir.back() == sep) return dir + entry;
    return dir + sep + entry;
}

// A recursive pattern that the expansion would take as one plain component can be matched
// against the listing each directory gives anyway.
bool plain_component(const std::string& pattern, int32_t flags) {
    // A slash would span several components and braces stand for several patterns, which matching
    // against single entry names cannot handle.
    if (pattern.find_first_of("/{}") != std::string::npos) return false;
    // "$" and a leading "~" are special only when their expansion was asked for; otherwise they
    // are ordinary characters of a name.
    if ((flags & GLOB_ENV) && pattern.find('$') != std::string::npos) return false;
    if ((flags & GLOB_TILDE) && pattern[0] == '~') return false;
    return true;
}

}  // namespace

// Copies the pattern from left to right, widening letters and bracket sets but leaving "~user" and
// variable names alone. "a1$HOME[b-d]" becomes "[Aa]1$HOME[b-dB-D]".
std::string fold_case_pattern(const std::string& p) {
    std::string out;
    const size_t n = p.size();
    size_t i = 0;
    auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if (n > 0 && p[0] == '~') {  // "~user" stays as written
        out.push_back('~');
        for (i = 1; i < n && p[i] != sep; ++i) out.push_back(p[i]);
    }
    while (i < n) {
        const char c = p[i];
        // Folding the letters of a variable name would turn it into something that no longer names
        // the variable, so it is copied unchanged.
        if (c == '$') {
            out.push_back(c);
            ++i;
            if (i < n && p[i] == '{') {
                const size_t close = p.find('}', i);
                // Without a closing brace the rest of the pattern is copied as it stands.
                const size_t end = close == std::string::npos ? n : close + 1;
                out.append(p, i, end - i);
                i = end;
            } else {
                while (i < n && is_name(p[i])) out.push_back(p[i++]);
            }
            continue;
        }
        if (c == '[') {
            const size_t close = p.find(']', i + 1);
            if (close == std::string::npos) {
                out.push_back(c);
                ++i;
                continue;
            }
            out.push_back('[');
            size_t k = i + 1;
            // A negation mark has meaning only as the first character of the set, so it is copied
            // before anything else.
            if (k < close && (p[k] == '!' || p[k] == '^')) out.push_back(p[k++]);
            // The other-case members are gathered here and added behind the original ones, so the
            // set keeps its own members in their order.
            std::string extra;
            while (k < close) {
                const unsigned char a = static_cast<unsigned char>(p[k]);
                if (k + 2 < close && p[k + 1] == '-') {
                    const unsigned char b = static_cast<unsigned char>(p[k + 2]);
                    out.append(p, k, 3);
                    // A range gets a counterpart only when both ends are letters: "b-d" adds
                    // "B-D", "0-9" adds nothing.
                    if (std::isalpha(a) && std::isalpha(b)) {
                        const auto other = [](unsigned char x) {
                            return char(std::isupper(x) ? std::tolower(x) : std::toupper(x));
                        };
                        extra.push_back(other(a));
                        extra.push_back('-');
                        extra.push_back(other(b));
                    }
                    k += 3;
                    continue;
                }
                out.push_back(char(a));
                if (std::isalpha(a)) extra.push_back(char(std::isupper(a) ? std::tolower(a) : std::toupper(a)));
                ++k;
            }
            out += extra;
            out.push_back(']');
            i = close + 1;
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out.push_back('[');
            out.push_back(char(std::toupper(u)));
            out.push_back(char(std::tolower(u)));
            out.push_back(']');
        } else {
            out.push_back(c);
        }
        ++i;
    }
    return out;
}

std::vector<std::string> search_patterns(const std::vector<std::string>& patterns, const s_search_options& o) {
    c_result_set set;
    // GLOB_NOCHECK brings a pattern without a match back as a name, and add_matches then drops it
    // unless such a file exists. An empty pattern asks for the current directory itself. All
    // patterns share one set, so a file matched by two of them is listed once.
    for (const std::string& p : patterns) add_matches(set, p.empty() ? std::string(".") : p, o.glob_flags | GLOB_NOCHECK, o);
    return set.take(o.nosort);
}

// Walks without recursion: dirs is both the list of directories to read and the queue that
// subdirectories are appended to, so upper levels are read before the ones below them.
std::vector<std::string> search_tree(const std::vector<std::string>& starts, const std::string& pattern,
                                     const s_search_options& o) {
    std::vector<std::string> dirs;
    std::unordered_set<std::string> known;
    auto add_dir = [&](const std::string& d) {
        // Directories are told apart by their text. With the starts "a" and "a/b", the second is
        // met again while reading "a" but is read only once.
        if (known.insert(d).second) dirs.push_back(d);
    };
    for (const std::string& s : starts) {
        // Kept empty instead of ".", so that child_path gives names without a prefix.
        if (s.empty()) {
            add_dir(std::string());
            continue;
        }
        s_glob g{};
        try {
            file_glob(g, s.c_str(), o.glob_flags);
            for (int32_t i = 0; i < g.path_count; ++i) add_dir(g.results.at(uint32_t(i)));
        } catch (...) {
            glob_free(g);
            throw;
        }
        glob_free(g);
    }
    c_result_set set;
    const bool plain = plain_component(pattern, o.glob_flags);
    const c_name_pattern matcher(pattern.c_str(), o.glob_flags);
    const bool mark = (o.glob_flags & GLOB_MARK) != 0;
    for (size_t k = 0; k < dirs.size(); ++k) {
        const std::string dir = dirs[k];  // the list may grow below
        s_dir_reader reader{};
        dir_open(reader, dir.empty() ? "." : dir.c_str(), true);
        try {
            e_entry_kind kind;
            // An empty entry name marks the end of the listing.
            for (const char* e = dir_next_kind(reader, kind); *e; e = dir_next_kind(reader, kind)) {
                // Following these would never end, since "a/.", "a/./." and so on are new texts to
                // the duplicate check.
                if (e[0] == '.' && (e[1] == '\0' || (e[1] == '.' && e[2] == '\0'))) continue;
                std::string path = child_path(dir, e);
                bool directory = kind == ENTRY_DIRECTORY;
                // When the listing does not tell the kind, the file is queried. Symbolic links are
                // not entered, which keeps a link to a parent directory from making the walk
                // endless.
                if (kind == ENTRY_UNKNOWN) {
                    const s_file_info info = file_info(path.c_str());
                    directory = info.directory && !info.symlink;
                }
                if (directory) add_dir(path);
                // For a pattern that is not plain this loop only collects subdirectories; the
                // matching is left to add_matches after the listing.
                if (!plain || !matcher.matches(e)) continue;
                // Besides the tests, a mark needs a query when the entry might be a link to a
                // directory: such a link gets the separator although it is not walked into.
                if (any_test(o) || (mark && kind != ENTRY_DIRECTORY && kind != ENTRY_OTHER)) {
                    const s_file_info info = file_info(path.c_str());
                    if (mark && info.directory) path.push_back(sep);
                    if (!passes(path, info, o)) continue;
                } else if (mark && directory) {
                    path.push_back(sep);
                }
                add_candidate(set, path, o);
            }
        } catch (...) {
            dir_close(reader);
            throw;
        }
        dir_close(reader);
        // Runs once the reader is closed, so the listing and the expansion do not hold the
        // directory open together.
        if (!plain) add_matches(set, dir.empty() ? pattern : child_path(dir, pattern.c_str()), o.glob_flags, o);
    }
    return set.take(o.nosort);
}

// With one argument the strings are patterns; with two the first holds the start directories and
// the second a single pattern to look for beneath them.
void sf_file_search(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FILE_SEARCH");
    std::vector<std::string> first;
    if (arg.n_args > 0) first = string_elements(*arg.args[0], 1);
    s_search_options o;
    if (const c_data* v = keyword(arg, S_ENV); v && v->is_defined() && v->is_set()) o.glob_flags |= GLOB_ENV;
    if (const c_data* v = keyword(arg, S_TILDE); v && v->is_defined() && v->is_set()) o.glob_flags |= GLOB_TILDE;
    if (flag(arg, S_MARK)) o.glob_flags |= GLOB_MARK;
    o.match_all_dots = flag(arg, S_ALL_DOTS);
    // MATCH_ALL_INITIAL_DOT includes what MATCH_INITIAL_DOT does, and besides keeps dot entries in
    // TEST_DIRECTORY results.
    if (o.match_all_dots || flag(arg, S_DOTS)) o.glob_flags |= GLOB_PERIOD;
    o.fully_qualify = flag(arg, S_QUALIFY);
    o.nosort = flag(arg, S_NOSORT);
    o.test_directory = flag(arg, S_TEST_DIR);
    o.test_read = flag(arg, S_TEST_READ);
    o.test_regular = flag(arg, S_TEST_REGULAR);
    o.test_write = flag(arg, S_TEST_WRITE);
    const bool fold = flag(arg, S_FOLD);
    std::vector<std::string> found;
    if (arg.n_args > 1) {
        std::string pattern = single_string(*arg.args[1], 2);
        if (pattern.empty()) pattern = "*";
        // Only the pattern is folded here; the start directories keep the case they were written
        // in.
        if (fold) pattern = fold_case_pattern(pattern);
        found = search_tree(first, pattern, o);
    } else {
        if (arg.n_args == 0) first.assign(1, "*");
        if (fold)
            for (std::string& p : first) p = fold_case_pattern(p);
        found = search_patterns(first, o);
    }
    if (c_data* count = keyword(arg, S_COUNT)) {
        const int64_t n = int64_t(found.size());
        // 2147483648 is the first count that does not fit a signed 32-bit integer; smaller counts
        // are stored as a long.
        if (n >= 2147483648LL) store_long64_output(count, n);
        else store_long_output(count, int32_t(n));
    }
    set_string_vector(*arg.result, found);
}

void sf_findfile(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_FINDFILE");
    std::string element;
    if (arg.n_args > 0) {
        require_defined_arg(*arg.args[0], 1);
        check_scalar(*arg.args[0], 1);
        element = single_string(*arg.args[0], 1);
    }
    std::string pattern = element.empty() ? std::string("*") : element;
    if (!element.empty() && is_directory(element.c_str())) pattern = child_path(element, "*");
    s_search_options o;
    std::vector<std::string> found = search_patterns({pattern}, o);
    // Directory parts are cut off only when the argument had none: "src" gives "a.c", while "src/"
    // gives "src/a.c".
    if (element.find(sep) == std::string::npos)
        for (std::string& f : found) {
            const size_t k = f.rfind(sep);
            if (k != std::string::npos) f.erase(0, k + 1);
        }
    store_long_output(keyword(arg, 0), int32_t(found.size()));
    set_string_vector(*arg.result, found);
}

}  // namespace tl
