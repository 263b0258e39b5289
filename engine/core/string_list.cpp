/*
 * Keeps texts and their pointers in one block: texts fill it from the front and pointers from the
 * back, and the block grows before the two meet. Growth moves every text, so a pointer returned by
 * push holds only until the next reallocation, or until its text is popped.
 */
#include "core/string_list.h"

#include "core/container_alloc.h"
#include "core/engine_string.h"

#include <cstring>

namespace tl {

void c_string_list::init() {
    block = nullptr;
    cursor = nullptr;
    capacity = 0;
    used = 0;
    count = 0;
}

void c_string_list::release() {
    mem_free(block);
    init();
}

void c_string_list::reserve(uint64_t n) {
    // 8 bytes go to the new header and 8 to each pointer, the new one included: an empty list
    // asked for 8 bytes needs 24 and gets a block of 1024.
    const uint64_t need = uint64_t(used) + n + 8 * (uint64_t(count) + 1) + 8;
    if (capacity >= need) return;
    uint64_t grown = (need & ~uint64_t(1023)) + 1024;
    const uint64_t doubled = capacity ? 2 * capacity : 1024;
    if (doubled > grown) grown = doubled;
    reallocate(grown);
}

void c_string_list::reallocate(uint64_t n) {
    const uint64_t cap = (n + 7) & ~uint64_t(7);
    char* fresh = static_cast<char*>(container_alloc(cap, 1));
    if (used) std::memcpy(fresh, block, size_t(used));
    char** table = reinterpret_cast<char**>(fresh + cap) - 1 - count;
    // Pointers are rebased by their offset in the old block, which must therefore still exist.
    for (uint32_t j = 1; j <= count; ++j) table[j] = fresh + (cursor[j] - block);
    mem_free(block);
    block = fresh;
    cursor = table;
    capacity = cap;
}

const char* c_string_list::push(const char* text, uint32_t len) {
    const uint32_t padded = text_padded(len);
    reserve(padded);
    char* at = block + used;
    auto* header = reinterpret_cast<s_text_header*>(at);
    header->length = len;
    header->hash = 0;
    char* stored = at + sizeof(s_text_header);
    std::memset(stored + padded - 8, 0, 8);
    if (len) std::memcpy(stored, text, len);
    *cursor-- = stored;
    used += int64_t(padded) + 8;
    ++count;
    return stored;
}

const char* c_string_list::push_cstr(const char* s) { return push(s, uint32_t(std::strlen(s))); }

void c_string_list::pop() {
    const char* last = cursor[1];
    ++cursor;
    used -= int64_t(text_padded(text_length(last))) + 8;
    --count;
}

}  // namespace tl
