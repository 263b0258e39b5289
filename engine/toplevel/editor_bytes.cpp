#include "toplevel/editor_bytes.h"

#include <climits>

namespace tl {

namespace {

constexpr wchar_t byte_base = 0x10FF00;

}  // namespace

wchar_t editor_byte_character(unsigned char byte) {
    return byte < 0x80 ? wchar_t(byte) : wchar_t(byte_base + (byte - 0x80));
}

int editor_character_byte(wchar_t c) {
    return c >= byte_base && c < byte_base + 0x80 ? int(c - byte_base) + 0x80 : -1;
}

bool c_typed_characters::pop(wchar_t& character, bool end) {
    if (pending_.empty()) return false;
    std::mbstate_t state{};
    wchar_t wide = 0;
    size_t used = std::mbrtowc(&wide, pending_.data(), pending_.size(), &state);
    if (used == size_t(-2)) {
        if (!end && pending_.size() < size_t(MB_LEN_MAX)) return false;
        used = size_t(-1);
    }
    if (used == 0) {  // a zero byte
        used = 1;
        wide = 0;
    }
    if (used == size_t(-1) || editor_character_byte(wide) >= 0) {
        // The first byte starts no character (or one that stands for a byte): it goes alone, and
        // the bytes after it are read afresh.
        character = editor_byte_character(static_cast<unsigned char>(pending_[0]));
        pending_.erase(0, 1);
        return true;
    }
    character = wide;
    pending_.erase(0, used);
    return true;
}

std::string editor_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        std::mbstate_t state{};
        wchar_t wide = 0;
        const size_t used = std::mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
        if (used != size_t(-1) && used != size_t(-2) && used != 0 && editor_character_byte(wide) < 0) {
            out.append(bytes.substr(at, used));
            at += used;
            continue;
        }
        // This byte travels alone, as the key reader sends it; the bytes after it are read afresh.
        const unsigned char byte = static_cast<unsigned char>(bytes[at++]);
        char encoded[MB_LEN_MAX];
        state = std::mbstate_t{};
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
        std::mbstate_t state{};
        wchar_t wide = 0;
        const size_t used = std::mbrtowc(&wide, edited.data() + at, edited.size() - at, &state);
        if (used == size_t(-1) || used == size_t(-2) || used == 0) {
            out += edited[at++];
            continue;
        }
        if (const int byte = editor_character_byte(wide); byte >= 0)
            out += char(byte);
        else
            out.append(edited.substr(at, used));
        at += used;
    }
    return out;
}

}  // namespace tl
