#include "system/string_routines.h"

#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/char_tables.h"
#include "core/error.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "system/text_args.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl {

using routine_args::flag;
using routine_args::follow;

const char* const kw_strcmp[] = {"fold_case", nullptr};
const char* const kw_strcompress[] = {"remove_all", nullptr};
const char* const kw_strjoin[] = {"single", nullptr};
const char* const kw_strmatch[] = {"fold_case", nullptr};
const char* const kw_strmid[] = {"reverse_offset", nullptr};
const char* const kw_strpos[] = {"reverse_offset", "reverse_search", nullptr};

namespace {

constexpr int32_t KW_FOLD_CASE = 0;
constexpr int32_t KW_REMOVE_ALL = 0;
constexpr int32_t KW_SINGLE = 0;
constexpr int32_t KW_REVERSE_OFFSET = 0;
constexpr int32_t KW_REVERSE_SEARCH = 1;

bool given(const c_arg& arg, int32_t k) { return k < arg.n_args && arg.args[k]; }

c_data& positional(c_arg& arg, int32_t k) { return follow(arg.args[k]); }

// A count, position or length argument: negative taken as 0.
int32_t non_negative_arg(c_arg& arg, int32_t k) {
    const int32_t v = to_i4_strict(positional(arg, k), k + 1);
    return v < 0 ? 0 : v;
}

int upper(char c) { return char_to_upper(static_cast<unsigned char>(c)); }
int lower(char c) { return char_to_lower(static_cast<unsigned char>(c)); }

// Each text through `edit` into a STRING result of the text's shape.
template <typename F>
void map_texts(c_arg& arg, F edit) {
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    s_scoped_cell out;
    make_like(out.cell, STRING, *in.cell);
    text* result = texts_of(out.cell);
    std::string s;
    for (int64_t i = 0; i < in.n; ++i) {
        s.assign(in.at[i].text(), in.at[i].length());
        edit(s);
        result[i].assign(s.data(), uint32_t(s.size()));
    }
    arg.result->move(out.cell);
}

// Searches forward from p, or backward from p, for s in t; -1 when absent.
int32_t find_forward(const char* t, uint32_t length, const char* s, uint32_t m, uint32_t p) {
    if (m > length) return -1;
    for (uint32_t i = p; i + m <= length; ++i)
        if (std::memcmp(t + i, s, m) == 0) return int32_t(i);
    return -1;
}

int32_t find_backward(const char* t, const char* s, uint32_t m, int64_t p) {
    for (int64_t i = p; i >= 0; --i)
        if (std::memcmp(t + i, s, m) == 0) return int32_t(i);
    return -1;
}

// One pattern token at pattern[pi] against c: the index after the token, or -1 on mismatch.
int64_t match_token(const char* pattern, uint32_t n, uint32_t pi, unsigned char c) {
    const char p = pattern[pi];
    if (p == '?') return pi + 1;
    if (p == '\\') {
        if (pi + 1 >= n) return c == '\\' ? int64_t(pi) + 1 : -1;
        return static_cast<unsigned char>(pattern[pi + 1]) == c ? int64_t(pi) + 2 : -1;
    }
    if (p == '[') {
        uint32_t j = pi + 1;
        bool negate = false;
        if (j < n && (pattern[j] == '!' || pattern[j] == '^')) {
            negate = true;
            ++j;
        }
        // Find the closing bracket first: without one the "[" is literal.
        uint32_t close = j;
        while (close < n && pattern[close] != ']') close += pattern[close] == '\\' ? 2 : 1;
        if (close >= n) return c == '[' ? int64_t(pi) + 1 : -1;
        bool in_set = false;
        while (j < close) {
            unsigned char lo = static_cast<unsigned char>(pattern[j]);
            if (lo == '\\' && j + 1 < close) lo = static_cast<unsigned char>(pattern[++j]);
            ++j;
            unsigned char hi = lo;
            if (j + 1 < close && pattern[j] == '-') {
                uint32_t h = j + 1;
                if (pattern[h] == '\\' && h + 1 < close) ++h;
                hi = static_cast<unsigned char>(pattern[h]);
                j = h + 1;
            }
            if (c >= lo && c <= hi) in_set = true;
        }
        return in_set != negate ? int64_t(close) + 1 : -1;
    }
    return static_cast<unsigned char>(p) == c ? int64_t(pi) + 1 : -1;
}

}  // namespace

bool wildcard_match(const char* t, uint32_t tn, const char* pattern, uint32_t pn) {
    if (pn == 0) return false;
    uint32_t ti = 0, pi = 0;
    int64_t star_p = -1, star_t = 0;
    while (ti < tn) {
        if (pi < pn && pattern[pi] == '*') {
            while (pi < pn && pattern[pi] == '*') ++pi;
            star_p = pi;
            star_t = ti;
            continue;
        }
        const int64_t next = pi < pn ? match_token(pattern, pn, pi, static_cast<unsigned char>(t[ti])) : -1;
        if (next >= 0) {
            pi = uint32_t(next);
            ++ti;
        } else if (star_p >= 0) {
            pi = uint32_t(star_p);
            ti = uint32_t(++star_t);
        } else {
            return false;
        }
    }
    while (pi < pn && pattern[pi] == '*') ++pi;
    return pi == pn;
}

int32_t strpos_one(const char* t, uint32_t length, const char* s, uint32_t m, const s_strpos_options& o) {
    const int64_t L = length;
    if (m == 0) return (!o.has_position || o.position > L - 1) ? int32_t(L - 1) : o.position;
    if (L == 0) return -1;
    int64_t p = 0;
    bool backward_chosen = false;
    if (!o.has_position) {
        if (o.reverse_search && !o.reverse_offset) {
            p = L - 1;
            backward_chosen = true;
        }
    } else {
        p = o.position;
    }
    if (o.reverse_offset && !backward_chosen) {
        if (p >= L) return -1;
        p = L - p - 1;
    }
    if (!o.reverse_search) {
        if (p >= L) return -1;
        return find_forward(t, length, s, m, uint32_t(p));
    }
    if (L < m) return -1;
    return find_backward(t, s, m, std::min<int64_t>(p, L - m));
}

void strmid_span(uint32_t text_length, int32_t first, int32_t length, bool reverse_offset, uint32_t& start,
                 uint32_t& count) {
    start = 0;
    count = 0;
    const int64_t L = text_length;
    if (L == 0 || length == 0) return;
    int64_t s;
    if (!reverse_offset) {
        if (first >= L) return;
        s = first < 0 ? 0 : first;
    } else {
        if (first < 0) return;
        s = first < L ? L - first - 1 : 0;
    }
    start = uint32_t(s);
    count = uint32_t(length < 0 || s + length > L ? L - s : length);
}

void strmid_cuts(const uint32_t* text_lengths, int64_t n_texts, int64_t m, const int32_t* firsts, int64_t n_first,
                 const int32_t* lengths, int64_t n_length, bool reverse_offset, std::vector<s_strmid_cut>& out) {
    out.clear();
    out.reserve(size_t(n_texts * m));
    int64_t pi = 0, li = 0;
    for (int64_t i = 0; i < n_texts; ++i) {
        for (int64_t j = 0; j < m; ++j) {
            int32_t len = -1;
            if (n_length > 0) {
                len = lengths[li] < 0 ? 0 : lengths[li];
                if (++li == n_length) li = 0;
            }
            s_strmid_cut cut{i, 0, 0};
            strmid_span(text_lengths[i], firsts[pi], len, reverse_offset, cut.start, cut.count);
            out.push_back(cut);
            if (++pi == n_first) pi = 0;
        }
    }
}

void sf_strlen(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRLEN");
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    s_scoped_cell out;
    make_like(out.cell, LONG, *in.cell);
    auto* result = static_cast<int32_t*>(out.cell.address());
    for (int64_t i = 0; i < in.n; ++i) result[i] = int32_t(in.at[i].length());
    arg.result->move(out.cell);
}

void sf_strcmp(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRCMP");
    s_text_arg a, b;
    read_text_arg(positional(arg, 0), 1, a);
    read_text_arg(positional(arg, 1), 2, b);
    const bool counted = given(arg, 2);
    const int32_t limit = counted ? non_negative_arg(arg, 2) : 0;
    const bool fold = flag(arg, KW_FOLD_CASE);
    // Two arrays pair element by element over the shorter one (the second on a tie).
    const c_data* shape = nullptr;
    int64_t n = 1;
    if (!a.scalar() && !b.scalar()) {
        shape = a.n < b.n ? a.cell : b.cell;
        n = std::min(a.n, b.n);
    } else if (!a.scalar()) {
        shape = a.cell;
        n = a.n;
    } else if (!b.scalar()) {
        shape = b.cell;
        n = b.n;
    }
    s_scoped_cell out;
    if (shape) make_like(out.cell, BYTE, *shape);
    else out.cell.set_scalar_zero(BYTE);
    auto* result = static_cast<uint8_t*>(out.cell.address());
    for (int64_t i = 0; i < n; ++i) {
        const text& x = a.scalar() ? a.at[0] : a.at[i];
        const text& y = b.scalar() ? b.at[0] : b.at[i];
        const uint32_t lx = x.length(), ly = y.length();
        uint32_t k = std::min(lx, ly);
        if (counted) k = std::min<uint32_t>(k, uint32_t(limit));
        bool same = true;
        for (uint32_t j = 0; j < k && same; ++j) {
            const char cx = x.text()[j], cy = y.text()[j];
            same = fold ? upper(cx) == upper(cy) : cx == cy;
        }
        if (same) same = lx == ly || (counted && k == uint32_t(limit));
        result[i] = same ? 1 : 0;
    }
    arg.result->move(out.cell);
}

namespace {

// STRPOS and RSTRPOS: LONG positions of the shape of the text.
void strpos_into(c_arg& arg, const s_strpos_options& options_in, c_data& out) {
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    c_data& search_value = positional(arg, 1);
    check_num_or_string(search_value, 2);
    check_scalar(search_value, 2);
    s_text_arg search;
    read_text_arg(search_value, 2, search);
    s_strpos_options options = options_in;
    if (given(arg, 2)) {
        options.has_position = true;
        options.position = non_negative_arg(arg, 2);
    }
    const text& s = search.at[0];
    make_like(out, LONG, *in.cell);
    auto* result = static_cast<int32_t*>(out.address());
    for (int64_t i = 0; i < in.n; ++i)
        result[i] = strpos_one(in.at[i].text(), in.at[i].length(), s.text(), s.length(), options);
}

}  // namespace

void sf_strpos(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRPOS");
    s_strpos_options options;
    options.reverse_offset = flag(arg, KW_REVERSE_OFFSET);
    options.reverse_search = flag(arg, KW_REVERSE_SEARCH);
    s_scoped_cell out;
    strpos_into(arg, options, out.cell);
    arg.result->move(out.cell);
}

void sf_rstrpos(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_RSTRPOS");
    s_strpos_options options;
    options.reverse_offset = true;
    options.reverse_search = true;
    s_scoped_cell positions;
    strpos_into(arg, options, positions.cell);
    s_scoped_cell out;
    convert_to_type(positions.cell, INT, out.cell);
    if (given(arg, 2)) {
        const int32_t limit = non_negative_arg(arg, 2);
        auto* result = static_cast<int16_t*>(out.cell.address());
        for (int64_t i = 0; i < out.cell.n_elements(); ++i)
            if (result[i] > limit) result[i] = -1;
    }
    arg.result->move(out.cell);
}

void sf_strmid(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRMID");
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    const bool reverse = flag(arg, KW_REVERSE_OFFSET);
    // First characters go through their text forms; lengths are read as integers.
    c_data& first_value = positional(arg, 1);
    s_text_arg first_text;
    read_text_arg(first_value, 2, first_text);
    s_scoped_cell first_longs, length_longs;
    const int32_t* firsts = longs_of(*first_text.cell, first_longs.cell);
    const int64_t n_first = first_text.n;
    const int32_t* lengths = nullptr;
    int64_t n_length = 0;
    const bool length_given = given(arg, 2);
    if (length_given) {
        c_data& length_value = positional(arg, 2);
        check_num_or_string(length_value, 3);
        lengths = longs_of(length_value, length_longs.cell);
        n_length = length_value.n_elements();
    }
    const int64_t m = first_value.is_array() && first_value.dims && first_value.dims->extent(0) >= 2
                          ? first_value.dims->extent(0)
                          : 1;
    s_scoped_cell out;
    if (in.scalar() && first_value.is_scalar()) {
        out.cell.set_scalar_zero(STRING);
    } else if (m == 1) {
        make_like(out.cell, STRING, *in.cell);
    } else {
        std::vector<int64_t> extents{m};
        if (!in.scalar())
            for (uint32_t d = 0; d < in.cell->dims->n_dims; ++d) extents.push_back(in.cell->dims->extent(d));
        out.cell.make_array_extents(STRING, uint32_t(extents.size()), extents.data(), false);
    }
    std::vector<uint32_t> text_lengths(static_cast<size_t>(in.n));
    for (int64_t i = 0; i < in.n; ++i) text_lengths[size_t(i)] = in.at[i].length();
    std::vector<s_strmid_cut> cuts;
    strmid_cuts(text_lengths.data(), in.n, m, firsts, n_first, length_given ? lengths : nullptr,
                length_given ? n_length : 0, reverse, cuts);
    text* result = texts_of(out.cell);
    for (size_t k = 0; k < cuts.size(); ++k)
        result[k].assign(in.at[cuts[k].text].text() + cuts[k].start, cuts[k].count);
    arg.result->move(out.cell);
}

void sf_strtrim(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRTRIM");
    int32_t mode = 0;
    if (given(arg, 1)) {
        mode = to_i4_strict(positional(arg, 1), 2);
        if (mode < 0 || mode > 2) raise_error_arg(E_INVVALUE, 2);
    }
    map_texts(arg, [mode](std::string& s) {
        size_t end = s.size(), begin = 0;
        if (mode != 1)
            while (end > 0 && is_blank_char(s[end - 1])) --end;
        if (mode != 0)
            while (begin < end && is_blank_char(s[begin])) ++begin;
        s = s.substr(begin, end - begin);
    });
}

void sf_strcompress(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRCOMPRESS");
    const bool remove_all = flag(arg, KW_REMOVE_ALL);
    map_texts(arg, [remove_all](std::string& s) {
        std::string r;
        r.reserve(s.size());
        for (char c : s) {
            if (!is_blank_char(c)) r.push_back(c);
            else if (!remove_all && (r.empty() || r.back() != ' ')) r.push_back(' ');
        }
        s.swap(r);
    });
}

void sf_strupcase(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRUPCASE");
    map_texts(arg, [](std::string& s) {
        for (char& c : s) c = char(upper(c));
    });
}

void sf_strlowcase(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRLOWCASE");
    map_texts(arg, [](std::string& s) {
        for (char& c : s) c = char(lower(c));
    });
}

void sf_strjoin(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRJOIN");
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    std::string delimiter;
    if (given(arg, 1)) {
        s_text_arg d;
        read_text_arg(positional(arg, 1), 2, d);
        delimiter.assign(d.at[0].text(), d.at[0].length());
    }
    const bool single = flag(arg, KW_SINGLE) || in.scalar() || in.cell->dims->n_dims < 2;
    auto join = [&](int64_t from, int64_t count, text& into) {
        std::string s;
        for (int64_t i = 0; i < count; ++i) {
            if (i) s += delimiter;
            s.append(in.at[from + i].text(), in.at[from + i].length());
        }
        into.assign(s.data(), uint32_t(s.size()));
    };
    s_scoped_cell out;
    if (single) {
        out.cell.set_scalar_zero(STRING);
        join(0, in.n, *texts_of(out.cell));
    } else {
        const c_dims& d = *in.cell->dims;
        const int64_t k = d.extent(0);
        out.cell.make_array_extents(STRING, d.n_dims - 1, d.extents() + 1, false);
        text* result = texts_of(out.cell);
        for (int64_t j = 0; j < out.cell.n_elements(); ++j) join(j * k, k, result[j]);
    }
    arg.result->move(out.cell);
}

void sf_strmatch(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_STRMATCH");
    s_text_arg in;
    read_text_arg(positional(arg, 0), 1, in);
    c_data& pattern_value = positional(arg, 1);
    check_num_or_string(pattern_value, 2);
    if (pattern_value.type() == STRING) check_scalar(pattern_value, 2);
    s_text_arg pattern_text;
    read_text_arg(pattern_value, 2, pattern_text);
    const bool fold = flag(arg, KW_FOLD_CASE);
    std::string pattern(pattern_text.at[0].text(), pattern_text.at[0].length());
    if (fold)
        for (char& c : pattern) c = char(lower(c));
    s_scoped_cell out;
    make_like(out.cell, BYTE, *in.cell);
    auto* result = static_cast<uint8_t*>(out.cell.address());
    std::string t;
    for (int64_t i = 0; i < in.n; ++i) {
        t.assign(in.at[i].text(), in.at[i].length());
        if (fold)
            for (char& c : t) c = char(lower(c));
        result[i] = wildcard_match(t.data(), uint32_t(t.size()), pattern.data(), uint32_t(pattern.size())) ? 1 : 0;
    }
    arg.result->move(out.cell);
}

void sp_strput(c_arg& arg) {
    const c_routine_name_scope name(arg, "SP_STRPUT");
    c_data& destination = positional(arg, 0);
    check_string(destination, 1);
    c_data& source_value = positional(arg, 1);
    check_num_or_string(source_value, 2);
    check_scalar(source_value, 2);
    std::string source;
    if (source_value.type() == BYTE || source_value.type() == SBYTE) {
        source.assign(1, *static_cast<const char*>(source_value.address()));
    } else {
        s_text_arg s;
        read_text_arg(source_value, 2, s);
        source.assign(s.at[0].text(), s.at[0].length());
    }
    const int32_t position = given(arg, 2) ? non_negative_arg(arg, 2) : 0;
    text* texts = texts_of(destination);
    for (int64_t i = 0; i < destination.n_elements(); ++i) {
        const uint32_t length = texts[i].length();
        if (uint32_t(position) >= length) continue;
        const uint32_t n = std::min<uint32_t>(uint32_t(source.size()), length - uint32_t(position));
        texts[i].overwrite(uint32_t(position), source.data(), n);
    }
}

}  // namespace tl
