/*
 * Compiles the text of a FORMAT into a flat list of items in one pass from left to right. The
 * scanner reads an optional number, then one character that decides the token, and a small state
 * tells whether that token may follow the one before. Groups become an opening and a closing item
 * linked by index, and C-style strings break up into text and conversion items in the same list.
 * Afterwards neighbouring moves are reduced and the marks for the whole format are set. Bad syntax
 * raises an error before those later steps run.
 */
#include "io/format_parser.h"

#include <algorithm>

#include "core/error.h"

namespace tl {
namespace {

// Tested after every digit, so the 64-bit sum cannot overflow and the result fits an int32_t.
constexpr int32_t max_format_number = 268435455;
// A larger width or digit count raises E_RANGE, not the error used for bad syntax.
constexpr int32_t max_field_width = 255;

// What came before the next token: it decides which tokens may follow.
enum e_parse_state : int32_t {
    AFTER_CODE = 0,
    AFTER_COMMA = 1,  // also the start
    AFTER_SLASH = 2,
    AFTER_OPEN = 3,
    AFTER_CLOSE = 4,
};

// One letter of a data code and what it makes.
struct s_data_letter {
    char letter;  // upper case
    int32_t code;
    int32_t base;
};
constexpr s_data_letter data_letters[] = {
    {'I', FMT_I, 10}, {'B', FMT_B, 2}, {'O', FMT_O, 8}, {'Z', FMT_Z, 16}, {'F', FMT_F, 10},
    {'D', FMT_D, 10}, {'E', FMT_E, 10}, {'G', FMT_G, 10}, {'A', FMT_A, 10},
};

// Conversion letters of C-style strings; always_upper marks the letters whose digits are
// always upper case.
struct s_c_letter {
    char letter;
    int32_t code;
    int32_t base;
    bool always_upper;
};
// The letters differ in meaning from the plain codes: D is a decimal integer here but makes FMT_D
// there, X is hexadecimal rather than a blank move, and S takes the place of A.
constexpr s_c_letter c_letters[] = {
    {'B', FMT_B, 2, false},  {'D', FMT_I, 10, false}, {'I', FMT_I, 10, false}, {'O', FMT_O, 8, false},
    {'X', FMT_Z, 16, true},  {'Z', FMT_Z, 16, true},  {'F', FMT_F, 10, false}, {'E', FMT_E, 10, false},
    {'G', FMT_G, 10, false}, {'S', FMT_A, 10, false},
};

// Backslash escapes of C-style strings.
struct s_escape {
    char letter;  // upper case
    char value;
};
constexpr s_escape c_escapes[] = {
    {'A', '\a'}, {'B', '\b'}, {'F', '\f'}, {'N', '\n'}, {'R', '\r'}, {'T', '\t'}, {'V', '\v'},
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_integer_code(int32_t code) { return code >= FMT_I && code <= FMT_Z; }

const s_data_letter* find_data_letter(char c) {
    const char u = upper(c);
    for (const auto& d : data_letters)
        if (d.letter == u) return &d;
    return nullptr;
}

class c_format_scanner {
public:
    c_format_scanner(s_format& format) : format_(format), text_(format.key.text()), end_(format.key.length()) {}

    void run() {
        uint32_t pos = 0;
        if (end_ == 0) raise_format_error("empty format");
        // A leading $ is passed over, so $(I5) scans like (I5).
        if (text_[0] == '$') pos = 1;
        if (pos >= end_ || text_[pos] != '(') raise_format_error("missing opening (");
        // The outermost parenthesis makes no item and is not counted in depth_; the closing one
        // that meets depth 0 is therefore the end of the format.
        pos_ = pos + 1;
        scan_tokens();
    }

private:
    s_format& format_;
    const char* text_;
    uint32_t end_;
    uint32_t pos_ = 0;
    int32_t state_ = AFTER_COMMA;
    int32_t open_groups_[64] = {};
    c_vector<int32_t> deep_groups_{};  // beyond the first 64 levels
    int32_t depth_ = 0;

    void skip_blanks() {
        while (pos_ < end_ && is_blank(text_[pos_])) ++pos_;
    }

    // The reference is meant for use before the next new_item call, as growing the list may move
    // its items. Groups are linked by index for the same reason.
    s_format_item& new_item(int32_t code) {
        s_format_item& item = format_.items.emplace_back();
        item = s_format_item{};
        item.code = code;
        item.repeat = 1;
        return item;
    }

    void push_group(int32_t index) {
        // Levels 0 to 63 sit in the fixed array and deeper ones in the vector. pop_group lowers
        // depth_ first, so the group pushed at depth 64 is also taken from the vector.
        if (depth_ < 64)
            open_groups_[depth_] = index;
        else
            deep_groups_.push_back(index);
        ++depth_;
    }
    int32_t pop_group() {
        --depth_;
        if (depth_ < 64) return open_groups_[depth_];
        return deep_groups_.pop_back();
    }

    void require_code_state() {
        // Two codes need a comma or slash between them: (I2I3) raises here, while (I2/I3) passes.
        if (state_ == AFTER_CODE || state_ == AFTER_CLOSE) raise_format_error("unexpected code");
    }

    void scan_tokens() {
        try {
            scan_loop();
        } catch (...) {
            // The scanner has no destructor to free the vector, so it is released on both the
            // error path and the normal one.
            deep_groups_.release();
            throw;
        }
        deep_groups_.release();
    }

    void scan_loop() {
        for (;;) {
            skip_blanks();
            if (pos_ >= end_) raise_format_error("unexpected end of format");
            bool has_count = false;
            int32_t count = 0;
            // A number is read before its token is known; each token then decides what it means: a
            // repeat count, the blanks of an X, or the length of an H text.
            if (is_digit(text_[pos_])) {
                count = format_parse_number(text_, pos_, end_);
                has_count = true;
                skip_blanks();
                if (pos_ >= end_) raise_format_error("unexpected end of format");
            }
            const char c = text_[pos_++];
            const char u = upper(c);
            // Looked up before the switch, so the letters of data_letters never reach its cases.
            if (const s_data_letter* d = find_data_letter(c)) {
                scan_data_code(*d, c, has_count, count);
                continue;
            }
            switch (u) {
            case ')':
                if (has_count) raise_format_error("unexpected number");
                if (depth_ == 0) {
                    // Nothing may follow the final parenthesis, not even a blank. The state is not
                    // tested on this path, so the outer level accepts () and (I2,), while an inner
                    // group that is empty or ends in a comma raises.
                    if (pos_ < end_) raise_format_error("extra characters in format");
                    return;
                }
                if (state_ == AFTER_COMMA || state_ == AFTER_OPEN) raise_format_error("unexpected )");
                {
                    const int32_t open = pop_group();
                    new_item(FMT_GROUP_CLOSE).group = open;
                }
                state_ = AFTER_CLOSE;
                break;
            case '(': {
                if (state_ == AFTER_CODE || state_ == AFTER_CLOSE) raise_format_error("unexpected group specifier");
                if (has_count && count == 0) raise_format_error("repeat count <1");
                // Taken before the item is added, so it is the item's own index. The opening item
                // stores it in group, and the matching close gets the same number from pop_group.
                const int32_t index = int32_t(format_.items.size);
                s_format_item& item = new_item(FMT_GROUP_OPEN);
                item.repeat = has_count ? count : 1;
                item.group = index;
                push_group(index);
                state_ = AFTER_OPEN;
                break;
            }
            case ',':
                if (has_count) raise_format_error("unexpected number");
                // The start counts as AFTER_COMMA, so (,I2) raises this too. A comma after a slash
                // is accepted.
                if (state_ == AFTER_COMMA) raise_format_error("multiple ,'s");
                if (state_ == AFTER_OPEN) raise_format_error("unexpected ,");
                state_ = AFTER_COMMA;
                break;
            case '/':
                new_item(FMT_SLASH);
                state_ = AFTER_SLASH;
                break;
            case '$':
            case ':':
                require_code_state();
                new_item(c == '$' ? FMT_DOLLAR : FMT_COLON);
                state_ = AFTER_CODE;
                break;
            case '\'':
            case '"':
                require_code_state();
                scan_quoted(c);
                state_ = AFTER_CODE;
                break;
            case 'H':
                require_code_state();
                if (!has_count) raise_format_error("missing repetition count");
                // The text is taken by length, not by a closing mark, so it may hold quotes and
                // parentheses: 3Ha)b gives the text a)b. The test keeps the copy inside the format
                // text.
                if (uint32_t(count) > end_ - pos_) raise_format_error("not enough chasr for H string");
                new_item(FMT_TEXT).text.assign(text_ + pos_, uint32_t(count));
                pos_ += uint32_t(count);
                state_ = AFTER_CODE;
                break;
            case 'T':
                require_code_state();
                scan_tab();
                state_ = AFTER_CODE;
                break;
            case 'X':
                require_code_state();
                // A bare X moves one column. 0X is accepted and gives a width of 0, which the
                // output walk skips.
                new_item(FMT_X).width = has_count ? count : 1;
                state_ = AFTER_CODE;
                break;
            case '%':
                if (pos_ < end_ && (text_[pos_] == '\'' || text_[pos_] == '"')) {
                    require_code_state();
                    const char quote = text_[pos_++];
                    scan_c_style(quote);
                    state_ = AFTER_CODE;
                    break;
                }
                raise_format_error("invalid character");
            case '+':
                raise_format_error("extra '+'");
            case '-':
                raise_format_error("extra '-'");
            case '.':
                raise_format_error("unexpected .");
            default:
                raise_format_error("invalid character");
            }
        }
    }

    // Width, digits and signs after a data letter.
    void scan_data_code(const s_data_letter& d, char written, bool has_count, int32_t count) {
        require_code_state();
        if (has_count && count == 0) raise_format_error("repeat count <1");
        s_format_item& item = new_item(d.code);
        item.repeat = has_count ? count : 1;
        item.base = d.base;
        // The case of the letter is kept only for codes from FMT_F to FMT_G and for FMT_Z: Z4 sets
        // upper, z4 does not.
        item.upper = (d.code >= FMT_F && d.code <= FMT_G) || d.code == FMT_Z ? written == d.letter : false;
        state_ = AFTER_CODE;
        skip_blanks();
        if (pos_ >= end_) return;
        char c = text_[pos_];
        // A code may stand without a width. A dot cannot take its place: F.3 returns here, and the
        // dot then raises in scan_loop.
        if (c != '+' && c != '-' && !is_digit(c)) return;
        // The signs may come in either order, each at most once. After a sign a width is required,
        // because format_parse_number raises when it finds no digit.
        while (pos_ < end_ && (text_[pos_] == '+' || text_[pos_] == '-')) {
            if (text_[pos_] == '+') {
                if (item.plus) raise_format_error("extra '+'");
                item.plus = true;
            } else {
                if (item.left) raise_format_error("extra '-'");
                item.left = true;
            }
            ++pos_;
        }
        skip_blanks();
        const uint32_t width_start = pos_;
        item.width = format_parse_number(text_, pos_, end_);
        if (item.width > max_field_width) raise_error(E_RANGE);
        // A leading zero asks for zero fill only if more digits follow: I05 gives width 5 filled
        // with zeros, I0 gives width 0 without fill.
        if (d.code != FMT_A && text_[width_start] == '0' && pos_ - width_start > 1) item.fill = '0';
        skip_blanks();
        if (pos_ < end_ && text_[pos_] == '.') {
            if (d.code == FMT_A) raise_format_error("unexpected .");
            ++pos_;
            item.digits = format_parse_number(text_, pos_, end_);
            if (item.digits > max_field_width) raise_error(E_RANGE);
            // For integer codes a digit count cancels zero fill: I08.3 is filled with blanks,
            // while F08.3 keeps its zeros.
            if (is_integer_code(d.code)) item.fill = ' ';
        }
    }

    void scan_quoted(char quote) {
        const uint32_t start = pos_;
        while (pos_ < end_ && text_[pos_] != quote) ++pos_;
        // The text runs to the first quote of the same kind; the other kind may stand inside it.
        // An empty pair of quotes still makes a text item.
        if (pos_ >= end_) raise_format_error(quote == '\'' ? "missing closing '" : "missing closing \"");
        new_item(FMT_TEXT).text.assign(text_ + start, pos_ - start);
        ++pos_;
    }

    // T, TL, TR; the letter T has been read.
    void scan_tab() {
        int32_t sign = 0;
        if (pos_ < end_ && upper(text_[pos_]) == 'L') sign = -1;
        if (pos_ < end_ && upper(text_[pos_]) == 'R') sign = 1;
        if (sign != 0) ++pos_;
        skip_blanks();
        // The number may be left out and is then 1: TL moves one column left, TR one right, and T
        // alone means column 1.
        int32_t n = 1;
        if (pos_ < end_ && is_digit(text_[pos_])) n = format_parse_number(text_, pos_, end_);
        if (sign != 0) {
            new_item(FMT_TLR).width = sign * n;
            return;
        }
        // T names a column counted from 1, so T0 raises, while TL0 and TR0 are accepted as moves
        // of nothing.
        if (n < 1) raise_format_error("width <1");
        new_item(FMT_T).width = n;
    }

    void flush_literal(c_string<32>& literal) {
        // Two conversions in a row, or one at either end of the string, leave no text between
        // them, and no empty item is made for that.
        if (literal.empty()) return;
        s_format_item& item = new_item(FMT_TEXT);
        item.quoted = true;
        item.text.assign(literal.text(), literal.length());
        literal.clear();
    }

    void scan_c_style(char quote) {
        // Kept here rather than in the body so that one handler frees it, whichever of the body's
        // checks raises.
        c_string<32> literal{};
        try {
            scan_c_style_body(quote, literal);
        } catch (...) {
            literal.release();
            throw;
        }
        literal.release();
    }

    void scan_c_style_body(char quote, c_string<32>& literal) {
        const char other = quote == '\'' ? '"' : '\'';
        for (;;) {
            if (pos_ >= end_) raise_format_error("unexpected end of format");
            const char c = text_[pos_++];
            if (c == quote) {
                flush_literal(literal);
                return;
            }
            if (c == other) raise_format_error("invalid character");
            if (c == '\\') {
                if (pos_ < end_) {
                    const char u = upper(text_[pos_]);
                    bool done = false;
                    // Either case of the letter works, so \N and \n both give a line end.
                    for (const auto& e : c_escapes)
                        if (e.letter == u) {
                            literal.push_char(e.value);
                            ++pos_;
                            done = true;
                            break;
                        }
                    if (done) continue;
                }
                // Not a known escape: the backslash itself is kept and the next character is read
                // in the normal way, so \q gives both characters.
                literal.push_char('\\');
                continue;
            }
            if (c != '%') {
                literal.push_char(c);
                continue;
            }
            if (pos_ < end_ && text_[pos_] == '%') {
                literal.push_char('%');
                ++pos_;
                continue;
            }
            // The text gathered so far must become an item before the conversion does, or the
            // output order would change: a%db makes the text a, an integer item and the text b.
            flush_literal(literal);
            scan_conversion();
        }
    }

    // One conversion after its "%".
    void scan_conversion() {
        bool plus = false, left = false;
        // At most two signs, one of each kind. Blanks are not skipped inside a conversion, so % 5d
        // raises at the blank.
        for (int k = 0; k < 2 && pos_ < end_; ++k) {
            if (text_[pos_] == '+' && !plus) {
                plus = true;
                ++pos_;
            } else if (text_[pos_] == '-' && !left) {
                left = true;
                ++pos_;
            } else {
                break;
            }
        }
        // -1 stands for a number that was not written, which differs from a written 0.
        int32_t width = -1, digits = -1;
        char fill = ' ';
        if (pos_ < end_ && is_digit(text_[pos_])) {
            const uint32_t start = pos_;
            width = read_digits();
            if (text_[start] == '0' && pos_ - start > 1) fill = '0';
            if (width > max_field_width) raise_error(E_RANGE);
        }
        if (pos_ < end_ && text_[pos_] == '.') {
            ++pos_;
            // A dot without digits counts as 0: %8.f has width 8 and digits 0.
            digits = read_digits();
            if (digits > max_field_width) raise_error(E_RANGE);
        }
        if (pos_ >= end_) raise_format_error("unexpected end of format");
        const char written = text_[pos_++];
        const char u = upper(written);
        const s_c_letter* found = nullptr;
        for (const auto& l : c_letters)
            if (l.letter == u) found = &l;
        if (!found) raise_format_error("invalid format code");
        s_format_item& item = new_item(found->code);
        item.quoted = true;
        item.base = found->base;
        item.width = width;
        item.digits = digits;
        item.plus = plus;
        item.left = left;
        item.fill = fill;
        item.upper = found->always_upper || written == u;
        // Strings are filled with blanks, and so are integers with a digit count: %05d is filled
        // with zeros, but %05.3d is not.
        if (found->code == FMT_A || (is_integer_code(found->code) && digits >= 0)) item.fill = ' ';
    }

    // Digits directly at pos_ (none: 0).
    int32_t read_digits() {
        int64_t value = 0;
        while (pos_ < end_ && is_digit(text_[pos_])) {
            value = value * 10 + (text_[pos_++] - '0');
            if (value > max_format_number) raise_format_error("number too big");
        }
        return int32_t(value);
    }
};

// X runs: neighbours merged, and X blanks that a following TL would back over dropped.
void simplify_moves(c_vector<s_format_item>& items) {
    // Each X passes its width to the next, so the last of a row holds the sum: 2X,3X,X becomes 0,
    // 0, 6. The emptied items stay in the list, because removing them would shift the indices that
    // link groups. Testing i + 1 against the size also copes with an empty list.
    for (uint64_t i = 0; i + 1 < items.size; ++i)
        if (items[i].code == FMT_X && items[i + 1].code == FMT_X) {
            items[i + 1].width += items[i].width;
            items[i].width = 0;
        }
    for (uint64_t i = 0; i + 1 < items.size; ++i) {
        if (items[i].code != FMT_X) continue;
        uint64_t j = i + 1;
        // One colon between the X and the TL is looked past.
        if (items[j].code == FMT_COLON && j + 1 < items.size) ++j;
        s_format_item& tl = items[j];
        if (tl.code != FMT_TLR || tl.width >= 0) continue;
        // The shorter of the two moves is cancelled on both sides: 5X,TL3 becomes 2X,TL0, and
        // 3X,TL5 becomes 0X,TL2. This needs the merged widths from the loop above.
        const int32_t give = std::min(items[i].width, -tl.width);
        items[i].width -= give;
        tl.width += give;
    }
}

void set_marks(s_format& format) {
    for (s_format_item& item : format.items) {
        // Relies on the data codes being the lowest in the enumeration, up to FMT_A.
        if (item.code <= FMT_A) format.has_data_codes = true;
        switch (item.code) {
        case FMT_DOLLAR:
            format.flags |= FORMAT_HAS_DOLLAR;
            break;
        case FMT_T:
            format.flags |= FORMAT_HAS_POSITION;
            // Turns the column counted from 1 into an offset counted from 0, as the output code
            // seeks to it: T1 becomes 0. It must happen just once per format.
            item.width -= 1;
            break;
        case FMT_TLR:
        case FMT_X:
            // Set by the kind of item alone, so an X or TL reduced to width 0 still sends the
            // output through the line sink.
            format.flags |= FORMAT_HAS_POSITION;
            break;
        default:
            break;
        }
    }
}

}  // namespace

[[noreturn]] void raise_format_error(const char* message) { raise_error_text(E_INVFMT, message); }

// Moves pos past the digits for the caller. Leading blanks are skipped, but a sign is not
// accepted, so the result is never negative.
int32_t format_parse_number(const char* text, uint32_t& pos, uint32_t end) {
    while (pos < end && is_blank(text[pos])) ++pos;
    if (pos >= end || !is_digit(text[pos])) raise_format_error("number expected");
    int64_t value = 0;
    while (pos < end && is_digit(text[pos])) {
        value = value * 10 + (text[pos++] - '0');
        if (value > max_format_number) raise_format_error("number too big");
    }
    return int32_t(value);
}

// Expects format.key to be set and the item list to be fresh: the scan appends to it, and running
// set_marks over old items would shift their T columns again.
void format_parse(s_format& format) {
    c_format_scanner(format).run();
    simplify_moves(format.items);
    set_marks(format);
    format.require_items();
}

// Hands the parser over as a function pointer; this has to run before the receiving side can call
// it.
void install_format_parser() { set_format_parser(&format_parse); }

}  // namespace tl
