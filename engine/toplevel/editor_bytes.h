// Bytes typed at the prompt that start no character of the terminal's character set (a Latin-1
// byte from a terminal set up wrongly, a cut sequence, a form of a code past U+10FFFF) still reach
// the statement as those bytes. The line editor holds only characters, so each such byte travels
// through it as a private code point of its own, U+10FF00 + (byte - 0x80), and comes back as that
// byte; the editor shows it as the byte (editor_display.h). A typed character that is itself one
// of those code points travels as its bytes, so every such code point in an edited line stands
// for one byte. Everything here reads and writes in the thread's character set (the editor's
// while it runs).
#pragma once

#include <cwchar>
#include <string>
#include <string_view>

namespace tl {

// The character a byte travels as; a byte below 0x80 travels as itself.
wchar_t editor_byte_character(unsigned char byte);
// The byte a character stands for; -1 when it is a character of its own.
int editor_character_byte(wchar_t c);

// Turns typed bytes into the editor's characters, one at a time.
class c_typed_characters {
public:
    void push(unsigned char byte) { pending_ += char(byte); }
    // The next character; false while the bytes so far may still become one (or there are none).
    // At the end of the input (end set) bytes that start no character go out one by one.
    bool pop(wchar_t& character, bool end = false);
    void clear() { pending_.clear(); }
    bool empty() const { return pending_.empty(); }

private:
    std::string pending_;
};

// Bytes as the editor holds them (for lines the editor is handed, the history's).
std::string editor_text(std::string_view bytes);
// A line the editor gave back, its travelling bytes turned back into those bytes.
std::string typed_bytes(std::string_view edited);

}  // namespace tl
