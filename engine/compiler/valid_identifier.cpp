#include "compiler/valid_identifier.h"

#include "compiler/reserved_words.h"
#include "core/char_tables.h"

#include <string_view>

namespace tl {

namespace {

// Only short words can be reserved; longer texts are not upper-cased at all.
constexpr size_t longest_reserved = 16;

int char_code(char c) { return static_cast<unsigned char>(c); }

// Built afresh rather than by an insert at the front, which GCC's overlap check at -O2 misreads.
void prepend_underscore(std::string& text) {
    std::string out;
    out.reserve(text.size() + 1);
    out.push_back('_');
    out.append(text);
    text.swap(out);
}

}  // namespace

bool is_reserved_identifier(const char* text, size_t length) {
    if (length < 2 || length > longest_reserved) return false;
    char upper[longest_reserved];
    for (size_t i = 0; i < length; ++i) upper[i] = static_cast<char>(char_to_upper(char_code(text[i])));
    const std::string_view word(upper, length);
    if (word == "BREAK" || word == "CONTINUE") return true;
    return reserved_word_token(upper, uint32_t(length)) != 0;
}

bool is_identifier(const char* text, size_t length) {
    if (length == 0 || !char_has_class(char_code(text[0]), CHAR_IDENT_FIRST)) return false;
    for (size_t i = 1; i < length; ++i)
        if (!char_has_class(char_code(text[i]), CHAR_IDENT)) return false;
    return !is_reserved_identifier(text, length);
}

void make_valid_identifier(std::string& text) {
    if (text.empty()) {
        text.push_back('_');
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 0 && text[0] == '!') continue;
        if (!char_has_class(char_code(text[i]), CHAR_IDENT)) text[i] = '_';
    }
    if (text[0] == '$' || char_is_digit(char_code(text[0]))) prepend_underscore(text);
    if (is_reserved_identifier(text.data(), text.size())) prepend_underscore(text);
}

}  // namespace tl
