/*
 * Finds the paths that fit a shell-style pattern, and tests single names against one. file_glob
 * replaces variables and a leading tilde, then c_glob_run splits braces into alternatives,
 * compiles each to wide codes and walks the file system one path component at a time. Literal
 * components are simply appended to the path, while a component with wildcards makes
 * walk_directory list the directory and call walk again for each name that match accepts. All
 * steps share the s_glob result, whose flags steer the search and whose counts grow as paths are
 * added. c_name_pattern uses the same compiler and matcher without touching the file system.
 */
#include "host/file_pattern.h"

#include "core/error.h"
#include "host/host_env.h"
#include "host/host_files.h"

#include <cstring>
#include <string>

namespace tl {

namespace {

// Compiled patterns are 32-bit characters; the marker bit sets the wildcard codes apart from
// the (8-bit) literal characters.
constexpr char32_t glob_marker = 0x8000;
// A "*" in the pattern, 0x2A, becomes 0x802A, which no widened byte can equal, so a literal star
// inside a set cannot be taken for a wildcard.
constexpr char32_t GLOB_ALL = U'*' | glob_marker;
constexpr char32_t GLOB_ONE = U'?' | glob_marker;
constexpr char32_t GLOB_SET = U'[' | glob_marker;
constexpr char32_t GLOB_NOT = U'!' | glob_marker;
constexpr char32_t GLOB_RANGE = U'-' | glob_marker;
constexpr char32_t GLOB_END = U']' | glob_marker;
constexpr char32_t glob_separator = U'/';

// Only the codes that can open a wildcard are tested, since the NOT, RANGE and END codes occur
// only after a GLOB_SET.
bool is_wildcard(char32_t c) { return c == GLOB_ALL || c == GLOB_ONE || c == GLOB_SET; }

std::u32string widen(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 stays 0xE9 where a
    // signed char would widen to 0xFFFFFFE9.
    for (unsigned char c : s) out.push_back(char32_t(c));
    return out;
}

std::string narrow(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) out.push_back(char(c & 0xFF));
    return out;
}

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// $NAME and ${NAME}: set, non-empty variables are replaced; their values are not scanned again.
std::string expand_environment(const std::string& p) {
    std::string out;
    size_t i = 0;
    const size_t n = p.size();
    while (i < n) {
        if (p[i] == '$' && i + 1 < n) {
            // next stays 0 when no valid name follows the "$", and the character is then copied as
            // it is. This covers "${}", an unclosed "${" and "$5". A valid name whose variable is
            // unset or empty is copied back whole, with its "$" and braces.
            size_t begin = 0, end = 0, next = 0;
            if (p[i + 1] == '{') {
                const size_t close = p.find('}', i + 2);
                if (close != std::string::npos && close > i + 2) {
                    begin = i + 2;
                    end = close;
                    next = close + 1;
                }
            } else if (name_start(p[i + 1])) {
                begin = i + 1;
                end = begin;
                while (end < n && name_char(p[end])) ++end;
                next = end;
            }
            if (next != 0) {
                c_host_text value = get_env(p.substr(begin, end - begin).c_str());
                if (!value.empty()) out.append(value.c_str(), value.length());
                else out.append(p, i, next - i);
                i = next;
                continue;
            }
        }
        out.push_back(p[i++]);
    }
    return out;
}

std::string home_directory() { return std::string(home_dir().view()); }

// "~" or "~/rest" with the home directory in front; "~name" stays as it is.
bool replace_tilde(std::u32string& p) {
    if (p.empty() || p[0] != U'~' || (p.size() > 1 && p[1] != glob_separator)) return false;
    std::u32string home = widen(home_directory());
    // The slash after the tilde is kept, so one at the end of the home directory is dropped: with
    // home "/", "~/a" becomes "/a" and not "//a".
    if (p.size() > 1 && !home.empty() && home.back() == glob_separator) home.pop_back();
    p.replace(0, 1, home);
    return true;
}

// The matching "]" of a set opening at i, or i itself when there is none.
size_t skip_set(const std::u32string& p, size_t i) {
    size_t j = i + 1;
    while (j < p.size() && p[j] != U']') ++j;
    // Returning i makes an unclosed "[" count as one ordinary character, so the caller's scan goes
    // on right behind it.
    return j < p.size() ? j : i;
}

char32_t code_of(char c) { return char32_t(static_cast<unsigned char>(c)); }

// Names are matched as bytes against the compiled codes.
bool match(const char* name, size_t length, const std::u32string& pat, size_t pb, size_t pe) {
    size_t ni = 0;
    while (pb < pe) {
        const char32_t c = pat[pb++];
        if (c == GLOB_ALL) {
            if (pb == pe) return true;
            // Each possible length for the star is tried by recursion, from nothing up to the
            // whole rest. For "a*c" and "abc" the rest "bc" fails against "c", then "c" matches.
            // The result is final, because the recursive call also compares everything after the
            // star.
            for (size_t k = ni; k <= length; ++k)
                if (match(name + k, length - k, pat, pb, pe)) return true;
            return false;
        }
        if (ni == length) return false;
        const char32_t k = code_of(name[ni++]);
        if (c == GLOB_ONE) continue;
        if (c == GLOB_SET) {
            const bool negate = pat[pb] == GLOB_NOT;
            if (negate) ++pb;
            bool member = false;
            // The scan does not stop at the first hit, because pb has to reach the END code
            // whatever the outcome. "[a-c]" is stored as SET, a, RANGE, c, END: after a is read,
            // pb stands on RANGE, the upper bound is one further and both are skipped.
            while (pb < pe && pat[pb] != GLOB_END) {
                const char32_t m = pat[pb++];
                if (pb + 1 < pe && pat[pb] == GLOB_RANGE) {
                    if (m <= k && k <= pat[pb + 1]) member = true;
                    pb += 2;
                } else if (m == k) {
                    member = true;
                }
            }
            ++pb;  // the END code
            if (member == negate) return false;
            continue;
        }
        if (c != k) return false;
    }
    return ni == length;
}

// A "[" opens a set when, after an optional "!" or "^" and a first member, a "]" follows.
bool set_follows(const std::u32string& p, size_t i) {
    size_t k = i + 1;
    if (k < p.size() && (p[k] == U'!' || p[k] == U'^')) ++k;
    // The search starts behind the first member, so a "]" in that place is a member and not the
    // end. "[]" and "[!]" therefore stay literal text, while "[]a]" is a set of "]" and "a".
    return k < p.size() && p.find(U']', k + 1) != std::u32string::npos;
}

// The pattern with its wildcards as marked codes; magic tells whether it had any.
std::u32string compile_pattern(const std::u32string& p, bool& magic) {
    std::u32string pat;
    for (size_t i = 0; i < p.size();) {
        const char32_t c = p[i];
        if (c == U'?') {
            pat.push_back(GLOB_ONE);
            magic = true;
            ++i;
        } else if (c == U'*') {
            // Runs of stars shrink to one, so "a**b" compiles like "a*b" and match is spared a
            // further level of recursion for the same result.
            if (pat.empty() || pat.back() != GLOB_ALL) pat.push_back(GLOB_ALL);
            magic = true;
            ++i;
        } else if (c == U'[' && set_follows(p, i)) {
            size_t k = i + 1;
            pat.push_back(GLOB_SET);
            if (p[k] == U'!' || p[k] == U'^') {
                pat.push_back(GLOB_NOT);
                ++k;
            }
            do {  // the first member may be "]"
                pat.push_back(p[k++]);
                // A "-" right before the closing "]" is a plain member, so "[a-]" holds "a" and
                // "-". This also keeps a range from swallowing the bracket that ends the loop.
                if (k + 1 < p.size() && p[k] == U'-' && p[k + 1] != U']') {
                    pat.push_back(GLOB_RANGE);
                    pat.push_back(p[k + 1]);
                    k += 2;
                }
            } while (k < p.size() && p[k] != U']');
            pat.push_back(GLOB_END);
            magic = true;
            i = k + 1;
        } else {
            pat.push_back(c);
            ++i;
        }
    }
    return pat;
}

class c_glob_run {
public:
    c_glob_run(s_glob& result) : g_(result) {}

    // Brace alternatives, each expanded again. False when a path overflowed.
    bool expand_braces(const std::u32string& p) {
        // A pattern of just "{}" is taken literally and not as one empty alternative.
        if (p == U"{}") return compile(p);
        const size_t open = p.find(U'{');
        if (open == std::u32string::npos) return compile(p);
        size_t close = open + 1;
        // Finds the brace that closes the first "{". Nested pairs raise depth, and sets are
        // skipped so that braces inside them do not count. Without a closing brace the whole text
        // is compiled literally.
        for (int depth = 0; close < p.size(); ++close) {
            if (p[close] == U'[') close = skip_set(p, close);
            else if (p[close] == U'{') ++depth;
            else if (p[close] == U'}' && depth-- == 0) break;
        }
        if (close >= p.size()) return compile(p);
        size_t start = open + 1;
        int depth = 0;
        for (size_t k = open + 1; k <= close; ++k) {
            const char32_t c = p[k];
            if (c == U'[') {
                k = skip_set(p, k);
                continue;
            }
            if (c == U'{') ++depth;
            else if (c == U'}' && k < close) --depth;
            // Only a comma at depth 0 or the final brace ends an alternative. "a{b,c}d" gives
            // "abd" and then "acd", while in "{a,b{c,d}}" the inner comma is left for the
            // recursive call, which receives "b{c,d}".
            if ((c == U',' && depth == 0) || k == close) {
                std::u32string sub = p.substr(0, open) + p.substr(start, k - start) + p.substr(close + 1);
                if (sub.size() >= glob_path_limit) return false;
                if (!expand_braces(sub)) return false;
                start = k + 1;
            }
        }
        return true;
    }

    bool compile(const std::u32string& received) {
        std::u32string p = received;
        // Repeated here because an alternative can begin with a tilde that the full pattern does
        // not: "{~,x}/a" reaches this point as "~/a".
        if (g_.flags & GLOB_TILDE) replace_tilde(p);
        bool magic = false;
        const std::u32string pat = compile_pattern(p, magic);
        if (magic) g_.flags |= GLOB_MAGCHAR;
        const int32_t before = g_.path_count;
        std::u32string path;
        const bool ok = walk(path, pat, 0);
        // The count is compared per alternative, so each one that found nothing can fall back to
        // its own text, taken before the tilde was replaced. GLOB_MAGCHAR stays set once any
        // alternative had a wildcard, which then rules out the GLOB_NOMAGIC fallback for later
        // ones too.
        if (g_.path_count == before &&
            ((g_.flags & GLOB_NOCHECK) || ((g_.flags & GLOB_NOMAGIC) && !(g_.flags & GLOB_MAGCHAR))))
            add(narrow(received));
        return ok;
    }

private:
    s_glob& g_;

    // One call per component; false when a path would pass the limit.
    bool walk(std::u32string& path, const std::u32string& pat, size_t p) {
        for (;;) {
            if (p == pat.size()) {
                std::string found = narrow(path);
                const s_file_info info = file_info(found.c_str());
                if (!info.exists) return true;
                if ((g_.flags & GLOB_MARK) && info.directory && found.back() != '/') found.push_back('/');
                ++g_.match_count;
                add(found);
                return true;
            }
            const size_t mark = path.size();
            bool wild = false;
            size_t i = p;
            for (; i < pat.size() && pat[i] != glob_separator; ++i) {
                if (is_wildcard(pat[i])) wild = true;
                if (!wild) {
                    if (path.size() + 1 >= glob_path_limit) return false;
                    path.push_back(pat[i]);
                }
            }
            if (wild) {
                // Literal characters ahead of the wildcard were already appended, such as the "ab"
                // of "ab*". They are removed because the full entry name will take the place of
                // the component.
                path.resize(mark);
                return walk_directory(path, pat, p, i);
            }
            for (p = i; p < pat.size() && pat[p] == glob_separator; ++p) {
                if (path.size() + 1 >= glob_path_limit) return false;
                path.push_back(glob_separator);
            }
        }
    }

    // The component [begin, end) has wildcards: try every entry of the directory built so far.
    bool walk_directory(std::u32string& path, const std::u32string& pat, size_t begin, size_t end) {
        // An empty path means the current directory, but "." is used only for opening it, so "*.c"
        // yields "a.c" and not "./a.c".
        const std::string dir = path.empty() ? std::string(".") : narrow(path);
        if (!file_info(dir.c_str()).directory) return true;
        s_dir_reader reader{};
        dir_open(reader, dir.c_str(), true);
        const size_t mark = path.size();
        // A dot in the pattern is stored unmarked, so ".*" passes this test and finds hidden
        // names, while "*" and "?x" do not.
        const bool literal_dot = pat[begin] == U'.';
        bool ok = true;
        for (const char* name = dir_next(reader); *name; name = dir_next(reader)) {
            // A leading "." is matched only literally unless asked otherwise.
            if (name[0] == '.' && !(g_.flags & GLOB_PERIOD) && !literal_dot) continue;
            const size_t length = std::strlen(name);
            if (mark + length >= glob_path_limit) {
                // Leaving the loop with break instead of returning lets dir_close run on this way
                // out as well.
                ok = false;
                break;
            }
            if (!match(name, length, pat, begin, end)) continue;
            path.append(widen(name));
            if (end == pat.size() && !(g_.flags & GLOB_MARK)) {
                // A listed entry exists: the last component needs no status call.
                ++g_.match_count;
                add(narrow(path));
                path.resize(mark);
                continue;
            }
            // With more components to come, or with GLOB_MARK set, walk takes over from the end of
            // this component. Cutting path back to mark afterwards readies it for the next entry.
            ok = walk(path, pat, end);
            path.resize(mark);
            if (!ok) break;
        }
        dir_close(reader);
        return ok;
    }

    // Trailing slashes are trimmed first and one is put back for a directory under GLOB_MARK, so
    // "src//" ends as "src/" and the root stays "/". Only path_count grows here; real matches are
    // counted by the callers, which keeps fallback text out of match_count.
    void add(std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if ((g_.flags & GLOB_MARK) && path != "/" && is_directory(path.c_str())) path.push_back('/');
        g_.results.push(path.data(), uint32_t(path.size()));
        ++g_.path_count;
    }
};

}  // namespace

// Compiling once lets matches be called for many names. The name is compared as a whole, so a "/"
// is an ordinary character here and "*" runs across it, unlike in file_glob.
c_name_pattern::c_name_pattern(const char* pattern, int32_t flags) : flags_(flags) {
    bool magic = false;
    compiled_ = compile_pattern(widen(pattern), magic);
    literal_dot_ = pattern[0] == '.';
}

bool c_name_pattern::matches(const char* name) const {
    if (name[0] == '.' && !(flags_ & GLOB_PERIOD) && !literal_dot_) return false;
    return match(name, std::strlen(name), compiled_, 0, compiled_.size());
}

void glob_free(s_glob& result) {
    result.results.release();
    result.match_count = result.path_count = 0;
}

void file_glob(s_glob& result, const char* pattern, int32_t flags) {
    glob_free(result);
    // GLOB_MAGCHAR is an outcome of the search, so a value passed in by the caller is cleared
    // before the run can set it.
    result.flags = (flags & ~GLOB_MAGCHAR) | GLOB_LIMIT;
    if (!*pattern) raise_error(E_EMPTY);
    std::string p = pattern;
    if (flags & GLOB_ENV) p = expand_environment(p);
    if ((flags & GLOB_TILDE) && p[0] == '~') {
        // The bare home directory is returned without a file system test and counts as a path but
        // not as a match.
        if (p == "~" || p == "~/") {
            const std::string home = home_directory();
            result.results.push(home.data(), uint32_t(home.size()));
            result.path_count = 1;
            return;
        }
        if (p[1] == '/') {
            std::string home = home_directory();
            if (!home.empty() && home.back() == '/') home.pop_back();
            p = home + p.substr(1);
        }
    }
    // Checked after the replacements, since a variable or the home directory can lengthen a short
    // pattern.
    if (p.size() >= glob_path_limit) raise_error(E_TOOLONG);
    c_glob_run run(result);
    const std::u32string wide = widen(p);
    // The return value is not used: an overflow ends the search, and the paths added before it
    // stay in the result.
    if (flags & GLOB_BRACE) run.expand_braces(wide);
    else run.compile(wide);
}

}  // namespace tl
