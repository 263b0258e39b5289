/*
 * Keeps texts in a linked chain of blocks in which only the newest, the head, takes new data. Room
 * is made by pushing another chunk in front, so texts already stored keep their addresses until
 * the whole chain is freed. The writer builds in the head's free space without claiming it:
 * nothing in it advances the head's used count, so a text stored in the arena meanwhile would land
 * on the same bytes.
 */
#include "core/arena.h"

#include "core/container_alloc.h"
#include "core/engine_string.h"

#include <cstring>
#include <new>

namespace tl {

s_arena_chunk::~s_arena_chunk() {
    mem_free(data);
    // Unlink before deleting so a long chain does not recurse.
    s_arena_chunk* rest = next;
    while (rest) {
        s_arena_chunk* after = rest->next;
        // With next cleared, the nested destructor call frees one data block and finds no chain to
        // walk.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

void c_arena::push_chunk(uint64_t capacity) {
    auto* data = static_cast<uint8_t*>(container_alloc(capacity, 1));
    auto* chunk = new (std::nothrow) s_arena_chunk;
    if (!chunk) {
        // No chunk owns the block yet, so it is freed here before the error is raised.
        mem_free(data);
        raise_error_number(E_OOM, int64_t(sizeof(s_arena_chunk)));
    }
    chunk->data = data;
    chunk->capacity = capacity;
    chunk->next = head;
    head = chunk;
}

void c_arena::add_chunk() { push_chunk(default_chunk_size); }

void c_arena::add_double_chunk() {
    // Doubled in 64 bits: a 32-bit doubling would wrap to 0 and never make room.
    uint64_t capacity = head ? 2 * head->capacity : 0;
    if (capacity == 0) capacity = default_chunk_size ? default_chunk_size : 64;
    push_chunk(capacity);
}

uint8_t* c_arena::free_space(uint32_t& room) const {
    if (!head) {
        room = 0;
        return nullptr;
    }
    const uint64_t left = head->capacity - head->used;
    // Of the 16 bytes held back, 8 are the text header that the returned address skips. A chunk
    // with 16 bytes or fewer left reports no room.
    room = left > 16 ? uint32_t(left - 16 > UINT32_MAX ? UINT32_MAX : left - 16) : 0;
    return head->data + head->used + 8;
}

uint8_t* c_arena::reserve(uint32_t n) {
    uint32_t room = 0;
    uint8_t* at = free_space(room);
    // Doubling repeats until the room suffices. With a default size of 64, an empty arena and n =
    // 100, chunks of 64 and 128 give rooms of 48 and 112, not above 116; the 256 chunk gives 240.
    // The smaller ones stay in the chain.
    while (!head || uint64_t(room) <= uint64_t(n) + 16) {
        add_double_chunk();
        at = free_space(room);
    }
    return at;
}

const char* c_arena::store_text(const char* text, uint32_t value) {
    const uint32_t length = text_length(text);
    const uint64_t need = uint64_t(text_padded(length)) + 8;
    if (!head || head->capacity < head->used + need) {
        const uint64_t used = head ? head->used : 0;
        uint64_t capacity = 2 * (used + need);
        if (capacity < default_chunk_size) capacity = default_chunk_size;
        push_chunk(capacity);
    }
    uint8_t* at = head->data + head->used;
    auto* header = reinterpret_cast<s_text_header*>(at);
    header->length = length;
    header->hash = value;
    char* stored = reinterpret_cast<char*>(at + 8);
    const uint32_t padded = text_padded(length);
    std::memset(stored + padded - 8, 0, 8);
    text_copy_words(stored, text, padded);
    head->used += need;
    return stored;
}

void c_arena::free_chunks() {
    delete head;
    head = nullptr;
}

void s_arena_writer::begin(c_arena& a) {
    arena = &a;
    written = 0;
    position = a.free_space(room);
}

void s_arena_writer::grow() {
    // Taken before the new chunk becomes head; the old one stays linked, so its bytes can still be
    // copied.
    const uint8_t* from = start();
    arena->add_double_chunk();
    uint8_t* to = arena->free_space(room);
    if (written) std::memcpy(to, from, written);
    position = to + written;
}

}  // namespace tl
