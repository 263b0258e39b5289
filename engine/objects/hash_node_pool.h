// The entry nodes of one hash table, carved from blocks and reused through a free list: a node
// costs no allocation of its own, and a table's nodes lie close together in the order they were
// made, so walks and lookups of keys made one after another touch few cache lines.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace tl {

template <class Node>
class c_node_pool {
public:
    c_node_pool() = default;
    ~c_node_pool() {
        while (blocks_) {
            s_block* next = blocks_->next;
            ::operator delete(blocks_);
            blocks_ = next;
        }
    }
    c_node_pool(const c_node_pool&) = delete;
    c_node_pool& operator=(const c_node_pool&) = delete;

    // A default-constructed node.
    Node* take() {
        void* place;
        if (free_) {
            place = free_;
            free_ = free_->next;
        } else {
            if (!blocks_ || used_ == block_nodes) {
                auto* b = static_cast<s_block*>(::operator new(sizeof(s_block)));
                b->next = blocks_;
                blocks_ = b;
                used_ = 0;
            }
            place = blocks_->nodes + used_ * sizeof(Node);
            ++used_;
        }
        return new (place) Node;
    }
    // A node of this pool, done with (its cells released by the caller).
    void give(Node* node) {
        node->~Node();
        auto* f = reinterpret_cast<s_free*>(node);
        f->next = free_;
        free_ = f;
    }
    void swap(c_node_pool& other) {
        std::swap(blocks_, other.blocks_);
        std::swap(used_, other.used_);
        std::swap(free_, other.free_);
    }

private:
    static constexpr size_t block_nodes = 64;
    struct s_free {
        s_free* next;
    };
    static_assert(sizeof(Node) >= sizeof(s_free));
    struct s_block {
        s_block* next;
        alignas(Node) unsigned char nodes[block_nodes * sizeof(Node)];
    };
    s_block* blocks_ = nullptr;
    size_t used_ = block_nodes;
    s_free* free_ = nullptr;
};

}  // namespace tl
