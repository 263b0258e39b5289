/*
 * Splits a font text into family, size and style flags, cutting the family at the first "@" and
 * refusing a family that still holds a "/".
 */
#include "widgets/font_name.h"

#include "core/error.h"

#include <climits>
#include <cstdlib>

namespace tl {

namespace {

[[noreturn]] void invalid_font_name() { raise_error_text(E_INTERN, "invalid font spec: "); }

}  // namespace

s_font_spec parse_font_spec(const std::string& text) {
    s_font_spec font;
    font.family = text;
    // The flags are searched in the whole text, but without an "@" their "/" stays in the family
    // and is refused below.
    font.bold = text.find("/b") != std::string::npos;
    font.italic = text.find("/i") != std::string::npos;
    const size_t at = text.find('@');
    if (at != std::string::npos && at >= 1) {
        // A single character after "@" is a size only when it is a digit.
        const size_t after = text.size() - at - 1;
        const bool one_digit = after == 1 && text[at + 1] >= '0' && text[at + 1] <= '9';
        // "Helvetica@12/b" has 4 characters after "@": strtol stops at "/" with 12. "Arial@x"
        // keeps size 10.
        if (after >= 2 || one_digit) {
            const char* start = text.c_str() + at + 1;
            char* end = nullptr;
            // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a
            // good size.
            errno = 0;
            const long size = std::strtol(start, &end, 10);
            if (end == start || errno == ERANGE || size < INT_MIN || size > INT_MAX) invalid_font_name();
            font.size = int32_t(size);
        }
        font.family.resize(at);
    }
    if (font.family.find('/') != std::string::npos) invalid_font_name();
    return font;
}

}  // namespace tl
