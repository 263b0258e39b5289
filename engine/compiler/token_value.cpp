#include "compiler/token_value.h"

#include "core/memory.h"

#include <cstring>

namespace tl {

struct c_token_pool::s_block {
    s_block* next;
    s_token_value records[block_records];
};

c_token_pool token_value_pool;

c_token_pool::~c_token_pool() {
    while (first_) {
        s_block* next = first_->next;
        mem_free(first_);
        first_ = next;
    }
}

void c_token_pool::add_block() {
    auto* block = mem_alloc<s_block>(1);
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->next = first_;
    first_ = block;
    ++blocks_;
    for (uint32_t i = block_records; i-- > 0;) {
        block->records[i].next_free = free_;
        free_ = &block->records[i];
    }
}

s_token_value* c_token_pool::acquire() {
    if (!free_) add_block();
    s_token_value* v = free_;
    free_ = v->next_free;
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    ++in_use_;
    return v;
}

void c_token_pool::release_all() {
    free_ = nullptr;
    for (s_block* b = first_; b; b = b->next)
        for (uint32_t i = block_records; i-- > 0;) {
            b->records[i].next_free = free_;
            free_ = &b->records[i];
        }
    in_use_ = 0;
}

}  // namespace tl
