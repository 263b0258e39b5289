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
// Remembered block starts, by weight modulo this (a power of two).
constexpr uint32_t leader_hints = 1024;
// The decoder looks the first bits of a code up in a table of the tree's top levels, which few
// updates reach; the rest of a longer code is walked a bit at a time.
constexpr int prefix_bits = 6;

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

    // Where the first prefix_bits bits of a code lead: the nodes from the root down to the end
    // (a leaf, or the node after all of them), and the bits that took.
    struct s_prefix {
        int16_t path[prefix_bits + 1];
        uint8_t length;
    };
    const s_prefix& prefix(uint32_t bits) {
        if (!prefix_valid_) build_prefixes();
        return prefix_[bits];
    }

    // A leaf of weight 0 for a new symbol: the lightest leaf becomes an inner node over itself
    // and the new one. False when the symbol is known already or the table is full.
    bool add(int c) {
        if (leaf_[c] != -1 || next_free_ + 2 > node_count) return false;
        const int lightest = next_free_ - 1, moved = next_free_, added = next_free_ + 1;
        if (in_prefixes(lightest)) prefix_valid_ = false;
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
    // before it trades places with the first of them (the first of the run of its old weight).
    void update(int c) {
        if (nodes_[root_node].weight == max_weight) rebuild();
        climb(leaf_[c]);
    }

    // The same when the nodes from the root down to c's leaf are known (path[0] the root,
    // path[n - 1] the leaf): until a node trades places, its parent is the one before it on the
    // path, so the weights rise without waiting for each parent to be read.
    void update(int c, const int16_t* path, int n) {
        if (nodes_[root_node].weight == max_weight) {
            update(c);
            return;
        }
        for (int k = n - 1; k >= 0; --k) {
            const int current = path[k];
            const uint32_t weight = ++nodes_[current].weight;
            if (current != root_node && nodes_[current - 1].weight < weight) {
                const int other = run_start(current, weight - 1);
                swap(current, other);
                leader_[(weight - 1) & (leader_hints - 1)] = int16_t(other + 1);
                climb(nodes_[other].parent);
                return;
            }
            leader_[(weight - 1) & (leader_hints - 1)] = int16_t(current + 1);
        }
    }

private:
    // Weights rise from node current to the root, a node heavier than those before it trading
    // places with the first of them.
    void climb(int current) {
        while (current != -1) {
            const uint32_t weight = ++nodes_[current].weight;
            if (current != root_node && nodes_[current - 1].weight < weight) {
                const int other = run_start(current, weight - 1);
                swap(current, other);
                current = other;
            }
            // The run of the old weight now starts after this node (checked when used).
            leader_[(weight - 1) & (leader_hints - 1)] = int16_t(current + 1);
            current = nodes_[current].parent;
        }
    }

    // The first node before `end` of weight w, nodes end - 1 being of that weight: the remembered
    // start when it still is one, else found by halving (the nodes keep falling weights).
    int run_start(int end, uint32_t w) {
        const int hint = leader_[w & (leader_hints - 1)];
        if (hint < end && nodes_[hint].weight == w && (hint == root_node || nodes_[hint - 1].weight > w)) return hint;
        int first = root_node;
        while (first < end) {
            const int mid = first + (end - first) / 2;
            if (nodes_[mid].weight <= w) end = mid;
            else first = mid + 1;
        }
        return first;
    }

    void swap(int i, int j) {
        if (in_prefixes(i) || in_prefixes(j)) prefix_valid_ = false;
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
        prefix_valid_ = false;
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

    // ---- the prefix table: valid until a node it was read from changes ----
    bool in_prefixes(int i) const { return (prefix_nodes_[i >> 6] >> (i & 63)) & 1; }

    void build_prefixes() {
        std::memset(prefix_nodes_, 0, sizeof prefix_nodes_);
        s_prefix walk{};
        fill_prefixes(root_node, 0, 0, walk);
        prefix_valid_ = true;
    }

    void fill_prefixes(int node, int depth, uint32_t bits, s_prefix& walk) {
        prefix_nodes_[node >> 6] |= uint64_t(1) << (node & 63);
        walk.path[depth] = int16_t(node);
        if (nodes_[node].child_is_leaf || depth == prefix_bits) {
            walk.length = uint8_t(depth);
            const uint32_t span = uint32_t(1) << (prefix_bits - depth);
            for (uint32_t k = 0; k < span; ++k) prefix_[(bits << (prefix_bits - depth)) + k] = walk;
            return;
        }
        fill_prefixes(nodes_[node].child, depth + 1, bits << 1, walk);
        fill_prefixes(nodes_[node].child + 1, depth + 1, (bits << 1) | 1, walk);
    }

    s_node nodes_[node_count];
    int leaf_[symbol_count];
    int next_free_;
    int16_t leader_[leader_hints] = {};
    s_prefix prefix_[1 << prefix_bits];
    uint64_t prefix_nodes_[(node_count + 63) / 64] = {};  // the nodes the table was read from
    bool prefix_valid_ = false;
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
    int16_t path[node_count];  // the nodes of the last code, root first
    size_t used = 0;
    uint64_t total = 0;
    for (;;) {
        // The code's bits come from a window of 32 looked at once, taken when the walk is done (a
        // walk that goes past the input fails then): the first from the prefix table.
        uint32_t window = in.peek(32);
        const c_tree::s_prefix& start = tree.prefix(window >> (32 - prefix_bits));
        std::memcpy(path, start.path, sizeof start.path);
        int depth = start.length, taken = start.length;
        int current = start.path[depth];
        window <<= taken;
        while (!tree.node(current).child_is_leaf) {
            if (taken == 32) {
                if (!in.skip(32)) return false;
                window = in.peek(32);
                taken = 0;
            }
            path[depth++] = int16_t(current);
            current = tree.node(current).child + int(window >> 31);
            window <<= 1;
            ++taken;
            if (unsigned(current - 1) >= unsigned(tree.next_free() - 1)) return false;
        }
        if (!in.skip(taken)) return false;
        path[depth++] = int16_t(current);
        int c = tree.node(current).child;
        if (c == end_of_stream) break;
        const bool known = c != escape;
        if (!known) {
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
        // A new byte changed the tree under the path.
        if (known) tree.update(c, path, depth);
        else tree.update(c);
    }
    if (total != expected) return false;
    return used == 0 || push(out.data(), used);
}

}  // namespace tl::cdf
