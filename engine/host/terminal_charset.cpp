/*
 * Builds one character-class locale from the environment and uses it to decode text and count
 * terminal columns. display_columns switches the thread with a c_terminal_charset_scope, then
 * steps through the text with character_columns, which relies on decode_character. Those two read
 * in whatever locale the thread has, so a direct caller needs a scope of its own.
 */
#include "host/terminal_charset.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "host/host_env.h"

namespace tl {

namespace {

bool names_plain_c(const char* name) { return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0; }

const char* environment_ctype_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = raw_getenv(variable); value && *value) return value;
    return nullptr;
}

locale_t make_terminal_locale() {
    const locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base == locale_t(0)) return locale_t(0);
    const char* named = environment_ctype_name();
    locale_t made = locale_t(0);
    // newlocale takes base over when it succeeds and leaves it alone when it fails, so the second
    // try can use it again and only a double failure has to free it.
    if (named && !names_plain_c(named)) made = newlocale(LC_CTYPE_MASK, named, base);
    if (made == locale_t(0)) made = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    if (made == locale_t(0)) freelocale(base);
    return made;
}

}  // namespace

locale_t terminal_ctype_locale() {
    // Made once, on first use; later changes to the environment have no effect.
    static const locale_t made = make_terminal_locale();
    return made;
}

c_terminal_charset_scope::c_terminal_charset_scope() {
    if (terminal_ctype_locale() != locale_t(0)) previous_ = uselocale(terminal_ctype_locale());
}

c_terminal_charset_scope::~c_terminal_charset_scope() {
    if (previous_ != locale_t(0)) uselocale(previous_);
}

s_decoded_character decode_character(std::string_view text) {
    if (text.empty()) return {};
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t used = std::mbrtowc(&wide, text.data(), text.size(), &state);
    // mbrtowc returns -2 for an unfinished sequence, -1 for an invalid one and 0 for a zero byte,
    // whose length of 1 is therefore supplied below.
    if (used == size_t(-2)) return {0, 0, true};
    if (used == size_t(-1) || uint32_t(wide) > 0x10ffff) return {};
    if (used == 0) return {0, 1, false};
    return {wide, used, false};
}

s_character_columns character_columns(std::string_view text, size_t at, e_shown_by shown) {
    const bool editor = shown == e_shown_by::line_editor;
    const s_decoded_character c = decode_character(text.substr(at));
    const wchar_t wide = c.code;
    const size_t used = c.bytes;
    // A typed U+10FF05 has four UTF-8 bytes; the editor gets them one per call at four columns
    // each, 16 in all.
    if (used == 0 || (editor && wide >= editor_byte_base && wide < editor_byte_limit))
        return {1, editor ? editor_byte_columns : 1};
    // Returns the defaults, one byte and one column, before the control-character test can claim
    // the zero byte.
    if (used == 1 && wide == 0) return {};
    if (wide < 0x100 && iswcntrl(wint_t(wide))) return {used, editor ? 2 : 0};
    const int width = wcwidth(wide);
    if (width >= 0) return {used, int32_t(width)};
    // \U+0378 fills seven columns; a code above 0xffff is counted as eight, as in \U+1FFFF.
    if (editor) return {used, wide > 0xffff ? 8 : 7};
    return {used, 1};
}

int32_t display_columns(std::string_view text, e_shown_by shown) {
    const c_terminal_charset_scope charset;
    int32_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const s_character_columns c = character_columns(text, at, shown);
        columns += c.columns;
        at += c.bytes;
    }
    return columns;
}

}  // namespace tl
