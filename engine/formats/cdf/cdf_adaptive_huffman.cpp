// The adaptive Huffman coding: encoder and decoder keep the same tree, in which the nodes stay
// ordered by falling weight (siblings side by side), updated after every byte.
#include "formats/cdf/cdf_bits.h"
#include "formats/cdf/cdf_huffman.h"

#include <cstring>
#include <vector>

namespace tl::cdf {

namespace {

constexpr int end_of_stream = 256;
constexpr int escape = 257;
constexpr int symbol_count = 258;
constexpr int node_count = symbol_count * 2 - 1;
constexpr int root_node = 0;
constexpr uint32_t max_weight = 0x8000;

class c_tree {
public:
    struct s_node {
        uint32_t weight = 0;
        int parent = -1;
        bool child_is_leaf = false;
        int child = 0;  // a symbol, or the first of two sibling nodes
    };

    c_tree() {
        nodes_[root_node] = {2, -1, false, root_node + 1};
        nodes_[root_node + 1] = {1, root_node, true, end_of_stream};
        nodes_[root_node + 2] = {1, root_node, true, escape};
        for (int i = 0; i < end_of_stream; ++i) leaf_[i] = -1;
        leaf_[end_of_stream] = root_node + 1;
        leaf_[escape] = root_node + 2;
        next_free_ = root_node + 3;
    }

    int leaf(int c) const { return leaf_[c]; }
    const s_node& node(int i) const { return nodes_[i]; }
    int next_free() const { return next_free_; }

    // A leaf of weight 0 for a new symbol: the lightest leaf becomes an inner node over itself
    // and the new one. False when the symbol is known already or the table is full.
    bool add(int c) {
        if (leaf_[c] != -1 || next_free_ + 2 > node_count) return false;
        const int lightest = next_free_ - 1, moved = next_free_, added = next_free_ + 1;
        next_free_ += 2;
        nodes_[moved] = nodes_[lightest];
        nodes_[moved].parent = lightest;
        leaf_[nodes_[moved].child] = moved;
        nodes_[lightest].child = moved;
        nodes_[lightest].child_is_leaf = false;
        nodes_[added] = {0, lightest, true, c};
        leaf_[c] = added;
        return true;
    }

    // One more of symbol c: weights rise from its leaf to the root, and a node heavier than those
    // before it trades places with the first of them. The nodes before it keep falling weights,
    // so the first is found by halving.
    void update(int c) {
        if (nodes_[root_node].weight == max_weight) rebuild();
        int current = leaf_[c];
        while (current != -1) {
            const uint32_t weight = ++nodes_[current].weight;
            int other = root_node, end = current;
            while (other < end) {
                const int mid = other + (end - other) / 2;
                if (nodes_[mid].weight < weight) end = mid;
                else other = mid + 1;
            }
            if (current != other) {
                swap(current, other);
                current = other;
            }
            current = nodes_[current].parent;
        }
    }

private:
    void swap(int i, int j) {
        const auto repoint = [&](int from, int to) {
            if (nodes_[from].child_is_leaf) {
                leaf_[nodes_[from].child] = to;
            } else {
                nodes_[nodes_[from].child].parent = to;
                nodes_[nodes_[from].child + 1].parent = to;
            }
        };
        repoint(i, j);
        repoint(j, i);
        s_node temp = nodes_[i];
        nodes_[i] = nodes_[j];
        nodes_[i].parent = temp.parent;
        temp.parent = nodes_[j].parent;
        nodes_[j] = temp;
    }

    // Halves every weight: the leaves gather at the end, inner nodes are built over pairs of
    // them from the end, each moved down to its place by weight.
    void rebuild() {
        int j = next_free_ - 1;
        for (int i = j; i >= root_node; --i) {
            if (nodes_[i].child_is_leaf) {
                nodes_[j] = nodes_[i];
                nodes_[j].weight = (nodes_[j].weight + 1) / 2;
                --j;
            }
        }
        for (int i = next_free_ - 2; j >= root_node; i -= 2, --j) {
            const uint32_t weight = nodes_[i].weight + nodes_[i + 1].weight;
            nodes_[j].weight = weight;
            nodes_[j].child_is_leaf = false;
            int k = j + 1;
            while (weight < nodes_[k].weight) ++k;
            --k;
            std::memmove(static_cast<void*>(&nodes_[j]), &nodes_[j + 1], size_t(k - j) * sizeof(s_node));
            nodes_[k].weight = weight;
            nodes_[k].child = i;
            nodes_[k].child_is_leaf = false;
        }
        for (int i = next_free_ - 1; i >= root_node; --i) {
            const int k = nodes_[i].child;
            if (nodes_[i].child_is_leaf) {
                leaf_[k] = i;
            } else {
                nodes_[k].parent = i;
                nodes_[k + 1].parent = i;
            }
        }
    }

    s_node nodes_[node_count];
    int leaf_[symbol_count];
    int next_free_;
};

// The code of a symbol (the escape code for one not yet in the tree): a bit per node on the way
// from its leaf up, 1 for the second of two siblings; the root's bit is sent first.
bool encode_symbol(c_tree& tree, int c, c_bit_writer& out) {
    int current = tree.leaf(c);
    if (current == -1) current = tree.leaf(escape);
    uint64_t code = 0;
    int bits = 0;
    while (current != root_node) {
        if (bits >= 57) return false;
        if ((current & 1) == 0) code |= uint64_t(1) << bits;
        ++bits;
        current = tree.node(current).parent;
    }
    out.put(code, bits);
    if (tree.leaf(c) == -1) {
        out.put(uint64_t(c), 8);
        if (!tree.add(c)) return false;
    }
    return true;
}

}  // namespace

bool adaptive_huffman_encode(const t_pull& pull, const t_push& push) {
    c_tree tree;
    c_bit_writer out(push);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    for (;;) {
        const int64_t got = pull(chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) break;
        for (int64_t i = 0; i < got; ++i) {
            const int c = chunk[size_t(i)];
            if (!encode_symbol(tree, c, out)) return false;
            tree.update(c);
        }
        if (!out.ok()) return false;
    }
    return encode_symbol(tree, end_of_stream, out) && out.finish();
}

bool adaptive_huffman_decode(uint64_t expected, const t_pull& pull, const t_push& push) {
    c_tree tree;
    c_bit_reader in(pull);
    std::vector<uint8_t> out(size_t(1) << 20);
    size_t used = 0;
    uint64_t total = 0;
    for (;;) {
        int current = root_node;
        while (!tree.node(current).child_is_leaf) {
            const int b = in.bit();
            if (b < 0) return false;
            current = tree.node(current).child + b;
            if (current <= root_node || current >= tree.next_free()) return false;
        }
        int c = tree.node(current).child;
        if (c == end_of_stream) break;
        if (c == escape) {
            c = int(in.peek(8));
            if (!in.skip(8) || !tree.add(c)) return false;  // a known byte sent as new: damaged
        }
        if (total == expected) return false;
        out[used++] = uint8_t(c);
        ++total;
        if (used == out.size()) {
            if (!push(out.data(), used)) return false;
            used = 0;
        }
        tree.update(c);
    }
    if (total != expected) return false;
    return used == 0 || push(out.data(), used);
}

}  // namespace tl::cdf
