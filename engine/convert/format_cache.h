// The cache of compiled formats: eight entries in least-recently-used order (slot 0 the oldest,
// slot 7 the newest), keyed by the exact format text. Main thread only.
#pragma once

#include <cstdint>

#include "convert/compiled_format.h"

namespace tl {

inline constexpr int format_cache_slots = 8;

// The slots; all eight hold an entry between the start-up and shut-down hooks.
extern s_format* format_cache[format_cache_slots];

// The compiled format of a non-empty engine text (zero-padded to whole 8-byte words), now the
// most recently used entry; valid until the next lookup unless pinned. A miss recompiles the
// oldest entry that is not pinned (E_INTERN when all are). Compile errors propagate, leaving that
// entry with the empty key and the order unchanged.
s_format& format_cache_lookup(const char* text, uint32_t length);

// Keeps an entry compiled while its user runs code that may look up other formats (a nested
// formatted transfer); pins nest.
class c_format_pin {
public:
    explicit c_format_pin(s_format& format) : format_(format) { ++format_.pins; }
    ~c_format_pin() { --format_.pins; }
    c_format_pin(const c_format_pin&) = delete;
    c_format_pin& operator=(const c_format_pin&) = delete;

private:
    s_format& format_;
};

// Phase 0 (session start): fills default_format_items when empty and makes eight empty
// entries. Phase 1 (session end): destroys the entries and empties default_format_items.
void number_format_hook(int phase);

}  // namespace tl
