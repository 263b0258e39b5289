#include "io/ascii_reader.h"

#include "compiler/valid_identifier.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/struct_tags.h"
#include "core/error.h"
#include "core/kernel_args.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/tpool.h"
#include "core/type_table.h"
#include "exec/loop_instructions.h"
#include "host/host_detect.h"
#include "host/host_files.h"
#include "io/block_line_reader.h"
#include "io/file_name_args.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace tl {

namespace {

// ---- number texts ---------------------------------------------------------------------------------

locale_t c_numeric_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_blank_text(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    return *s == '\0';
}

// The decimal digits after optional white space and sign; false when there are none.
bool decimal_magnitude(const char* s, bool& negative, bool& overflow, uint64_t& magnitude) {
    while (is_space(*s)) ++s;
    negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    overflow = false;
    magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const uint64_t d = uint64_t(*s - '0');
        if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
        else magnitude = magnitude * 10 + d;
    }
    return true;
}

template <typename T>
void put(void* element, T v) {
    std::memcpy(element, &v, sizeof v);
}

bool read_integer(int32_t type, const char* s, void* element) {
    bool negative = false, overflow = false;
    uint64_t m = 0;
    if (!decimal_magnitude(s, negative, overflow, m)) return false;
    switch (type) {
    case BYTE:
    case UINT:
    case ULONG: {
        // 32-bit unsigned: too large saturates, a sign negates modulo 2^32.
        const uint32_t v = (overflow || m > 0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32_t(negative ? 0u - m : m);
        if (type == BYTE) put(element, uint8_t(v));
        else if (type == UINT) put(element, uint16_t(v));
        else put(element, v);
        return true;
    }
    case SBYTE:
    case INT:
    case LONG: {
        int64_t v;
        if (negative) v = (overflow || m > 2147483648u) ? INT32_MIN : -int64_t(m);
        else v = (overflow || m > 2147483647u) ? INT32_MAX : int64_t(m);
        if (type == SBYTE) put(element, int8_t(v));
        else if (type == INT) put(element, int16_t(v));
        else put(element, int32_t(v));
        return true;
    }
    default: {
        const uint64_t v = overflow ? UINT64_MAX : (negative ? 0 - m : m);
        put(element, v);
        return true;
    }
    }
}

// Fortran exponents: the first D or d becomes E.
void fortran_exponent(char* s) {
    for (; *s; ++s)
        if (*s == 'D' || *s == 'd') {
            *s = 'E';
            return;
        }
}

// Exactly representable powers of ten.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The C library's result for short decimal texts without calling it. A mantissa of at most 2^53
// times or divided by an exact power of ten up to 10^22 is one correctly rounded operation, so
// it is strtod's result. For FLOAT that double is rounded once more, which gives strtof's result
// unless the double lies at (or next to) a FLOAT rounding midpoint; such texts, and every other
// form (hexadecimal, infinities, NaNs, long mantissas, large exponents), go to the library.
bool fast_decimal(const char* s, bool single, double& out, const char*& end) {
    const char* p = s;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
    uint64_t m = 0;
    int32_t digits = 0, exponent = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        any = true;
        if (m == 0 && *p == '0') continue;
        if (++digits > 19) return false;
        m = m * 10 + uint64_t(*p - '0');
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            any = true;
            --exponent;
            if (m == 0 && *p == '0') continue;
            if (++digits > 19) return false;
            m = m * 10 + uint64_t(*p - '0');
        }
    }
    if (!any) return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool minus = false;
        if (*q == '+' || *q == '-') minus = *q++ == '-';
        if (*q < '0' || *q > '9') return false;
        int32_t e = 0;
        for (; *q >= '0' && *q <= '9'; ++q) {
            if (e > 1000) return false;
            e = e * 10 + (*q - '0');
        }
        exponent += minus ? -e : e;
        p = q;
    }
    end = p;
    if (m == 0) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    if (m > (uint64_t(1) << 53) || exponent < -22 || exponent > 22) return false;
    double d = exponent >= 0 ? double(m) * exact_powers_of_ten[exponent] : double(m) / exact_powers_of_ten[-exponent];
    if (single) {
        if (d < 0x1p-126 || d > 3.4028234663852886e38) return false;
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        const uint64_t low = bits & ((uint64_t(1) << 29) - 1);
        const uint64_t midpoint = uint64_t(1) << 28;
        if (low + 1 >= midpoint && low <= midpoint + 1) return false;
    }
    out = negative ? -d : d;
    return true;
}

bool read_real(const char* s, bool single, double& out, const char*& end) {
    if (fast_decimal(s, single, out, end)) return true;
    char* stop = nullptr;
    if (single) out = strtof_l(s, &stop, c_numeric_locale());
    else out = strtod_l(s, &stop, c_numeric_locale());
    end = stop;
    return stop != s;
}

bool read_complex(char* s, bool single, double& re, double& im) {
    fortran_exponent(s);
    while (*s == ' ' || *s == '\t') ++s;
    re = im = 0;
    const char* end = s;
    if (*s != '(') return read_real(s, single, re, end);
    const char* p = s + 1;
    if (!read_real(p, single, re, end)) return false;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ')') return true;
    if (!read_real(p, single, im, end)) return false;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == ')';
}

// ---- template values --------------------------------------------------------------------------------

[[noreturn]] void invalid() { raise_error(E_INVVALUE); }

// Runs f, a check of the template's tag; a value it refuses without naming is named by the tag.
template <class F>
decltype(auto) naming_tag(const char* tag, F&& f) {
    try {
        return f();
    } catch (c_error& e) {
        if (e.code != E_INVVALUE || e.has(ERROR_ARG_INDEX) || e.has(ERROR_ARG_TEXT)) throw;
        raise_error_text(E_INVVALUE, tag);
    }
}

std::vector<int64_t> integers_of(c_data& v) {
    if (!v.is_defined() || !type_has(v.type(), TYPE_NUMERIC)) invalid();
    const int64_t n = v.n_elements();
    std::vector<int64_t> out(static_cast<size_t>(n));
    convert_elements(n, v.type(), v.address(), LONG64, out.data());
    return out;
}

// A setting character from a STRING of at most one character or a number below 128; false
// when the value's type leaves the setting as it was.
bool character_setting(c_data& v, bool empty_keeps, bool true_scalar, char& out) {
    if (!v.is_defined()) return false;
    if (v.type() == STRING) {
        const c_string<32>* s = v.is_array() ? static_cast<c_string<32>*>(v.value.block.data) : v.string_object();
        if (s->length() > 1) invalid();
        if (s->length() == 0 && empty_keeps) return false;
        out = s->length() ? s->text()[0] : '\0';
        return true;
    }
    if (!type_has(v.type(), TYPE_NUMERIC)) return false;
    if (true_scalar && v.is_array()) invalid();
    const int64_t c = integers_of(v)[0];
    if (c < 0 || c >= 128) invalid();
    out = char(c);
    return true;
}

void tag_value(c_data& templ, const char* name, c_data& out) {
    const int32_t tag = templ.desc()->tag_index_text(name);
    if (tag < 0) raise_error_text(E_NOTAG, name);
    get_tag(templ, uint32_t(tag), out);
}

std::string field_name(int32_t i, int32_t total) {
    const std::string number = std::to_string(i + 1);
    const size_t width = std::to_string(total).size();
    return "FIELD" + std::string(width - number.size(), '0') + number;
}

// The texts of one line: runs of non-separators, or fixed columns from the field locations.
// The line is only read.
void split_line(const char* line, size_t length, const ascii_reader& r, size_t first_field, int32_t count,
                std::vector<std::string_view>& texts) {
    texts.clear();
    if (r.delimiter != '\0') {
        const std::array<bool, 256>& table = r.separators;
        auto separator = [&](char c) { return table[static_cast<unsigned char>(c)]; };
        size_t i = 0;
        while (i < length) {
            while (i < length && separator(line[i])) ++i;
            if (i >= length) break;
            const size_t start = i;
            while (i < length && !separator(line[i])) ++i;
            texts.emplace_back(line + start, i - start);
        }
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        const int64_t from = r.fields[first_field + size_t(k)].location;
        const int64_t to = k + 1 < count ? r.fields[first_field + size_t(k) + 1].location : int64_t(length);
        const int64_t a = std::min<int64_t>(from, int64_t(length)), b = std::min<int64_t>(to, int64_t(length));
        texts.emplace_back(line + a, size_t(b > a ? b - a : 0));
    }
}

// A field text as the conversions take it: a NUL-terminated copy they may change.
class c_field_text {
public:
    char* of(std::string_view t) {
        if (t.size() < sizeof small_) {
            std::memcpy(small_, t.data(), t.size());
            small_[t.size()] = '\0';
            return small_;
        }
        large_.assign(t.data(), t.size());
        return large_.data();
    }

private:
    char small_[128];
    std::string large_;
};

// A data line: the next line that is not blank once its comment is cut.
bool next_data_line(c_block_line_reader& in, char comment, char*& text, size_t& length) {
    while (in.next(text, length)) {
        if (comment) {
            if (char* c = static_cast<char*>(std::memchr(text, comment, length))) length = size_t(c - text);
        }
        for (size_t i = 0; i < length; ++i)
            if (text[i] != ' ' && text[i] != '\t') return true;
    }
    return false;
}

}  // namespace

bool ascii_to_element(int32_t type, char* text, void* element) {
    switch (type) {
    case FLOAT:
    case DOUBLE: {
        fortran_exponent(text);
        double v = 0;
        const char* end = nullptr;
        if (!read_real(text, type == FLOAT, v, end)) return false;
        if (type == FLOAT) put(element, float(v));
        else put(element, v);
        return true;
    }
    case COMPLEX:
    case DCOMPLEX: {
        double re = 0, im = 0;
        if (!read_complex(text, type == COMPLEX, re, im)) return false;
        if (type == COMPLEX) {
            const float pair[2] = {float(re), float(im)};
            std::memcpy(element, pair, sizeof pair);
        } else {
            const double pair[2] = {re, im};
            std::memcpy(element, pair, sizeof pair);
        }
        return true;
    }
    case STRING: {
        const char* a = text;
        while (*a == ' ' || *a == '\t') ++a;
        const char* b = a + std::strlen(a);
        while (b > a && (b[-1] == ' ' || b[-1] == '\t')) --b;
        static_cast<c_string<32>*>(element)->assign(a, uint32_t(b - a));
        return true;
    }
    default: return read_integer(type, text, element);
    }
}

ascii_reader::ascii_reader() { missing.set_float(0.0f); }

ascii_reader::~ascii_reader() {
    for (ascii_field& f : fields) f.data.release();
    missing.release();
    result.release();
}

void ascii_reader::set_data_start(c_data& v) {
    const std::vector<int64_t> n = integers_of(v);
    if (!type_has(v.type(), TYPE_INTEGER) || n.empty() || n[0] < 0 || n[0] > INT32_MAX) invalid();
    data_start = int32_t(n[0]);
}

void ascii_reader::set_delimiter(c_data& v) {
    char c = delimiter;
    if (!character_setting(v, false, false, c)) return;
    delimiter = c;
    delimiter_set = c ? std::string(1, c) : std::string();
}

void ascii_reader::set_comment(c_data& v) { character_setting(v, true, true, comment); }

void ascii_reader::set_missing(c_data& v) {
    if (!v.is_defined() || v.is_array() || !(type_has(v.type(), TYPE_NUMERIC) || v.type() == STRING)) invalid();
    missing.assign(v);
}

void ascii_reader::apply_template(c_data& templ, int32_t slot) {
    if (!templ.is_defined() || templ.n_elements() != 1 || templ.type() != STRUCT) raise_error_arg(E_INVTYPE, slot);
    s_scoped_cell v;
    tag_value(templ, "FIELDCOUNT", v.cell);
    int64_t sum = 0;
    const std::vector<int64_t> counts = naming_tag("FIELDCOUNT", [&] {
        std::vector<int64_t> given = integers_of(v.cell);
        for (int64_t c : given) {
            if (c < 0 || c > INT32_MAX) invalid();
            sum += c;
        }
        if (sum < 1 || sum > INT32_MAX) invalid();
        return given;
    });
    field_counts.assign(counts.begin(), counts.end());
    total_fields = int32_t(sum);
    for (ascii_field& f : fields) f.data.release();
    fields = std::vector<ascii_field>(size_t(sum));
    tag_value(templ, "DATASTART", v.cell);
    naming_tag("DATASTART", [&] { set_data_start(v.cell); });
    tag_value(templ, "DELIMITER", v.cell);
    naming_tag("DELIMITER", [&] { set_delimiter(v.cell); });
    tag_value(templ, "COMMENTSYMBOL", v.cell);
    naming_tag("COMMENTSYMBOL", [&] { set_comment(v.cell); });
    tag_value(templ, "MISSINGVALUE", v.cell);
    naming_tag("MISSINGVALUE", [&] { set_missing(v.cell); });
    tag_value(templ, "FIELDNAMES", v.cell);
    naming_tag("FIELDNAMES", [&] {
        if (v.cell.type() != STRING || v.cell.n_elements() != sum) invalid();
        const std::vector<std::string> names = string_elements(v.cell, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            std::string n = names[i];
            for (char& c : n)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (!is_identifier(n)) invalid();
            fields[i].name = n;
        }
    });
    // One number per field, each handed to take with its field.
    auto per_field = [&](const char* tag, auto&& take) {
        tag_value(templ, tag, v.cell);
        naming_tag(tag, [&] {
            if (!v.cell.is_defined() || !type_has(v.cell.type(), TYPE_NUMERIC)) invalid();
            if (v.cell.n_elements() != sum) raise_error(E_SIZE);
            const std::vector<int64_t> values = integers_of(v.cell);
            for (size_t i = 0; i < values.size(); ++i) take(fields[i], values[i]);
        });
    };
    per_field("FIELDTYPES", [](ascii_field& f, int64_t code) {
        if (code < 0 || code > 15) raise_error_text(E_INVTYPE, "code");
        const int32_t t = type_from_code(int32_t(code));
        if (t == STRUCT || t == POINTER || t == OBJREF) invalid();
        f.type = t;
    });
    // A template that skips every field would make a structure without tags.
    if (std::all_of(fields.begin(), fields.end(), [](const ascii_field& f) { return f.type == UNDEFINED; }))
        raise_error_arg(E_INVVALUE, slot);
    per_field("FIELDGROUPS", [](ascii_field& f, int64_t group) { f.group = group; });
    per_field("FIELDLOCATIONS", [](ascii_field& f, int64_t location) { f.location = location; });
}

void ascii_reader::fields_from_file() {
    if (delimiter == '\0') {
        delimiter = ' ';
        delimiter_set = " \t";
    }
    mark_separators();
    c_block_line_reader in(file.c_str());
    char* text = nullptr;
    size_t length = 0;
    for (int32_t i = 0; i < data_start; ++i)
        if (!in.next(text, length)) raise_error_text(IO_READ, file.c_str());
    // The first data line as the reading will see it (comments cut, blank lines passed over).
    if (!next_data_line(in, comment, text, length)) raise_error_text(IO_READ, file.c_str());
    std::vector<std::string_view> texts;
    split_line(text, length, *this, 0, 0, texts);
    if (texts.empty()) raise_error_text(E_INTERN, "no fields");
    total_fields = int32_t(texts.size());
    field_counts.assign(1, total_fields);
    fields = std::vector<ascii_field>(size_t(total_fields));
    for (int32_t i = 0; i < total_fields; ++i) {
        fields[size_t(i)].type = FLOAT;
        fields[size_t(i)].name = field_name(i, total_fields);
    }
}

namespace {

// The whole file, mapped or read, and its lines: LF, CR LF and a lone CR end a line. The text is
// only read, so parts may walk their own stretches of it at once.
struct s_text_lines {
    s_file_map map;                  // the file mapped, when it can be
    std::unique_ptr<char[]> copy;    // else the file read (not zeroed: every byte is read into)
    const char* text = nullptr;
    size_t length = 0;
    size_t at = 0;
    bool has_cr = false;  // without any CR, lines end at LF alone

    explicit s_text_lines(const std::string& path) {
        map = map_file_read_only(path.c_str());
        if (map.data) {
            text = map.data;
            length = map.size;
        } else {
            read_whole(path);
        }
        has_cr = std::memchr(text, '\r', length) != nullptr;
    }
    ~s_text_lines() { unmap_file(map); }
    s_text_lines(const s_text_lines&) = delete;
    s_text_lines& operator=(const s_text_lines&) = delete;

    void read_whole(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) raise_error_text(E_NOFILE, path.c_str());
        // Read at the size the file has, then on in blocks should it have grown meanwhile.
        size_t room = size_t(std::max<int64_t>(file_info(path.c_str()).size, 0)) + 1;
        copy.reset(new char[room + 1]);
        for (;;) {
            length += std::fread(copy.get() + length, 1, room - length, f);
            if (length < room) break;
            std::unique_ptr<char[]> larger(new char[room + (size_t(1) << 20) + 1]);
            std::memcpy(larger.get(), copy.get(), length);
            copy = std::move(larger);
            room += size_t(1) << 20;
        }
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) raise_error_text(IO_READ, path.c_str());
        copy[length] = '\0';
        text = copy.get();
    }
    size_t size() const { return length; }
    // The line at `from` inside [from, end), which ends at a line end; `from` moves past it.
    bool next_in(size_t& from, size_t end, const char*& line, size_t& n) {
        if (from >= end) return false;
        const char* start = text + from;
        const size_t left = end - from;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', left));
        size_t k = lf ? size_t(lf - start) : left;
        // A CR ends the line too (alone or before the LF).
        if (has_cr)
            if (const char* cr = static_cast<const char*>(std::memchr(start, '\r', k))) k = size_t(cr - start);
        line = start;
        n = k;
        from += k;
        if (from < end) {
            if (text[from] == '\r' && from + 1 < end && text[from + 1] == '\n') ++from;
            ++from;
        }
        return true;
    }
    bool next(const char*& line, size_t& n) { return next_in(at, length, line, n); }
    // The next data line inside [from, end): not blank once its comment is cut.
    bool next_data_in(size_t& from, size_t end, char comment, const char*& line, size_t& n) {
        while (next_in(from, end, line, n)) {
            if (comment)
                if (const char* c = static_cast<const char*>(std::memchr(line, comment, n))) n = size_t(c - line);
            for (size_t i = 0; i < n; ++i)
                if (line[i] != ' ' && line[i] != '\t') return true;
        }
        return false;
    }
};

// A stretch of the text that ends at a line end, with what the first pass found in it.
struct s_text_chunk {
    size_t begin = 0, end = 0;
    int64_t lines = 0;       // every line
    int64_t data_lines = 0;  // lines that are data
    int64_t trailing = 0;    // lines after the chunk's last data line (all of them without one)
    int64_t first_data = 0;  // number of the chunk's first data line in the whole text
};

// What the parts share: the text, its chunks, and which data lines hold the records read.
struct s_parse_job {
    const ascii_reader* reader;
    s_text_lines* text;
    s_text_chunk* chunks;
    int64_t per_record;
    int64_t skipped;   // data lines before the first record read
    int64_t records;
    std::vector<size_t> first_field;  // of each line of a record
};

// First pass over chunk c: its lines and data lines.
void count_chunk(s_parse_job& job, s_text_chunk& c) {
    const char* line = nullptr;
    size_t n = 0;
    for (size_t at = c.begin; job.text->next_in(at, c.end, line, n);) {
        ++c.lines;
        ++c.trailing;
        if (job.reader->comment)
            if (const char* k = static_cast<const char*>(std::memchr(line, job.reader->comment, n))) n = size_t(k - line);
        for (size_t i = 0; i < n; ++i)
            if (line[i] != ' ' && line[i] != '\t') {
                ++c.data_lines;
                c.trailing = 0;
                break;
            }
    }
}

// A field's missing value where a value is missing, with the conditions its conversion raised.
void store_missing(const ascii_field& f, uint8_t* element, int64_t size) {
    std::memcpy(element, f.missing.data(), size_t(size));
    if (f.missing_flags) std::feraiseexcept(f.missing_flags);
}

void parse_line(const ascii_reader& r, const char* line, size_t length, int64_t record, int64_t j, size_t field,
                std::vector<std::string_view>& texts, c_field_text& copy) {
    const int32_t count = r.field_counts[size_t(j)];
    split_line(line, length, r, field, count, texts);
    for (int32_t k = 0; k < count; ++k) {
        const ascii_field& f = r.fields[field + size_t(k)];
        if (f.type == UNDEFINED) continue;
        const int64_t size = type_size(f.type);
        uint8_t* element = f.address + record * f.stride;
        if (size_t(k) >= texts.size()) {
            if (f.type != STRING) store_missing(f, element, size);
            continue;
        }
        char* t = copy.of(texts[size_t(k)]);
        if (!ascii_to_element(f.type, t, element) && !is_blank_text(t)) store_missing(f, element, size);
    }
}

// Second pass over chunk c: its data lines that belong to the records read.
void parse_chunk(const s_parse_job& job, const s_text_chunk& c) {
    const int64_t wanted = job.skipped + job.records * job.per_record;
    int64_t g = c.first_data;
    if (g >= wanted || g + c.data_lines <= job.skipped) return;
    std::vector<std::string_view> texts;
    c_field_text copy;
    const char* line = nullptr;
    size_t n = 0;
    for (size_t at = c.begin; g < wanted && job.text->next_data_in(at, c.end, job.reader->comment, line, n); ++g) {
        if (g < job.skipped) continue;
        const int64_t k = g - job.skipped;
        const int64_t j = k % job.per_record;
        parse_line(*job.reader, line, n, k / job.per_record, j, job.first_field[size_t(j)], texts, copy);
    }
}

void count_kernel(const kernel_args* args) {
    auto& job = *reinterpret_cast<s_parse_job*>(uintptr_t(args->extra));
    for (int64_t i = args->first; i < args->first + args->count; ++i) count_chunk(job, job.chunks[i]);
}

void parse_kernel(const kernel_args* args) {
    const auto& job = *reinterpret_cast<const s_parse_job*>(uintptr_t(args->extra));
    for (int64_t i = args->first; i < args->first + args->count; ++i) parse_chunk(job, job.chunks[i]);
}

// One pass of the job over every chunk: one chunk per part on the pool, or all here.
void run_chunks(c_tpool* pool, s_parse_job& job, int32_t parts, element_kernel kernel) {
    if (!pool || parts < 2) {
        kernel_args args{};
        args.first = 0;
        args.count = parts;
        args.extra = uint64_t(reinterpret_cast<uintptr_t>(&job));
        kernel(&args);
        return;
    }
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = uint64_t(reinterpret_cast<uintptr_t>(&job));
    s_worker_job work{};
    work.count = parts;
    work.chunk = 1;
    work.element_size = 1;
    work.step_count = 1;
    work.parts = parts;
    work.steps = &step;
    tpool_submit(*pool, work);
}

// The missing value in a field's type. A conversion that raises a floating-point condition (a
// NaN into an integer field) raises it only where a value turns out to be missing, so the
// conditions are kept aside here and the caller's own are left as they were.
void convert_missing(c_data& missing, ascii_field& f) {
    f.missing.assign(size_t(type_size(f.type)), 0);
    fenv_t outer;
    std::feholdexcept(&outer);
    try {
        convert_element(missing.type(), missing.address(), f.type, f.missing.data());
    } catch (...) {
        std::fesetenv(&outer);
        throw;
    }
    f.missing_flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetenv(&outer);
}

// Bytes per part below which splitting does not pay.
constexpr size_t bytes_per_part = size_t(1) << 20;

}  // namespace

void ascii_reader::mark_separators() {
    separators.fill(false);
    for (char c : delimiter_set) separators[static_cast<unsigned char>(c)] = true;
}

int64_t ascii_reader::read(std::vector<std::string>* header, int32_t record_start, int32_t num_records,
                           c_tpool* pool) {
    mark_separators();
    if (delimiter == '\0') {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].location < 0 || (i > 0 && fields[i].location <= fields[i - 1].location))
                raise_error_text(E_INVVALUE, "FIELDLOCATIONS");
    }
    s_text_lines in(file);
    const int64_t per_record = int64_t(field_counts.size());
    bool has_strings = false;
    for (ascii_field& f : fields) {
        if (f.type == UNDEFINED) continue;
        has_strings = has_strings || f.type == STRING;
        if (f.type != STRING) convert_missing(missing, f);
    }
    // The header, then the rest cut into chunks at line ends, one per part.
    const char* text = nullptr;
    size_t length = 0;
    int64_t header_read = 0;
    for (; header_read < data_start && in.next(text, length); ++header_read)
        if (header) header->emplace_back(text, length);
    // Text elements are allocated as they are read: those tables are read on this thread alone.
    const size_t rest = in.size() - in.at;
    int32_t parts = int32_t(std::min<size_t>(size_t(host_info()->thread_count), rest / bytes_per_part));
    if (!pool || has_strings || parts < 1) parts = 1;
    std::vector<s_text_chunk> chunks(static_cast<size_t>(parts));
    for (int32_t i = 0; i < parts; ++i) {
        s_text_chunk& c = chunks[size_t(i)];
        c.begin = i == 0 ? in.at : chunks[size_t(i) - 1].end;
        size_t end = i + 1 == parts ? in.size() : std::max(c.begin, in.at + rest / size_t(parts) * size_t(i + 1));
        if (end < in.size()) {
            const char* lf = static_cast<const char*>(std::memchr(in.text + end, '\n', in.size() - end));
            end = lf ? size_t(lf - in.text) + 1 : in.size();
        }
        c.end = end;
    }
    s_parse_job job{this, &in, chunks.data(), per_record, 0, 0, {}};
    size_t field = 0;
    for (int32_t count : field_counts) {
        job.first_field.push_back(field);
        field += size_t(count);
    }
    run_chunks(pool, job, parts, count_kernel);
    int64_t lines = header_read, data_lines = 0;
    for (s_text_chunk& c : chunks) {
        c.first_data = data_lines;
        data_lines += c.data_lines;
        lines += c.lines;
    }
    if (lines < data_start) raise_error_text(IO_READ, file.c_str());
    const int64_t capacity = (lines - data_start) / per_record;
    if (num_records > 0 && num_records > capacity) raise_error_text(IO_READ, file.c_str());
    // Skipped records, then whole records up to the number asked for.
    job.skipped = int64_t(record_start) * per_record;
    if (data_lines < job.skipped) raise_error_text(IO_READ, file.c_str());
    const int64_t available = (data_lines - job.skipped) / per_record;
    if (num_records > 0 && available < num_records) {
        // The reading stops quietly at the end of the text; a line left after the last whole
        // record (a partial record, a blank or comment line) is a data line that is missing.
        int64_t trailing = 0;
        for (auto c = chunks.rbegin(); c != chunks.rend(); ++c) {
            trailing += c->trailing;
            if (c->data_lines > 0) break;
        }
        if (trailing > 0 || data_lines - job.skipped > available * per_record) raise_error_text(IO_READ, file.c_str());
    }
    job.records = std::min(num_records > 0 ? int64_t(num_records) : capacity, available);
    if (job.records == 0) return 0;
    if (!place_in_result(job.records)) {
        for (ascii_field& f : fields) {
            if (f.type == UNDEFINED) continue;
            f.data.make_vector(f.type, job.records, false);
            f.address = static_cast<uint8_t*>(f.data.address());
            f.stride = type_size(f.type);
        }
    }
    run_chunks(pool, job, parts, parse_kernel);
    return job.records;
}

std::map<int64_t, std::vector<size_t>> ascii_reader::groups() const {
    std::map<int64_t, std::vector<size_t>> g;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type != UNDEFINED) g[fields[i].group].push_back(i);
    return g;
}

// One tag per group, named and placed at its first field, in field order: a group of several
// fields is a [fields, records] array (a vector of its fields for one record), a group of one
// field the vector of its records.
c_struct_desc* ascii_reader::result_layout(const std::vector<std::pair<size_t, int64_t>>& tags,
                                           int64_t records) const {
    c_struct_desc* desc = c_struct_desc::create_anonymous();
    try {
        desc->reserve_tags(uint32_t(tags.size()));
        for (const auto& [field, count] : tags) {
            const ascii_field& f = fields[field];
            s_scoped_cell shape;
            if (f.data.is_defined()) {
                shape.cell.set_array_view(f.data.type(), 0, nullptr, *f.data.dims);
            } else {
                c_dims d;
                if (count > 1) d.set_2d(count, records);
                else d.set_1d(records);
                shape.cell.set_array_view(f.type, 0, nullptr, d);
            }
            desc->add_named_tag(global_symbols->intern_cstr(f.name.c_str(), true), shape.cell);
        }
        desc->finish();
    } catch (...) {
        c_struct_desc::destroy(desc);
        throw;
    }
    return desc;
}

// When every group holds one type, the joined fields are read straight into the result: in a
// group's tag the fields of one record lie side by side, the first dimension.
bool ascii_reader::place_in_result(int64_t records) {
    const auto g = groups();
    std::vector<std::pair<size_t, int64_t>> tags;
    for (const auto& [group, members] : g) {
        for (size_t i : members)
            if (fields[i].type != fields[members[0]].type) return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type == UNDEFINED) continue;
        const std::vector<size_t>& members = g.at(fields[i].group);
        if (members[0] == i) tags.emplace_back(i, int64_t(members.size()));
    }
    c_struct_desc* desc = result_layout(tags, records);
    result.set_struct(desc);
    auto* instance = static_cast<uint8_t*>(result.address());
    for (uint32_t t = 0; t < tags.size(); ++t) {
        const std::vector<size_t>& members = g.at(fields[tags[t].first].group);
        uint8_t* base = instance + desc->tag_view(t).offset;
        const int64_t size = type_size(fields[members[0]].type);
        for (size_t k = 0; k < members.size(); ++k) {
            fields[members[k]].address = base + int64_t(k) * size;
            fields[members[k]].stride = int64_t(members.size()) * size;
        }
    }
    return true;
}

void ascii_reader::make_result(c_data& out, int64_t records) {
    if (records == 0) {
        out.set_long(0);
        return;
    }
    if (result.is_defined()) {
        out.move(result);
        return;
    }
    const auto g = groups();
    for (const auto& [group, members] : g) {
        if (members.size() < 2) continue;
        // Each field as one row of [1, records], so that [a, b] stacks them along the first
        // dimension in their common type.
        std::vector<c_data*> values;
        for (size_t i : members) {
            fields[i].data.dims->set_2d(1, records);
            values.push_back(&fields[i].data);
        }
        s_scoped_cell joined;
        loop_ops::concatenate_values(uint32_t(values.size()), values.data(), joined.cell, 1);
        fields[members[0]].data.move(joined.cell);
        for (size_t k = 1; k < members.size(); ++k) fields[members[k]].done = true;
    }
    std::vector<std::pair<size_t, int64_t>> tags;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type != UNDEFINED && !fields[i].done) tags.emplace_back(i, 1);
    c_struct_desc* desc = result_layout(tags, records);
    c_data built;
    try {
        built.set_struct(desc);
        for (size_t k = 0; k < tags.size(); ++k) store_tag(built, uint32_t(k), fields[tags[k].first].data);
    } catch (...) {
        built.release();
        throw;
    }
    out.move(built);
}

}  // namespace tl
