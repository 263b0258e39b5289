// READ_ASCII: a text table read into a structure of one array per field or group of fields;
// QUERY_ASCII: whether a file is text, with its size, lines and words.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_read_ascii[];  // COMMENT_SYMBOL ... VERBOSE

// The share of text characters (codes 7-13, 32-127) in a sample: at least 80 percent is text.
bool looks_like_text(const uint8_t* bytes, int64_t n);

void sf_read_ascii(c_arg& arg);
void sf_query_ascii(c_arg& arg);

}  // namespace tl
