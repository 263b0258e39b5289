#include "convert/format_cache.h"

#include "convert/default_formats.h"
#include "core/error.h"

namespace tl {

s_format* format_cache[format_cache_slots] = {};

namespace {

// Equal engine texts have equal lengths and equal padded words; the first word decides most
// misses before the length is even read.
bool key_matches(const c_string<128>& key, const char* text, uint32_t length) {
    const char* k = key.text();
    if (text_word(k, 0) != text_word(text, 0)) return false;
    if (key.length() != length) return false;
    const size_t words = text_padded(length) / 8;
    for (size_t i = 1; i < words; ++i)
        if (text_word(k, i) != text_word(text, i)) return false;
    return true;
}

// Slot i's entry becomes the newest; the newer ones move down by one.
s_format& make_newest(int i) {
    s_format* entry = format_cache[i];
    for (int j = i; j < format_cache_slots - 1; ++j) format_cache[j] = format_cache[j + 1];
    format_cache[format_cache_slots - 1] = entry;
    return *entry;
}

bool default_items_empty() { return default_format_items[0].code == FMT_NONE; }

void destroy_entries() {
    for (s_format*& entry : format_cache) {
        if (!entry) continue;
        entry->destroy();
        delete entry;
        entry = nullptr;
    }
}

}  // namespace

s_format& format_cache_lookup(const char* text, uint32_t length) {
    if (!format_cache[0]) raise_error_text(E_INTERN, "format cache not started");
    for (int i = 0; i < format_cache_slots; ++i)
        if (key_matches(format_cache[i]->key, text, length)) return make_newest(i);
    // A miss reuses the oldest entry in place, passing over entries still in use.
    int victim = 0;
    while (victim < format_cache_slots && format_cache[victim]->pins > 0) ++victim;
    if (victim == format_cache_slots) raise_error_text(E_INTERN, "format cache: every entry in use");
    s_format* oldest = format_cache[victim];
    try {
        oldest->compile(text, length);
    } catch (...) {
        // A failed entry matches no later text, so the same text fails again next time.
        oldest->key.clear();
        oldest->reset();
        throw;
    }
    return make_newest(victim);
}

void number_format_hook(int phase) {
    if (phase == 0) {
        if (default_items_empty()) default_format_items_build();
        destroy_entries();  // a repeated start-up begins afresh
        for (s_format*& entry : format_cache) entry = new s_format{};
    } else if (phase == 1) {
        destroy_entries();
        default_format_items_clear();
    }
}

}  // namespace tl
