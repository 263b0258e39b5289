// The terminal's character set: the one the environment names for character classes (LC_ALL,
// LC_CTYPE, LANG as setlocale looks them up), C.UTF-8 where it names none, only the plain C
// locale (which has no characters past ASCII) or one not installed. The line editor decodes
// typed keys in it, and error reports measure in it the columns a text takes on the terminal.
// Only the thread that asks is switched, and only its character classes: number formats and
// everything else keep the process's locale.
#pragma once

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tl {

// locale_t(0) when not even C.UTF-8 can be made.
locale_t terminal_ctype_locale();

// Makes the terminal's character set the thread's while it lives (nothing without one).
class c_terminal_charset_scope {
public:
    c_terminal_charset_scope();
    ~c_terminal_charset_scope();
    c_terminal_charset_scope(const c_terminal_charset_scope&) = delete;
    c_terminal_charset_scope& operator=(const c_terminal_charset_scope&) = delete;
    // The locale this scope replaced; locale_t(0) when it replaced none.
    locale_t replaced() const { return previous_; }

private:
    locale_t previous_ = locale_t(0);
};

// Who shows a text on the terminal: the text written as it is (a report repeating a line), or
// the line editor, which shows a control character as two (^A, ^?), a character that has no
// glyph as its code (\U+0378) and a byte that is no character as that byte (\xE9).
enum class e_shown_by { output, line_editor };

// The line editor holds a byte that is no character as a private code point of its own,
// U+10FF00 + (byte - 0x80) (toplevel/editor_bytes.h); a typed character of that range travels
// as its bytes. It shows such a byte in four columns (\xE9).
inline constexpr wchar_t editor_byte_base = 0x10FF00;
inline constexpr wchar_t editor_byte_limit = editor_byte_base + 0x80;
inline constexpr int32_t editor_byte_columns = 4;

// The character at the start of text, read in the thread's character set: its code and byte
// count. bytes is 0 when the text starts with no character: a byte that starts none, or a code
// past U+10FFFF (which the C library still decodes from 4-, 5- and 6-byte forms). cut is set
// when the text ends inside a sequence that more bytes may still make a character. A zero byte
// is a character of one byte.
struct s_decoded_character {
    wchar_t code = 0;
    size_t bytes = 0;
    bool cut = false;
};
s_decoded_character decode_character(std::string_view text);

// The character at text[at] (at < text.size()), read in the thread's character set: its byte
// count (at least 1) and the terminal columns it takes. A wide character takes 2, a combining
// one 0; a byte that starts no character takes 1 (a terminal shows one mark for it; the line
// editor shows it in editor_byte_columns, as each byte of a character it carries as bytes). A
// control character written out takes none; a character with no glyph written out takes 1.
struct s_character_columns {
    size_t bytes = 1;
    int32_t columns = 1;
};
s_character_columns character_columns(std::string_view text, size_t at, e_shown_by shown = e_shown_by::output);

// The columns the whole text takes on the terminal (tabs count 1), in the terminal's character set.
int32_t display_columns(std::string_view text, e_shown_by shown = e_shown_by::output);

}  // namespace tl
