// One parsed FORMAT item as the number formatters and the format walk read it, its field padding, and the
// small printf-format builder. The FORMAT compiler of the I/O subsystem produces these items.
#pragma once

#include <cstdint>

#include "core/engine_string.h"

namespace tl {

enum e_format_code : int32_t {
    FMT_I = 0,
    FMT_B = 1,
    FMT_O = 2,
    FMT_Z = 3,
    FMT_F = 4,
    FMT_D = 5,
    FMT_E = 6,
    FMT_G = 7,
    FMT_A = 8,
    FMT_GROUP_OPEN = 9,    // "(": repeat = the group's count, group = its own index
    FMT_GROUP_CLOSE = 10,  // ")": group = the index of its "("
    FMT_DOLLAR = 11,       // no line end after the last value
    FMT_COLON = 12,        // stop when no value is left
    FMT_SLASH = 13,        // end of the record
    FMT_TEXT = 14,         // text written as it stands
    FMT_T = 15,            // width = the 0-based column
    FMT_TLR = 16,          // width = the signed move (left negative)
    FMT_X = 17,            // width = the move right
    FMT_COMMA = 18,        // parser token, never stored
    FMT_END = 19,          // parser token, never stored
    FMT_NONE = 20,  // a blank item; codes above FMT_A are not data codes
};
inline constexpr int data_format_code_count = 9;

struct s_format_item {
    int32_t code = FMT_NONE;
    int32_t base = 10;    // 2, 8 or 16 for B, O and Z
    int32_t width = -1;   // -1: none given
    int32_t digits = -1;  // minimum digits (I, B, O, Z) or precision (F, D, E, G); -1: none given
    bool quoted = false;  // item of a quoted printf-style format
    bool plus = false;
    bool left = false;   // left-justify
    bool upper = false;  // upper-case letters
    char fill = ' ';     // ' ' or '0'
    // Filled by the FORMAT compiler; the walk keeps its state in uses.
    int32_t repeat = 0;  // uses in a row of a data code or group
    int32_t uses = 0;
    int32_t group = 0;   // see the group codes; X: where the move began during output
    c_string<32> text;   // FMT_TEXT; owned by the compiled format holding the item

    // Fills a field: trailing blanks when left-justified, else leading fill characters,
    // after the sign when the fill is '0' and the text has a sign.
    template <uint32_t N>
    void pad(uint32_t count, bool sign, c_string<N>& field) const {
        if (left)
            field.append_fill(count, ' ');
        else
            field.insert_fill(fill == '0' && sign ? 1 : 0, count, fill);
    }
};

// A printf format of one conversion built from characters and one number, no allocation.
struct s_printf_fmt {
    char text[32] = {};
    uint32_t pos = 0;

    void put(char c) {
        if (pos < sizeof(text) - 1) text[pos++] = c;
        text[pos] = 0;
    }
    // At most three decimal digits.
    void put_number(int32_t n) {
        if (n < 0) n = 0;
        if (n > 999) n = 999;
        if (n >= 100) put(char('0' + n / 100));
        if (n >= 10) put(char('0' + n / 10 % 10));
        put(char('0' + n % 10));
    }
    const char* c_str() const { return text; }
};

}  // namespace tl
