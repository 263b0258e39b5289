// Token values: one per token handed to the parser and one per reduced symbol that needs its own.
// They come from a process-wide pool that grows by blocks and never shrinks; a compilation takes
// values freely and the driver puts all of them back at its end, also after an error.
#pragma once

#include <cstdint>

namespace tl {

enum e_token_kind : uint8_t {
    VALUE_PLAIN = 1,
    VALUE_NAME = 2,
    VALUE_OPERAND = 3,
};

struct s_token_value {
    int32_t code;
    uint8_t kind;
    uint8_t reserved;  // a name token made from a reserved word
    union {
        const char* name;  // interned
        uint64_t operand;
        s_token_value* next_free;
    };
    uint64_t line;  // statement line word when the token was made
};

class c_token_pool {
public:
    static constexpr uint32_t block_records = 64;

    ~c_token_pool();
    s_token_value* acquire();
    // Every record of every block goes back on the free list.
    void release_all();
    uint32_t block_count() const { return blocks_; }
    uint32_t in_use() const { return in_use_; }

private:
    struct s_block;
    void add_block();

    s_block* first_ = nullptr;
    s_token_value* free_ = nullptr;
    uint32_t blocks_ = 0;
    uint32_t in_use_ = 0;
};

extern c_token_pool token_value_pool;

}  // namespace tl
