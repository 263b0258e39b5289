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
    uint32_t flags = 0;  // format_flag bits
    // Walk state.
    int32_t position = -1;  // the current item; -1 before the first
    bool reverted = false;  // the last next_item went back for more values
    uint32_t pins = 0;      // users walking it; a pinned entry is never recompiled

    // No items (their texts freed), flags cleared, the key kept.
    void reset();
    // reset, copy text into the key, parse it. A parse error (E_INVFMT) propagates with the
    // key set.
    void compile(const char* text, uint32_t length);
    // Frees the key's text and the items.
    void destroy();

    // Both defined by the I/O subsystem's format walk.
    // E_INVFMT "empty format" without items; otherwise rewinds the walk.
    void require_items();
    // The next item to act on: repeats, groups and reversion to the last group (or the start)
    // when values remain; with at_end, null past the last item. E_INFFMT when reverting would
    // find no data code.
    s_format_item* next_item(bool at_end);
};

enum format_flag : uint32_t {
    FORMAT_HAS_DOLLAR = 1,     // a $ item: the last line is not ended
    FORMAT_HAS_POSITION = 2,   // T, TL, TR or X items
};

// Parses format.key into format.items (and the flags); raises E_INVFMT on a bad format.
using format_parser = void (*)(s_format& format);
// nullptr: no parser (compiling raises E_INTERN).
void set_format_parser(format_parser parser);

}  // namespace tl
