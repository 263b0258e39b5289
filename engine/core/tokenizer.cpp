/*
 * Walks a text by one stored position, which init and next leave on a token's first byte or at -1.
 * The text is not copied, so it must stay valid throughout.
 */
#include "core/tokenizer.h"

namespace tl {

namespace {

int32_t skip_delimiters(const char* text, uint32_t from, uint32_t length, char delim) {
    while (from < length && text[from] == delim) ++from;
    return from < length ? int32_t(from) : -1;
}

}  // namespace

void c_tokenizer::init(const char* engine_text, char delim) {
    text = engine_text;
    delimiter = delim;
    token.clear();
    position = skip_delimiters(text, 0, text_length(text), delim);
}

const char* c_tokenizer::next() {
    if (position < 0) return empty_text();
    const uint32_t length = text_length(text);
    uint32_t end = uint32_t(position);
    while (end < length && text[end] != delimiter) ++end;
    token.assign(text + position, end - uint32_t(position));
    // With "a::b" and ':', end is 1 and position becomes 3.
    position = skip_delimiters(text, end, length, delimiter);
    return token.text();
}

}  // namespace tl
