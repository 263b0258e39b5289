/*
 * Builds the case maps and class bits with one fill routine that runs twice over: at compile time
 * with built-in "C" locale rules, and at start-up with the C library's answers for the current
 * locale. Both fills write the same storage, and the public pointers are fixed into it, so a
 * refill shows through them at once.
 */
#include "core/char_tables.h"

#include <cctype>

namespace tl {
namespace {

// Class bits given by character sets, applied after the white-space bits.
struct s_class_rule {
    const char* chars;
    uint32_t bits;
};

constexpr const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Bits from every matching row add up. A comma, for example, is a separator from one row and gets
// the two name bits from the last.
constexpr s_class_rule class_rules[] = {
    {letters, CHAR_LETTER | CHAR_IDENT_FIRST | CHAR_IDENT},
    {"0123456789", CHAR_DIGIT | CHAR_IDENT},
    {"_", CHAR_IDENT_FIRST | CHAR_IDENT},
    {"$", CHAR_IDENT},
    {" ", CHAR_BLANK},
    {",", CHAR_SEPARATOR},
    {"\"\\\b\n\f\r", CHAR_JSON_ESCAPE},
    {"\t", CHAR_JSON_ESCAPE | CHAR_BLANK | CHAR_PRINTABLE},
    {"\n", CHAR_PRINTABLE},
    {"ABCDEGILMNRSUXWabcdegilmnrsuxw", CHAR_GRAPHICS_CMD},
    {"(./", CHAR_NAME_AFTER | CHAR_NAME_CONTEXT},
    {",{", CHAR_NAME_AFTER_LIST | CHAR_NAME_CONTEXT},
};
constexpr int printable_first = 32;
constexpr int printable_last = 127;

constexpr bool in_set(const char* set, int c) {
    // The loop ends at the terminator without comparing it, so code 0 belongs to no set.
    for (const char* p = set; *p != 0; ++p)
        if (static_cast<unsigned char>(*p) == c) return true;
    return false;
}

struct s_tables {
    int32_t lower[char_table_size];
    int32_t upper[char_table_size];
    int32_t ident_upper[char_table_size];
    uint32_t cls[char_table_size];
};

// One entry from the case maps and white-space test of a locale; `Lib` supplies them for
// codes 0..255.
template <typename Lib>
constexpr void fill_entry(s_tables& t, int code, const Lib& lib) {
    // Negative codes share the character of their unsigned form, which also keeps the argument in
    // the 0..255 that the C library functions accept. Code -28 becomes c = 228 and fills element
    // 100; code 228 fills element 356 with the same values.
    const int c = code < 0 ? code + 256 : code;
    const size_t i = static_cast<size_t>(code - char_code_first);
    t.lower[i] = lib.to_lower(c);
    t.upper[i] = lib.to_upper(c);
    t.ident_upper[i] = lib.to_upper(c);
    uint32_t bits = 0;
    if (lib.is_space(c)) {
        bits = CHAR_SPACE | CHAR_SEPARATOR;
        // Only the identifier map turns white space into an underscore; the plain upper-case map
        // keeps it.
        t.ident_upper[i] = '_';
    }
    for (const s_class_rule& rule : class_rules)
        if (in_set(rule.chars, c)) bits |= rule.bits;
    if (c >= printable_first && c <= printable_last) bits |= CHAR_PRINTABLE;
    // Assigned rather than merged, so a refill leaves no bits from the earlier locale.
    t.cls[i] = bits;
}

template <typename Lib>
constexpr void fill_all(s_tables& t, const Lib& lib) {
    for (int code = char_code_first; code <= char_code_last; ++code) fill_entry(t, code, lib);
}

// The "C" locale, so the tables are usable before start-up fills them.
struct s_c_locale {
    // The range from tab to carriage return covers codes 9 to 13.
    constexpr bool is_space(int c) const { return c == ' ' || (c >= '\t' && c <= '\r'); }
    constexpr int to_lower(int c) const { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
    constexpr int to_upper(int c) const { return c >= 'a' && c <= 'z' ? c - 32 : c; }
};

struct s_c_library {
    bool is_space(int c) const { return std::isspace(c) != 0; }
    int to_lower(int c) const { return std::tolower(c); }
    int to_upper(int c) const { return std::toupper(c); }
};

constexpr s_tables c_locale_tables() {
    s_tables t{};
    fill_all(t, s_c_locale{});
    return t;
}

// constinit makes the compiler reject any initialiser that would have to run at load time, so code
// in other static initialisers can already read the tables. They are not const because the
// start-up fill overwrites them.
constinit s_tables g_tables = c_locale_tables();

}  // namespace

// Shifted by 128 elements so that a character code is the index itself: code -128 reads element 0
// and code 255 reads element 383.
const int32_t* const char_lower_table = g_tables.lower - char_code_first;
const int32_t* const char_upper_table = g_tables.upper - char_code_first;
const int32_t* const char_ident_upper_table = g_tables.ident_upper - char_code_first;
const uint32_t* const char_class_table = g_tables.cls - char_code_first;

void fill_char_tables() { fill_all(g_tables, s_c_library{}); }

bool is_all_blank(const char* text, size_t length) {
    // The given length alone ends the scan, so the text needs no terminator.
    for (size_t i = 0; i < length; ++i)
        if (!char_is_space(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace tl
