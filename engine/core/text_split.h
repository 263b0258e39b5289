// Splitting texts into words: at a set of delimiter characters, and command lines with quotes.
#pragma once

#include <cstdint>

#include "core/string_list.h"

namespace tl {

// Empties the list, then appends the non-empty fields of text between characters of the
// NUL-terminated delimiter set (runs of delimiters give no empty fields).
void split_string(const char* text, uint32_t length, c_string_list& list, const char* delimiters);
void split_string(const char* text, c_string_list& list, const char* delimiters);

// Empties the list, then appends the words of a command line: blanks, tabs, form feeds and commas
// separate words outside quotes; single or double quotes enclose a part that may hold any of
// them and join the word they touch; a ";" outside quotes ends the line; carriage returns are
// dropped; no empty word is stored.
void split_command_words(const char* text, uint32_t length, c_string_list& list);
void split_command_words(const char* text, c_string_list& list);

}  // namespace tl
