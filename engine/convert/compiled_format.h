// A compiled FORMAT as the formatted input and output routines walk it: its own copy of the
// format text (its key) and the parsed items. The parser itself belongs to the I/O subsystem,
// which installs it with set_format_parser; until then compiling raises E_INTERN.
#pragma once

#include <cstdint>

#include "convert/format_item.h"
#include "core/engine_string.h"
#include "core/vector.h"

namespace tl {

struct s_format {
    c_string<128> key;               // the text compiled; empty in a new or failed entry
    c_vector<s_format_item> items;
    bool has_data_codes = false;
    uint32_t flags = 0;

    // No items, flags cleared, the key kept.
    void reset();
    // reset, copy text into the key, parse it. A parse error (E_INVFMT) propagates with the
    // key set.
    void compile(const char* text, uint32_t length);
    // Frees the key's text and the items.
    void destroy();
};

// Parses format.key into format.items (and the flags); raises E_INVFMT on a bad format.
using format_parser = void (*)(s_format& format);
// nullptr: no parser (compiling raises E_INTERN).
void set_format_parser(format_parser parser);

}  // namespace tl
