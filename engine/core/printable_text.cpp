#include "core/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace tl {

namespace {

// The length of the well-formed UTF-8 sequence of more than one byte at `at` that is no control,
// else 0.
size_t utf8_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    size_t n = 0;
    uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) n = 2, code = lead & 0x1fu;
    else if (lead >= 0xe0 && lead <= 0xef) n = 3, code = lead & 0x0fu;
    else if (lead >= 0xf0 && lead <= 0xf4) n = 4, code = lead & 0x07u;
    else return 0;
    if (at + n > text.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3fu);
    }
    // Overlong forms, surrogates and code points past the last are not text; C1 controls act.
    const uint32_t least[] = {0, 0, 0xa0, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    return n;
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? utf8_length(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(c));
            out += escaped;
            ++i;
        }
    }
    return out;
}

}  // namespace tl
