#include "formats/cdf/cdf_huffman.h"

#include "formats/cdf/cdf_bits.h"

#include <array>
#include <vector>

namespace tl::cdf {

namespace {

constexpr int end_of_stream = 256;
constexpr int sentinel = 513;  // the node of the largest count, when choosing the two least
constexpr int max_code_bits = 32;

struct s_node {
    uint32_t count = 0, saved = 0;
    int child_0 = 0, child_1 = 0;
};

struct s_code {
    uint32_t code = 0;
    int bits = 0;
};

// The tree of the counts (leaves 0..256, inner nodes from 257): each step joins the two least
// counts, the earlier node first on a tie. Returns the root.
int build_tree(std::array<s_node, 514>& nodes) {
    nodes[sentinel].count = 0xffff;
    int next = end_of_stream + 1;
    for (;; ++next) {
        int min_1 = sentinel, min_2 = sentinel;
        for (int i = 0; i < next; ++i) {
            if (nodes[size_t(i)].count == 0) continue;
            if (nodes[size_t(i)].count < nodes[size_t(min_1)].count) {
                min_2 = min_1;
                min_1 = i;
            } else if (nodes[size_t(i)].count < nodes[size_t(min_2)].count) {
                min_2 = i;
            }
        }
        if (min_2 == sentinel) break;
        s_node& joined = nodes[size_t(next)];
        joined.count = nodes[size_t(min_1)].count + nodes[size_t(min_2)].count;
        nodes[size_t(min_1)].saved = nodes[size_t(min_1)].count;
        nodes[size_t(min_1)].count = 0;
        nodes[size_t(min_2)].saved = nodes[size_t(min_2)].count;
        nodes[size_t(min_2)].count = 0;
        joined.child_0 = min_1;
        joined.child_1 = min_2;
    }
    --next;
    nodes[size_t(next)].saved = nodes[size_t(next)].count;
    return next;
}

// Codes of the leaves: 0 for the first child, 1 for the second. False when one is too long.
bool make_codes(const std::array<s_node, 514>& nodes, std::array<s_code, 257>& codes, uint32_t so_far, int bits,
                int node) {
    if (node <= end_of_stream) {
        codes[size_t(node)] = {so_far, bits};
        return true;
    }
    if (bits >= max_code_bits) return false;
    return make_codes(nodes, codes, so_far << 1, bits + 1, nodes[size_t(node)].child_0) &&
           make_codes(nodes, codes, so_far << 1 | 1, bits + 1, nodes[size_t(node)].child_1);
}

// Counts scaled so the largest fits a byte; counts that were not 0 stay at least 1.
void scale_counts(std::array<uint64_t, 256>& counts, std::array<s_node, 514>& nodes) {
    uint64_t max_count = 0;
    for (uint64_t c : counts) max_count = c > max_count ? c : max_count;
    if (max_count == 0) {
        counts[0] = 1;
        max_count = 1;
    }
    max_count = max_count / 255 + 1;
    for (size_t i = 0; i < 256; ++i) {
        nodes[i].count = uint32_t(counts[i] / max_count);
        if (nodes[i].count == 0 && counts[i] != 0) nodes[i].count = 1;
    }
    nodes[end_of_stream].count = 1;
}

// The count table: runs from a first to a last byte with their counts; a run goes on over gaps
// of up to three zero counts.
void write_counts(const std::array<s_node, 514>& nodes, c_bit_writer& out) {
    int first = 0;
    while (first < 255 && nodes[size_t(first)].count == 0) ++first;
    for (int next; first < 256; first = next) {
        int last = first + 1;
        for (;;) {
            while (last < 256 && nodes[size_t(last)].count != 0) ++last;
            --last;
            for (next = last + 1; next < 256; ++next)
                if (nodes[size_t(next)].count != 0) break;
            if (next > 255 || next - last > 3) break;
            last = next;
        }
        out.put(uint64_t(first), 8);
        out.put(uint64_t(last), 8);
        for (int i = first; i <= last; ++i) out.put(nodes[size_t(i)].count, 8);
    }
    out.put(0, 8);
}

bool read_counts(c_bit_reader& in, std::array<s_node, 514>& nodes) {
    const auto byte = [&](int& v) {
        v = int(in.peek(8));
        return in.skip(8);
    };
    int first, last;
    if (!byte(first) || !byte(last)) return false;
    for (;;) {
        if (last < first) return false;
        for (int i = first; i <= last; ++i) {
            int c;
            if (!byte(c)) return false;
            nodes[size_t(i)].count = uint32_t(c);
        }
        if (!byte(first)) return false;
        if (first == 0) break;
        if (!byte(last)) return false;
    }
    nodes[end_of_stream].count = 1;
    return true;
}

// A step of the decoder: from an inner node, the next eight bits lead to a leaf after `bits` of
// them, or to another inner node after all eight.
struct s_step {
    uint16_t next = 0;
    uint8_t bits = 0;
    bool leaf = false;
};

}  // namespace

bool huffman_encode(const t_pull& pull, const std::function<bool()>& rewind, const t_push& push) {
    std::vector<uint8_t> chunk(size_t(1) << 20);
    std::array<uint64_t, 256> counts{};
    for (;;) {
        const int64_t got = pull(chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) break;
        for (int64_t i = 0; i < got; ++i) ++counts[chunk[size_t(i)]];
    }
    std::array<s_node, 514> nodes{};
    scale_counts(counts, nodes);
    c_bit_writer out(push);
    write_counts(nodes, out);
    const int root = build_tree(nodes);
    std::array<s_code, 257> codes{};
    if (!make_codes(nodes, codes, 0, 0, root) || !rewind()) return false;
    for (;;) {
        const int64_t got = pull(chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) break;
        for (int64_t i = 0; i < got; ++i) {
            const s_code& c = codes[chunk[size_t(i)]];
            if (c.bits == 0) return false;  // the input changed between the passes
            out.put(c.code, c.bits);
        }
        if (!out.ok()) return false;
    }
    out.put(codes[end_of_stream].code, codes[end_of_stream].bits);
    return out.finish();
}

bool huffman_decode(uint64_t expected, const t_pull& pull, const t_push& push) {
    c_bit_reader in(pull);
    std::array<s_node, 514> nodes{};
    if (!read_counts(in, nodes)) return false;
    const int root = build_tree(nodes);
    if (root <= end_of_stream) return false;  // no byte has a count: no tree
    std::array<s_code, 257> codes{};
    if (!make_codes(nodes, codes, 0, 0, root)) return false;
    std::vector<uint8_t> out(size_t(1) << 20);
    size_t used = 0;
    uint64_t total = 0;
    const auto emit = [&](int symbol) {
        out[used++] = uint8_t(symbol);
        ++total;
        if (used < out.size()) return true;
        used = 0;
        return push(out.data(), out.size());
    };
    // Short blocks are decoded a bit at a time: the tables below would cost more than they save
    // (and a file of many small blocks would pay for them each time).
    if (expected < (uint64_t(1) << 16)) {
        for (;;) {
            int node = root;
            while (node > end_of_stream) {
                const int b = in.bit();
                if (b < 0) return false;
                node = b ? nodes[size_t(node)].child_1 : nodes[size_t(node)].child_0;
            }
            if (node == end_of_stream) break;
            if (total == expected || !emit(node)) return false;
        }
        if (total != expected) return false;
        return used == 0 || push(out.data(), used);
    }
    const int inner = root - end_of_stream;  // inner nodes 257 .. root
    std::vector<std::array<s_step, 256>> steps(static_cast<size_t>(inner));
    for (int n = end_of_stream + 1; n <= root; ++n) {
        for (int p = 0; p < 256; ++p) {
            int node = n;
            s_step s;
            for (int k = 0; k < 8; ++k) {
                node = (p >> (7 - k)) & 1 ? nodes[size_t(node)].child_1 : nodes[size_t(node)].child_0;
                if (node <= end_of_stream) {
                    s = {uint16_t(node), uint8_t(k + 1), true};
                    break;
                }
                s = {uint16_t(node), 8, false};
            }
            steps[size_t(n - end_of_stream - 1)][size_t(p)] = s;
        }
    }
    for (int node = root;;) {
        const s_step& s = steps[size_t(node - end_of_stream - 1)][in.peek(8)];
        if (!in.skip(s.bits)) return false;
        if (!s.leaf) {
            node = s.next;
            continue;
        }
        node = root;
        if (s.next == end_of_stream) break;
        if (total == expected || !emit(s.next)) return false;
    }
    if (total != expected) return false;
    return used == 0 || push(out.data(), used);
}

}  // namespace tl::cdf
