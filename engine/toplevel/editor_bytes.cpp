/*
 * Carries bytes that form no character through an editor that holds only characters, and brings
 * them back unchanged. Typed bytes go through c_typed_characters and history lines through
 * editor_text; typed_bytes reverses both for the finished line. All three rely on
 * decode_character, so they must run under the same character set.
 */
#include "toplevel/editor_bytes.h"

#include <climits>

#include "host/terminal_charset.h"

namespace tl {

wchar_t editor_byte_character(unsigned char byte) {
    return byte < 0x80 ? wchar_t(byte) : wchar_t(editor_byte_base + (byte - 0x80));
}

int editor_character_byte(wchar_t c) {
    return c >= editor_byte_base && c < editor_byte_limit ? int(c - editor_byte_base) + 0x80 : -1;
}

bool c_typed_characters::pop(wchar_t& character, bool end) {
    if (pending_.empty()) return false;
    const s_decoded_character c = decode_character(pending_);
    // A cut sequence waits for more bytes unless the input has ended or MB_LEN_MAX bytes are
    // pending, so a broken sequence can't hold up typing forever. In UTF-8, E2 82 waits until AC
    // completes the character.
    if (c.cut && !end && pending_.size() < size_t(MB_LEN_MAX)) return false;
    if (c.bytes == 0 || editor_character_byte(c.code) >= 0) {
        // The first byte starts no character (or one that stands for a byte): it goes alone, and
        // the bytes after it are read afresh.
        character = editor_byte_character(static_cast<unsigned char>(pending_[0]));
        pending_.erase(0, 1);
        return true;
    }
    character = c.code;
    pending_.erase(0, c.bytes);
    return true;
}

std::string editor_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const s_decoded_character c = decode_character(bytes.substr(at));
        if (c.bytes > 0 && editor_character_byte(c.code) < 0) {
            out.append(bytes.substr(at, c.bytes));
            at += c.bytes;
            continue;
        }
        // This byte travels alone, as the key reader sends it; the bytes after it are read afresh.
        const unsigned char byte = static_cast<unsigned char>(bytes[at++]);
        char encoded[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = byte < 0x80 ? size_t(-1) : std::wcrtomb(encoded, editor_byte_character(byte), &state);
        if (n == size_t(-1))
            out += char(byte);
        else
            out.append(encoded, n);
    }
    return out;
}

std::string typed_bytes(std::string_view edited) {
    std::string out;
    out.reserve(edited.size());
    for (size_t at = 0; at < edited.size();) {
        const s_decoded_character c = decode_character(edited.substr(at));
        // Undecodable bytes are kept as they are, which also restores those editor_text had to
        // leave raw.
        if (c.bytes == 0) {
            out += edited[at++];
            continue;
        }
        if (const int byte = editor_character_byte(c.code); byte >= 0)
            out += char(byte);
        else
            out.append(edited.substr(at, c.bytes));
        at += c.bytes;
    }
    return out;
}

}  // namespace tl
