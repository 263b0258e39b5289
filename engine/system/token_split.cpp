#include "system/token_split.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/container_list.h"
#include "system/regex_cache.h"
#include "system/system_args.h"
#include "system/text_args.h"

#include <cstring>
#include <memory>
#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

const char* const kw_strtok[] = {"count", "escape", "extract", "fold_case", "length", "preserve_null", "regexp", nullptr};
const char* const kw_str_sep[] = {"escape", "remove_all", "trim", nullptr};

namespace {

constexpr int32_t KW_COUNT = 0;
constexpr int32_t KW_ESCAPE = 1;
constexpr int32_t KW_EXTRACT = 2;
constexpr int32_t KW_FOLD_CASE = 3;
constexpr int32_t KW_LENGTH = 4;
constexpr int32_t KW_PRESERVE_NULL = 5;
constexpr int32_t KW_REGEXP = 6;

constexpr int32_t KW_SEP_ESCAPE = 0;
constexpr int32_t KW_SEP_REMOVE_ALL = 1;
constexpr int32_t KW_SEP_TRIM = 2;

inline unsigned char byte_at(const char* t, int64_t i) { return static_cast<unsigned char>(t[i]); }

bool defined_truth(c_arg& arg, int32_t k) {
    c_data* v = keyword(arg, k);
    return v && v->is_defined() && keyword_is_set(v);
}

// Escape text of a keyword slot: numeric or STRING, one element, naming the keyword.
void read_escape(c_data& value, int32_t k, s_text_arg& out) {
    check_num_or_string(value, -(k + 1));
    check_scalar(value, -(k + 1));
    read_text_arg(value, -(k + 1), out);
}

void remove_escape_chars(std::string& s, const bool* escape) {
    size_t j = 0;
    for (size_t i = 0; i < s.size();) {
        if (escape[static_cast<unsigned char>(s[i])]) {
            ++i;
            if (i < s.size()) s[j++] = s[i++];
        } else {
            s[j++] = s[i++];
        }
    }
    s.resize(j);
}

}  // namespace

void s_token_scanner::init(const char* t, int64_t n, const char* pattern, uint32_t pattern_length, const char* escapes,
                           uint32_t escape_length) {
    text = t;
    length = n;
    for (uint32_t i = 0; i < pattern_length && pattern[i]; ++i) delimiter[byte_at(pattern, i)] = true;
    has_escape = escapes != nullptr;
    if (!has_escape) return;
    for (uint32_t i = 0; i < escape_length; ++i) {
        if (delimiter[byte_at(escapes, i)]) raise_error_text(E_ERROR, "PATTERN and ESCAPE overlap");
        escape[byte_at(escapes, i)] = true;
    }
}

int64_t s_token_scanner::skip_delimiters(int64_t from) const {
    for (int64_t i = from; i < length; ++i)
        if (!delimiter[byte_at(text, i)]) return i;
    return -1;
}

int64_t s_token_scanner::find_delimiter(int64_t from) const {
    for (int64_t i = from; i < length; ++i) {
        const unsigned char c = byte_at(text, i);
        if (has_escape && escape[c]) {
            ++i;
            continue;
        }
        if (delimiter[c]) return i;
    }
    return -1;
}

void plain_token_spans(const s_token_scanner& sc, bool preserve_null, token_spans& out) {
    out.clear();
    if (sc.length == 0) return;
    int64_t f = sc.skip_delimiters(0);
    if (preserve_null) {
        // One empty field per leading delimiter; a text of delimiters only gives length + 1.
        const int64_t leading = f < 0 ? sc.length + 1 : f;
        for (int64_t i = 0; i < leading; ++i) out.push_back({int32_t(i), int32_t(i)});
    }
    while (f >= 0) {
        const int64_t g = sc.find_delimiter(f);
        if (g < 0) {
            out.push_back({int32_t(f), int32_t(sc.length)});
            return;
        }
        out.push_back({int32_t(f), int32_t(g)});
        f = preserve_null ? g + 1 : sc.skip_delimiters(g + 1);
    }
}

int64_t s_match_cover::next_uncovered(int64_t from, int64_t& index) const {
    int64_t p = from;
    for (int64_t i = 0; i < count; ++i) {
        if (matches[i].start > p) {
            index = i;
            return p;
        }
        if (matches[i].end > p) p = matches[i].end;
    }
    index = count;
    return p < length ? p : -1;
}

void regex_matches(const s_regex& compiled, const char* text, int64_t length, token_spans& out) {
    out.clear();
    int64_t at = 0;
    bool not_bol = false;
    s_regex_match m{};
    while (at <= length && regex_search(compiled, text + at, 1, &m, not_bol)) {
        const int64_t start = at + m.start, end = at + m.end;
        if (end == at) raise_error_text(E_INTERN, "empty match: infinite loop");
        out.push_back({int32_t(start), int32_t(end)});
        at = end;
        not_bol = true;
    }
}

void regex_token_spans(const token_spans& matches, int64_t length, bool preserve_null, token_spans& out) {
    out.clear();
    const s_match_cover cover{matches.data(), int64_t(matches.size()), length};
    const int64_t n = cover.count;
    int64_t next = 0;  // the first match that may start at or after the position
    auto first_from = [&](int64_t p) {
        while (next < n && matches[size_t(next)].start < p) ++next;
        return next;
    };
    if (n == 0) {
        if (length > 0) out.push_back({0, int32_t(length)});
        return;
    }
    int64_t c = 0;
    int64_t p = cover.next_uncovered(0, c);
    if (preserve_null) {
        for (int64_t i = 0; i < c; ++i) out.push_back({matches[size_t(i)].start, matches[size_t(i)].start});
        if (p < 0) {
            out.push_back({int32_t(length), int32_t(length)});
            return;
        }
        for (;;) {
            const int64_t i = first_from(p);
            if (i == n) {
                out.push_back({int32_t(p), int32_t(length)});
                return;
            }
            out.push_back({int32_t(p), matches[size_t(i)].start});
            p = matches[size_t(i)].end;
        }
    }
    while (p >= 0) {
        const int64_t i = first_from(p);
        if (i == n) {
            out.push_back({int32_t(p), int32_t(length)});
            return;
        }
        out.push_back({int32_t(p), matches[size_t(i)].start});
        p = cover.next_uncovered(matches[size_t(i)].end, c);
    }
}

namespace {

// One text's results: positions or fields, and lengths.
void element_results(const char* t, const token_spans& spans, bool extract, const bool* escape, bool want_length,
                     c_data& result, c_data& lengths) {
    const int64_t k = int64_t(spans.size());
    if (k == 0) {
        if (extract) result.set_empty_string();
        else result.set_long(0);
        if (want_length) lengths.set_long(0);
        return;
    }
    if (extract) {
        result.make_vector(STRING, k, false);
        text* out = texts_of(result);
        std::string field;
        for (int64_t i = 0; i < k; ++i) {
            field.assign(t + spans[size_t(i)].start, size_t(spans[size_t(i)].end - spans[size_t(i)].start));
            if (escape) remove_escape_chars(field, escape);
            out[i].assign(field.data(), uint32_t(field.size()));
        }
    } else {
        result.make_vector(LONG, k, false);
        auto* out = static_cast<int32_t*>(result.address());
        for (int64_t i = 0; i < k; ++i) out[i] = spans[size_t(i)].start;
    }
    if (want_length) {
        lengths.make_vector(LONG, k, false);
        auto* out = static_cast<int32_t*>(lengths.address());
        for (int64_t i = 0; i < k; ++i) out[i] = spans[size_t(i)].end - spans[size_t(i)].start;
    }
}

}  // namespace

void sf_strtok(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRTOK");
    c_data& first = follow(arg.args[0]);
    check_num_or_string(first, 1);
    const bool regexp = defined_truth(arg, KW_REGEXP);
    const bool fold = defined_truth(arg, KW_FOLD_CASE);
    const bool extract = defined_truth(arg, KW_EXTRACT);
    const bool preserve_null = defined_truth(arg, KW_PRESERVE_NULL);
    s_text_arg escape_text;
    bool has_escape = false;
    if (c_data* e = keyword(arg, KW_ESCAPE); e && e->is_defined()) {
        if (fold || regexp) routine_args::raise_keyword_clash(arg, KW_ESCAPE, fold ? KW_FOLD_CASE : KW_REGEXP);
        read_escape(*e, KW_ESCAPE, escape_text);
        has_escape = true;
    }
    if (fold && !regexp) raise_error_text(E_KEYCOMB, "FOLD_CASE without REGEXP");
    s_text_arg in;
    read_text_arg(first, 1, in);
    s_text_arg patterns;
    static const char default_pattern[] = " \t";
    const char* single_pattern = default_pattern;
    uint32_t single_length = 2;
    int64_t n_patterns = 1;
    if (arg.n_args > 1 && arg.args[1]) {
        read_text_arg(follow(arg.args[1]), 2, patterns);
        n_patterns = patterns.n;
        if (n_patterns != 1 && n_patterns != in.n) raise_error_arg(E_SIZE, 2);
        single_pattern = nullptr;
    }
    auto pattern_at = [&](int64_t i, uint32_t& length) -> const char* {
        if (single_pattern) {
            length = single_length;
            return single_pattern;
        }
        const text& p = patterns.at[n_patterns > 1 ? i : 0];
        length = p.length();
        return p.text();
    };
    bool escape_set[256] = {};
    if (has_escape) {
        const text& e = escape_text.at[0];
        for (uint32_t i = 0; i < e.length(); ++i) escape_set[static_cast<unsigned char>(e.text()[i])] = true;
    }
    c_data* count_out = keyword(arg, KW_COUNT);
    c_data* length_out = keyword(arg, KW_LENGTH);
    const bool want_count = count_out && count_out != arg.result;
    const bool want_length = length_out && length_out != arg.result;

    c_compiled_regex compiled;
    token_spans matches, spans;
    const int64_t n = in.n;
    std::unique_ptr<s_scoped_cell[]> results(new s_scoped_cell[size_t(n)]), lengths(new s_scoped_cell[size_t(n)]);
    for (int64_t i = 0; i < n; ++i) {
        const text& t = in.at[i];
        uint32_t pattern_length = 0;
        const char* pattern = pattern_at(i, pattern_length);
        if (regexp) {
            if (i == 0 || n_patterns > 1) compiled.compile(pattern, fold ? regex_flag_fold_case : 0);
            regex_matches(compiled.get(), t.text(), t.length(), matches);
            regex_token_spans(matches, t.length(), preserve_null, spans);
        } else {
            s_token_scanner scanner;
            const text* e = has_escape ? &escape_text.at[0] : nullptr;
            scanner.init(t.text(), t.length(), pattern, pattern_length, e ? e->text() : nullptr, e ? e->length() : 0);
            plain_token_spans(scanner, preserve_null, spans);
        }
        element_results(t.text(), spans, extract, has_escape ? escape_set : nullptr, want_length, results[size_t(i)].cell,
                        lengths[size_t(i)].cell);
    }
    if (n == 1) {
        const int64_t count = results[0].cell.n_elements();
        arg.result->move(results[0].cell);
        if (want_count) count_out->set_long(int32_t(count));
        if (want_length) length_out->move(lengths[0].cell);
        return;
    }
    s_scoped_cell counts, list, length_list;
    counts.cell.make_vector(LONG, n, false);
    auto* c = static_cast<int32_t*>(counts.cell.address());
    for (int64_t i = 0; i < n; ++i) c[i] = int32_t(results[size_t(i)].cell.n_elements());
    make_list(list.cell, [&](c_list& l) {
        for (int64_t i = 0; i < n; ++i) l.append(results[size_t(i)].cell, LIST_NO_COPY);
    });
    if (want_length)
        make_list(length_list.cell, [&](c_list& l) {
            for (int64_t i = 0; i < n; ++i) l.append(lengths[size_t(i)].cell, LIST_NO_COPY);
        });
    arg.result->move(list.cell);
    if (want_count) count_out->move(counts.cell);
    if (want_length) length_out->move(length_list.cell);
}

void sf_str_sep(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STR_SEP");
    s_text_arg in, sep;
    for (int32_t k = 0; k < 2; ++k) {
        c_data& v = follow(arg.args[k]);
        check_num_or_string(v, k + 1);
        check_scalar(v, k + 1);
    }
    read_text_arg(follow(arg.args[0]), 1, in);
    read_text_arg(follow(arg.args[1]), 2, sep);
    const text& t = in.at[0];
    const text& s = sep.at[0];
    char escape_char = 0;
    bool has_escape = false;
    if (c_data* e = keyword(arg, KW_SEP_ESCAPE); e && e->is_defined() && s.length() < 2) {
        s_text_arg escape_text;
        read_escape(*e, KW_SEP_ESCAPE, escape_text);
        if (!escape_text.at[0].empty()) {
            escape_char = escape_text.at[0].text()[0];
            has_escape = true;
        }
    }
    std::vector<std::string> fields;
    bool scalar = false;
    if (t.empty() || s.empty()) {
        fields.emplace_back(t.text(), t.length());
        scalar = true;
    } else if (s.length() == 1) {
        s_token_scanner scanner;
        scanner.init(t.text(), t.length(), s.text(), 1, has_escape ? &escape_char : nullptr, has_escape ? 1 : 0);
        token_spans spans;
        plain_token_spans(scanner, true, spans);
        for (const s_token_span& span : spans) {
            fields.emplace_back(t.text() + span.start, size_t(span.end - span.start));
            if (has_escape) remove_escape_chars(fields.back(), scanner.escape);
        }
    } else {
        const std::string_view whole(t.text(), t.length()), separator(s.text(), s.length());
        size_t from = 0;
        for (;;) {
            const size_t h = whole.find(separator, from);
            if (h == std::string_view::npos) break;
            fields.emplace_back(whole.substr(from, h - from));
            from = h + separator.size();
        }
        fields.emplace_back(whole.substr(from));
    }
    const bool trim = flag(arg, KW_SEP_TRIM);
    const bool remove_all = !trim && flag(arg, KW_SEP_REMOVE_ALL);
    for (std::string& f : fields) {
        if (trim) {
            size_t b = 0, e = f.size();
            while (e > 0 && is_blank_char(f[e - 1])) --e;
            while (b < e && is_blank_char(f[b])) ++b;
            f = f.substr(b, e - b);
        } else if (remove_all) {
            std::erase_if(f, is_blank_char);
        }
    }
    s_scoped_cell out;
    if (scalar) {
        out.cell.set_string(fields[0].data(), uint32_t(fields[0].size()));
    } else {
        out.cell.make_vector(STRING, int64_t(fields.size()), false);
        text* r = texts_of(out.cell);
        for (size_t i = 0; i < fields.size(); ++i) r[i].assign(fields[i].data(), uint32_t(fields[i].size()));
    }
    arg.result->move(out.cell);
}

}  // namespace tl
