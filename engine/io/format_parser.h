// The FORMAT language: letter codes with widths, groups, quoted texts and C-style strings,
// compiled into the flat item list of an s_format.
#pragma once

#include <cstdint>

#include "convert/compiled_format.h"

namespace tl {

// Parses format.key into format.items and post-processes them (X runs merged, marks set,
// T columns made 0-based). E_INVFMT "invalid format: ..." for syntax errors, E_RANGE for
// widths or digit counts of 256 or more.
void format_parse(s_format& format);

// Installs format_parse as the compiler behind the format cache.
void install_format_parser();

// Skips blanks, then reads decimal digits from text[pos..end). E_INVFMT "number expected"
// without a digit, "number too big" above 268435455. pos moves past what was read.
int32_t format_parse_number(const char* text, uint32_t& pos, uint32_t end);

// E_INVFMT with the message as its text.
[[noreturn]] void raise_format_error(const char* message);

}  // namespace tl
