// c_string_list: a list of engine texts kept, with their pointers, in one counted block.
#pragma once

#include <cstdint>

namespace tl {

// Texts are stored from the front of the block (header, bytes, zero tail); the pointer table grows
// down from its end. Text i (0 = the first added) is cursor[count - i]. All zero is the empty list.
struct c_string_list {
    char* block = nullptr;
    char** cursor = nullptr;  // the free slot below the lowest pointer
    uint64_t capacity = 0;
    int64_t used = 0;         // bytes of texts, headers included
    uint32_t count = 0;

    void init();
    void release();

    // Room for a text of n more (padded) bytes; may move the whole block.
    void reserve(uint64_t n);
    // Move into a block of exactly (n + 7) & ~7 bytes.
    void reallocate(uint64_t n);

    // Returns the stored text.
    const char* push(const char* text, uint32_t len);
    const char* push_cstr(const char* s);
    void pop();

    const char* at(uint32_t i) const { return cursor[count - i]; }
};

static_assert(sizeof(c_string_list) == 40);

}  // namespace tl
