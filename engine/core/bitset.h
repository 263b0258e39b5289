// c_bitset: bit flags over 32-bit words; bit i is bit i % 32 of word i / 32.
#pragma once

#include "core/vector.h"

#include <cstdint>
#include <cstring>

namespace tl {

struct c_bitset {
    c_vector<uint32_t> words;

    // n is the highest bit number that will be used.
    void init(uint32_t n) {
        words.size = 0;
        words.resize_fill(uint64_t(n / 32) + 1, 0u);
    }
    void set(uint32_t i) { words.data[i / 32] |= uint32_t(1) << (i % 32); }
    bool test(uint32_t i) const { return (words.data[i / 32] >> (i % 32)) & 1u; }
    void clear_all() {
        if (words.size) std::memset(words.data, 0, words.size * sizeof(uint32_t));
    }
    void release() { words.release(); }
};

}  // namespace tl
