// Process-wide character tables: case maps and class bits for every character code -128..255,
// so a character gives the same entry whether it was read as signed or unsigned char.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl {

// Class bits of the class table.
enum e_char_class : uint32_t {
    CHAR_SPACE = 0x1,           // white space
    CHAR_LETTER = 0x2,          // A-Z, a-z
    CHAR_DIGIT = 0x4,           // 0-9
    CHAR_IDENT_FIRST = 0x8,     // letters and "_"
    CHAR_IDENT = 0x10,          // letters, digits, "_" and "$"
    CHAR_BLANK = 0x20,          // blank and tab
    CHAR_SEPARATOR = 0x40,      // white space and ","
    CHAR_GRAPHICS_CMD = 0x80,   // command letters after "!" in graphics text
    CHAR_JSON_ESCAPE = 0x100,   // written with a backslash escape
    CHAR_PRINTABLE = 0x200,     // codes 32..127, tab and line feed
    CHAR_NAME_AFTER = 0x400,    // "(", ".", "/": a reserved word after them is a name
    CHAR_NAME_AFTER_LIST = 0x800,  // ",", "{": the same except for INHERITS
    CHAR_NAME_CONTEXT = 0x1000,    // union of the two above
};

inline constexpr int char_code_first = -128;
inline constexpr int char_code_last = 255;
inline constexpr size_t char_table_size = 384;

// Each points at the entry of code 0; valid indexes are -128..255. The tables hold the
// "C" locale's values from load time on; fill_char_tables refills them in the current locale.
extern const int32_t* const char_lower_table;
extern const int32_t* const char_upper_table;
extern const int32_t* const char_ident_upper_table;
extern const uint32_t* const char_class_table;

// Fills the four tables from the C library in the current locale. Called once at start-up.
void fill_char_tables();
inline void init_char_tables() { fill_char_tables(); }

inline uint32_t char_class(int c) { return char_class_table[c]; }
inline bool char_has_class(int c, uint32_t bits) { return (char_class_table[c] & bits) != 0; }
inline bool char_is_space(int c) { return (char_class_table[c] & CHAR_SPACE) != 0; }
inline bool char_is_letter(int c) { return (char_class_table[c] & CHAR_LETTER) != 0; }
inline bool char_is_digit(int c) { return (char_class_table[c] & CHAR_DIGIT) != 0; }
inline int char_to_upper(int c) { return char_upper_table[c]; }
inline int char_to_lower(int c) { return char_lower_table[c]; }
inline int char_to_ident_upper(int c) { return char_ident_upper_table[c]; }

// True when each of the `length` characters is white space; true for length 0.
bool is_all_blank(const char* text, size_t length);

}  // namespace tl
