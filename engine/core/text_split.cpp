/*
 * Fills a caller's string list with the words of a text, in text order. split_string pushes slices
 * of the input directly, while split_command_words builds each word in a scratch buffer, because
 * quotes and carriage returns inside a word are left out. The overloads without a length stop at
 * the first NUL byte.
 */
#include "core/text_split.h"

#include "core/memory.h"

#include <cstring>

namespace tl {
namespace {

// The set's terminator ends the scan before it is compared, so a NUL byte within the text counts
// as ordinary content.
bool is_delimiter(const char* delimiters, char c) {
    for (const char* p = delimiters; *p != 0; ++p)
        if (*p == c) return true;
    return false;
}

// Forget the texts but keep the block for reuse.
void empty_list(c_string_list& list) {
    while (list.count != 0) list.pop();
}

// The scratch buffer of the word being built; never longer than the line.
struct s_word_buffer {
    char* data;
    uint32_t length = 0;
    explicit s_word_buffer(uint32_t capacity) : data(static_cast<char*>(mem_alloc_bytes(size_t(capacity) + 1))) {}
    ~s_word_buffer() { mem_free(data); }
    s_word_buffer(const s_word_buffer&) = delete;
    s_word_buffer& operator=(const s_word_buffer&) = delete;

    void end_word(c_string_list& list) {
        if (length != 0) list.push(data, length);
        length = 0;
    }
};

enum class e_quote { none, single, double_ };

}  // namespace

void split_string(const char* text, uint32_t length, c_string_list& list, const char* delimiters) {
    empty_list(list);
    uint32_t i = 0;
    for (;;) {
        while (i < length && is_delimiter(delimiters, text[i])) ++i;
        if (i == length) return;
        const uint32_t start = i;
        while (i < length && !is_delimiter(delimiters, text[i])) ++i;
        list.push(text + start, i - start);
    }
}

void split_string(const char* text, c_string_list& list, const char* delimiters) {
    split_string(text, uint32_t(std::strlen(text)), list, delimiters);
}

void split_command_words(const char* text, uint32_t length, c_string_list& list) {
    empty_list(list);
    s_word_buffer word(length);
    e_quote quote = e_quote::none;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Tested before the quote state, so it is dropped inside quotes too.
        if (c == '\r') continue;
        if (quote == e_quote::none) {
            switch (c) {
            case ' ':
            case '\t':
            case '\f':
            case ',':
                word.end_word(list);
                continue;
            case ';':
                word.end_word(list);
                return;
            case '\'':
                // An opening quote does not end the word, but the closing one does: a"b c"d gives
                // "ab c", then "d".
                quote = e_quote::single;
                continue;
            case '"':
                quote = e_quote::double_;
                continue;
            default:
                break;
            }
        } else if ((quote == e_quote::single && c == '\'') || (quote == e_quote::double_ && c == '"')) {
            quote = e_quote::none;
            word.end_word(list);
            continue;
        }
        // Each input byte adds at most one byte here, so length cannot pass the capacity.
        word.data[word.length++] = c;
    }
    // Stores the last word, even when its quote was never closed.
    word.end_word(list);
}

void split_command_words(const char* text, c_string_list& list) {
    split_command_words(text, uint32_t(std::strlen(text)), list);
}

}  // namespace tl
