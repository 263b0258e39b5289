#include "system/vuv_string_methods.h"

#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/char_tables.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;

const char* const kw_vuv_string_capwords[] = {"fold_case", "ignore_first", nullptr};
const char* const kw_vuv_string_fold_case[] = {"fold_case", nullptr};
const char* const kw_vuv_string_insert[] = {"fill_character", nullptr};

namespace {

constexpr int32_t KW_FOLD_CASE = 0;
constexpr int32_t KW_IGNORE_FIRST = 1;
constexpr int32_t KW_FILL_CHARACTER = 0;
// The default end of SUBSTRING and REMOVE: the largest LONG.
constexpr int32_t end_default = 2147483647;

using text = c_string<32>;

// The string objects of a STRING value, scalar or array.
text* texts_of(c_data& value) { return static_cast<text*>(value.address()); }

// Argument 1. Dot calls only come here with a STRING; a full-name call may pass anything.
c_data& text_arg(c_arg& arg) {
    c_data& value = follow(arg.args[0]);
    check_string(value, 1);
    return value;
}

// A scalar, or an array of the shape's dimensions when the shape cell is given.
void make_shaped(c_data& out, int32_t type, const c_data* shape) {
    if (shape && shape->is_array() && shape->dims) out.make_array(type, *shape->dims, false);
    else out.set_scalar_zero(type);
}

// Element i of an argument that has n elements: its only one when n is 1.
inline int64_t pick(int64_t i, int64_t n) { return n > 1 ? i : 0; }

int upper(char c) { return char_to_upper(static_cast<unsigned char>(c)); }

bool same_char(char a, char b, bool fold) { return fold ? upper(a) == upper(b) : a == b; }

// Whether the n bytes at t equal those at s.
bool same_at(const char* t, const char* s, uint32_t n, bool fold) {
    if (!fold) return std::memcmp(t, s, n) == 0;
    for (uint32_t k = 0; k < n; ++k)
        if (upper(t[k]) != upper(s[k])) return false;
    return true;
}

// The element count and shape of the elements paired with each other: every value with several
// elements must have the same count, and the first of them gives the result's shape.
struct s_broadcast {
    int64_t m = 1;
    const c_data* shape = nullptr;

    void add(const c_data& value) {
        const int64_t n = value.n_elements();
        if (n < 2) return;
        if (!shape) {
            m = n;
            shape = &value;
        } else if (n != m) {
            raise_error(E_SIZE);
        }
    }
};

// A STRING argument after the text.
struct s_string_arg {
    const c_data* cell = nullptr;
    const text* at = nullptr;
    int64_t n = 1;

    const text& operator[](int64_t i) const { return at[pick(i, n)]; }
};

s_string_arg string_arg_at(c_arg& arg, int32_t k) {
    c_data& value = follow(arg.args[k]);
    check_string(value, k + 1);
    return s_string_arg{&value, texts_of(value), value.n_elements()};
}

// A numeric or STRING argument after the text, converted to LONG; `fallback` when not passed.
struct s_long_arg {
    s_scoped_cell converted;
    const int32_t* at = nullptr;
    int64_t n = 1;
    int32_t fallback = 0;

    bool given() const { return at != &fallback; }
    int32_t operator[](int64_t i) const { return at[pick(i, n)]; }
};

void read_long_arg(c_arg& arg, int32_t k, int32_t fallback, s_long_arg& out) {
    out.fallback = fallback;
    if (k >= arg.n_args || !arg.args[k]) {
        out.at = &out.fallback;
        return;
    }
    c_data& value = follow(arg.args[k]);
    check_num_or_string(value, k + 1);
    convert_to_type(value, LONG, out.converted.cell);
    out.at = static_cast<const int32_t*>(out.converted.cell.address());
    out.n = out.converted.cell.n_elements();
}

bool fold_case(c_arg& arg) { return flag(arg, KW_FOLD_CASE); }

// Each element of the text through `edit`, into a result of the text's shape.
template <typename F>
void map_texts(c_arg& arg, F edit) {
    c_data& value = text_arg(arg);
    s_scoped_cell out;
    make_shaped(out.cell, STRING, &value);
    const text* in = texts_of(value);
    text* result = texts_of(out.cell);
    for (int64_t i = 0; i < value.n_elements(); ++i) {
        std::string s(in[i].text(), in[i].length());
        edit(s);
        result[i].assign(s.data(), uint32_t(s.size()));
    }
    arg.result->move(out.cell);
}

// CONTAINS, STARTSWITH and ENDSWITH: a BYTE per paired element.
template <typename F>
void test_texts(c_arg& arg, F test) {
    c_data& value = text_arg(arg);
    const s_string_arg sub = string_arg_at(arg, 1);
    const bool fold = fold_case(arg);
    s_broadcast b;
    b.add(value);
    b.add(*sub.cell);
    s_scoped_cell out;
    make_shaped(out.cell, BYTE, b.shape);
    const text* in = texts_of(value);
    const int64_t n = value.n_elements();
    auto* result = static_cast<uint8_t*>(out.cell.address());
    for (int64_t i = 0; i < b.m; ++i) result[i] = test(in[pick(i, n)], sub[i], fold) ? 1 : 0;
    arg.result->move(out.cell);
}

// Start and end of SUBSTRING and REMOVE for a text of length len: negatives count from the end
// once, and what is still negative compares as a very large unsigned number. Whether a span is
// taken; first and last are then its inclusive bounds.
bool span_bounds(uint32_t len, int32_t start, int32_t end, uint32_t& first, uint32_t& last) {
    int64_t s = start, e = end;
    if (s < 0) s += len;
    if (e < 0) e += len;
    const uint64_t us = uint64_t(s), ue = uint64_t(e);
    if (ue < us || us >= len) return false;
    first = uint32_t(us);
    last = uint32_t(std::min<uint64_t>(ue, len - 1));
    return true;
}

// SUBSTRING and REMOVE share their arguments and pairing.
template <typename F>
void span_method(c_arg& arg, bool single_text_pairs, F make) {
    c_data& value = text_arg(arg);
    s_long_arg start, end;
    read_long_arg(arg, 1, 0, start);
    read_long_arg(arg, 2, end_default, end);
    s_broadcast b;
    b.add(value);
    b.add(start.converted.cell);
    if (end.given()) b.add(end.converted.cell);
    const int64_t n = value.n_elements();
    if (single_text_pairs && n == 1 && b.m > 1) raise_error(E_SIZE);
    s_scoped_cell out;
    make_shaped(out.cell, STRING, b.shape);
    const text* in = texts_of(value);
    text* result = texts_of(out.cell);
    for (int64_t i = 0; i < b.m; ++i) {
        const text& t = in[pick(i, n)];
        uint32_t first = 0, last = 0;
        const bool taken = span_bounds(t.length(), start[i], end[i], first, last);
        make(result[i], t, taken, first, last);
    }
    arg.result->move(out.cell);
}

}  // namespace

void sf_vuv_string_strlen(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::STRLEN");
    c_data& value = text_arg(arg);
    s_scoped_cell out;
    make_shaped(out.cell, LONG, &value);
    const text* in = texts_of(value);
    auto* result = static_cast<int32_t*>(out.cell.address());
    for (int64_t i = 0; i < value.n_elements(); ++i) result[i] = int32_t(in[i].length());
    arg.result->move(out.cell);
}

void sf_vuv_string_tobyte(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::TOBYTE");
    c_data& value = text_arg(arg);
    s_scoped_cell out;
    string_to_bytes(value, out.cell);
    arg.result->move(out.cell);
}

void sf_vuv_string_toupper(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::TOUPPER");
    map_texts(arg, [](std::string& s) {
        for (char& c : s) c = char(char_to_upper(static_cast<unsigned char>(c)));
    });
}

void sf_vuv_string_tolower(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::TOLOWER");
    map_texts(arg, [](std::string& s) {
        for (char& c : s) c = char(char_to_lower(static_cast<unsigned char>(c)));
    });
}

void sf_vuv_string_trim(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::TRIM");
    map_texts(arg, [](std::string& s) {
        auto blank = [](char c) { return char_has_class(static_cast<unsigned char>(c), CHAR_BLANK); };
        size_t end = s.size();
        while (end > 0 && blank(s[end - 1])) --end;
        size_t begin = 0;
        while (begin < end && blank(s[begin])) ++begin;
        s = s.substr(begin, end - begin);
    });
}

void sf_vuv_string_reverse(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::REVERSE");
    map_texts(arg, [](std::string& s) { std::reverse(s.begin(), s.end()); });
}

void sf_vuv_string_compress(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::COMPRESS");
    map_texts(arg, [](std::string& s) {
        std::erase_if(s, [](char c) { return char_has_class(static_cast<unsigned char>(c), CHAR_BLANK); });
    });
}

void sf_vuv_string_capwords(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::CAPWORDS");
    text_arg(arg);
    char separator = ' ';
    if (arg.n_args > 1) {
        c_data& given = follow(arg.args[1]);
        check_string(given, 2);
        check_scalar(given, 2);
        const text* s = string_arg(given, 2);
        if (s->length() == 0) raise_error_arg(E_EMPTY, 2);
        if (s->length() > 1) raise_error_arg(E_TOOLONG, 2);
        separator = s->text()[0];
    }
    const bool fold = fold_case(arg);
    const bool ignore_first = flag(arg, KW_IGNORE_FIRST);
    map_texts(arg, [&](std::string& s) {
        if (s.empty()) return;
        if (!ignore_first) s[0] = char(upper(s[0]));
        for (size_t j = 0; j + 1 < s.size(); ++j)
            if (same_char(s[j], separator, fold) && !same_char(s[j + 1], separator, fold))
                s[j + 1] = char(upper(s[j + 1]));
    });
}

void sf_vuv_string_charat(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::CHARAT");
    c_data& value = text_arg(arg);
    s_long_arg index;
    read_long_arg(arg, 1, 0, index);
    s_broadcast b;
    b.add(value);
    b.add(index.converted.cell);
    s_scoped_cell out;
    make_shaped(out.cell, STRING, b.shape);
    const text* in = texts_of(value);
    const int64_t n = value.n_elements();
    text* result = texts_of(out.cell);
    for (int64_t i = 0; i < b.m; ++i) {
        const text& t = in[pick(i, n)];
        const uint32_t p = uint32_t(std::max(index[i], 0));
        if (p < t.length()) result[i].assign(t.text() + p, 1);
    }
    arg.result->move(out.cell);
}

void sf_vuv_string_contains(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::CONTAINS");
    test_texts(arg, [](const text& t, const text& sub, bool fold) {
        const uint32_t len = t.length(), n = sub.length();
        if (n > len) return false;
        for (uint32_t p = 0; p + n <= len; ++p)
            if (same_at(t.text() + p, sub.text(), n, fold)) return true;
        return false;
    });
}

void sf_vuv_string_startswith(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::STARTSWITH");
    test_texts(arg, [](const text& t, const text& prefix, bool fold) {
        return t.length() >= prefix.length() && same_at(t.text(), prefix.text(), prefix.length(), fold);
    });
}

void sf_vuv_string_endswith(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::ENDSWITH");
    test_texts(arg, [](const text& t, const text& suffix, bool fold) {
        const uint32_t n = suffix.length();
        return t.length() >= n && same_at(t.text() + (t.length() - n), suffix.text(), n, fold);
    });
}

void sf_vuv_string_indexof(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::INDEXOF");
    c_data& value = text_arg(arg);
    const s_string_arg sub = string_arg_at(arg, 1);
    s_long_arg start;
    read_long_arg(arg, 2, 0, start);
    const bool fold = fold_case(arg);
    s_broadcast b;
    b.add(value);
    b.add(*sub.cell);
    if (start.given()) b.add(start.converted.cell);
    s_scoped_cell out;
    make_shaped(out.cell, LONG, b.shape);
    const text* in = texts_of(value);
    const int64_t n = value.n_elements();
    auto* result = static_cast<int32_t*>(out.cell.address());
    for (int64_t i = 0; i < b.m; ++i) {
        const text& t = in[pick(i, n)];
        const text& s = sub[i];
        const int64_t len = t.length(), k = s.length();
        int32_t found = -1;
        for (int64_t p = std::max(start[i], 0); p + k <= len; ++p) {
            if (same_at(t.text() + p, s.text(), uint32_t(k), fold)) {
                found = int32_t(p);
                break;
            }
        }
        result[i] = found;
    }
    arg.result->move(out.cell);
}

void sf_vuv_string_lastindexof(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::LASTINDEXOF");
    c_data& value = text_arg(arg);
    const s_string_arg sub = string_arg_at(arg, 1);
    const bool fold = fold_case(arg);
    // A scalar text searches for the first substring only; an array text pairs element by element.
    const bool scalar = !value.is_array();
    const int64_t n = value.n_elements();
    if (!scalar && sub.n > 1 && sub.n != n) raise_error(E_SIZE);
    s_scoped_cell out;
    make_shaped(out.cell, LONG, &value);
    const text* in = texts_of(value);
    auto* result = static_cast<int32_t*>(out.cell.address());
    for (int64_t i = 0; i < n; ++i) {
        const text& t = in[i];
        const text& s = scalar ? sub.at[0] : sub[i];
        const int64_t len = t.length(), k = s.length();
        int32_t found = -1;
        for (int64_t p = len - k; p >= 0; --p) {
            if (same_at(t.text() + p, s.text(), uint32_t(k), fold)) {
                found = int32_t(p);
                break;
            }
        }
        result[i] = found;
    }
    arg.result->move(out.cell);
}

void sf_vuv_string_substring(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::SUBSTRING");
    span_method(arg, true, [](text& out, const text& t, bool taken, uint32_t first, uint32_t last) {
        if (taken) out.assign(t.text() + first, last - first + 1);
    });
}

void sf_vuv_string_remove(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::REMOVE");
    span_method(arg, false, [](text& out, const text& t, bool taken, uint32_t first, uint32_t last) {
        out.assign(t.text(), t.length());
        if (taken) out.erase(first, last - first + 1);
    });
}

void sf_vuv_string_insert(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::INSERT");
    c_data& value = text_arg(arg);
    const s_string_arg sub = string_arg_at(arg, 1);
    s_long_arg position;
    read_long_arg(arg, 2, -1, position);
    bool filled = false;
    char fill = 0;
    if (c_data* f = keyword(arg, KW_FILL_CHARACTER); f && f->is_defined()) {
        const int32_t at = -(KW_FILL_CHARACTER + 1);
        check_string(*f, at);
        const text* s = string_arg(*f, at);
        filled = s->length() > 0;
        if (filled) fill = s->text()[0];
    }
    s_broadcast b;
    b.add(value);
    b.add(*sub.cell);
    if (position.given()) b.add(position.converted.cell);
    const int64_t n = value.n_elements();
    if (n == 1 && b.m > 1) raise_error(E_SIZE);
    s_scoped_cell out;
    make_shaped(out.cell, STRING, b.shape);
    const text* in = texts_of(value);
    text* result = texts_of(out.cell);
    for (int64_t i = 0; i < b.m; ++i) {
        const text& t = in[pick(i, n)];
        const text& s = sub[i];
        const int64_t len = t.length(), p = position[i];
        text& r = result[i];
        r.assign(t.text(), t.length());
        if (p < 0 || p == len) {
            r.append(s.text(), s.length());
        } else if (p < len) {
            r.insert(uint32_t(p), s.text(), s.length());
        } else if (filled) {
            r.append_fill(uint32_t(p - len), fill);
            r.append(s.text(), s.length());
        }
    }
    arg.result->move(out.cell);
}

void sf_vuv_string_replace(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::REPLACE");
    c_data& value = text_arg(arg);
    const s_string_arg search = string_arg_at(arg, 1);
    const s_string_arg replacement = string_arg_at(arg, 2);
    const bool fold = fold_case(arg);
    const int64_t n = value.n_elements();
    for (const s_string_arg* a : {&search, &replacement})
        if (!a->cell->is_scalar() && a->n != n) raise_error(E_SIZE);
    s_scoped_cell out;
    make_shaped(out.cell, STRING, &value);
    const text* in = texts_of(value);
    text* result = texts_of(out.cell);
    for (int64_t i = 0; i < n; ++i) {
        const text& t = in[i];
        const text& s = search[i];
        const text& r = replacement[i];
        // An empty search text occurs everywhere without advancing: there is no sensible answer.
        if (s.length() == 0) raise_error_arg(E_EMPTY, 2);
        const uint32_t len = t.length(), k = s.length();
        std::string built;
        uint32_t copied = 0;
        if (len >= k) {
            for (uint32_t p = 0; p + k <= len;) {
                if (same_at(t.text() + p, s.text(), k, fold)) {
                    built.append(t.text() + copied, p - copied);
                    built.append(r.text(), r.length());
                    p += k;
                    copied = p;
                } else {
                    ++p;
                }
            }
        }
        built.append(t.text() + copied, len - copied);
        result[i].assign(built.data(), uint32_t(built.size()));
    }
    arg.result->move(out.cell);
}

void sf_vuv_string_join(c_arg& arg) {
    const c_routine_name_scope name(arg, "SF_VUV_STRING::JOIN");
    c_data& value = text_arg(arg);
    std::string separator;
    if (arg.n_args > 1) {
        c_data& given = follow(arg.args[1]);
        check_string(given, 2);
        check_scalar(given, 2);
        const text* s = string_arg(given, 2);
        separator.assign(s->text(), s->length());
    }
    s_scoped_cell out;
    const text* in = texts_of(value);
    if (!value.is_array()) {
        out.cell.set_string(in->text(), in->length());
        arg.result->move(out.cell);
        return;
    }
    // One joined text per run of first-dimension elements; the runs keep the other dimensions.
    const int64_t run = value.dims->n_dims > 1 ? value.dims->extent(0) : value.n_elements();
    const int64_t runs = value.n_elements() / run;
    if (value.dims->n_dims > 1) {
        c_dims rest;
        rest.remove_dim(*value.dims, 0);
        out.cell.make_array(STRING, rest, false);
    } else {
        out.cell.set_scalar_zero(STRING);
    }
    text* result = texts_of(out.cell);
    for (int64_t j = 0; j < runs; ++j) {
        std::string built;
        for (int64_t k = 0; k < run; ++k) {
            if (k > 0) built += separator;
            const text& t = in[j * run + k];
            built.append(t.text(), t.length());
        }
        result[j].assign(built.data(), uint32_t(built.size()));
    }
    arg.result->move(out.cell);
}

}  // namespace tl
