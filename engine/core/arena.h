// c_arena: a chain of chunks that engine texts are appended to and never freed one by one.
#pragma once

#include <cstdint>

namespace tl {

// A chunk record comes from the ordinary allocator; its data is a counted block. Deleting a chunk
// frees its data and every chunk after it.
struct s_arena_chunk {
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t used = 0;
    s_arena_chunk* next = nullptr;

    s_arena_chunk() = default;
    s_arena_chunk(const s_arena_chunk&) = delete;
    s_arena_chunk& operator=(const s_arena_chunk&) = delete;
    ~s_arena_chunk();
};

struct c_arena {
    s_arena_chunk* head = nullptr;  // newest chunk; older ones follow
    uint32_t default_chunk_size = 0;

    void add_chunk();         // a new head of the default size
    void add_double_chunk();  // a new head of twice the head's capacity
    // Where the next text goes (after its header) and the usable room of the head chunk.
    uint8_t* free_space(uint32_t& room) const;
    // A head chunk whose room exceeds n + 16; returns its next text address.
    uint8_t* reserve(uint32_t n);
    // A copy of an engine text with the header {length, value}.
    const char* store_text(const char* text, uint32_t value);
    void free_chunks();

private:
    void push_chunk(uint64_t capacity);
};

// Builds a text in place in the head chunk's free space. The user checks the room: when the bytes
// written plus its margin reach it, it calls grow.
struct s_arena_writer {
    uint8_t* position = nullptr;
    uint32_t written = 0;
    uint32_t room = 0;
    c_arena* arena = nullptr;

    void begin(c_arena& a);
    uint8_t* start() const { return position - written; }
    void push_byte(uint8_t b) {
        *position++ = b;
        ++written;
    }
    void push_u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) push_byte(uint8_t(v >> (8 * i)));
    }
    // Move what was written into a chunk of twice the head's capacity and go on there.
    void grow();
};

}  // namespace tl
