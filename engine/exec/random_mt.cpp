#include "exec/random_mt.h"

#include <cstring>

namespace tl {

namespace {

constexpr int32_t mt_n = random_state_words;
constexpr int32_t mt_m = 397;
constexpr uint32_t mt_upper = 0x80000000u;
constexpr uint32_t mt_lower = 0x7fffffffu;
constexpr uint32_t mt_twist = 0x9908b0dfu;
constexpr uint32_t array_seed_base = 19650218u;

}  // namespace

void c_random_mt19937::seed_word(uint32_t s) {
    state[0] = s;
    for (int32_t i = 1; i < mt_n; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + uint32_t(i);
    index = index_regenerate;
    last_seed = s;
}

void c_random_mt19937::seed_array(const uint32_t* key, int32_t count) {
    const uint32_t n = count > 0 ? uint32_t(count) : 0;
    seed_word(array_seed_base);
    uint32_t i = 1, j = 0;
    for (uint32_t k = n > uint32_t(mt_n) ? n : uint32_t(mt_n); k != 0; --k) {
        // An empty key mixes in zeros instead of reading past it.
        const uint32_t kw = n != 0 ? key[j] : 0;
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) + kw + j;
        ++i;
        ++j;
        if (i >= uint32_t(mt_n)) {
            state[0] = state[mt_n - 1];
            i = 1;
        }
        if (j >= n) j = 0;
    }
    for (int32_t k = mt_n - 1; k != 0; --k) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= uint32_t(mt_n)) {
            state[0] = state[mt_n - 1];
            i = 1;
        }
    }
    state[0] = 0x80000000u;
}

void c_random_mt19937::regenerate() {
    if (index == index_unseeded) seed_word(fallback_seed);
    // Three runs instead of index arithmetic modulo N on every word.
    auto twist = [this](int32_t k, int32_t next, int32_t far) {
        const uint32_t y = (state[k] & mt_upper) | (state[next] & mt_lower);
        state[k] = state[far] ^ (y >> 1) ^ ((y & 1u) ? mt_twist : 0u);
    };
    int32_t k = 0;
    for (; k < mt_n - mt_m; ++k) twist(k, k + 1, k + mt_m);
    for (; k < mt_n - 1; ++k) twist(k, k + 1, k + mt_m - mt_n);
    twist(mt_n - 1, 0, mt_m - 1);
    index = 0;
}

float c_random_mt19937::next_float() {
    // Outputs near 2^32 round up to 1.0 in single precision; those are drawn again.
    for (;;) {
        const float r = float(next_word()) * 0x1p-32f;
        if (r < 1.0f) return r;
    }
}

double c_random_mt19937::next_double() {
    const uint32_t a = next_word() >> 5;
    const uint32_t b = next_word() >> 6;
    return (double(a) * 67108864.0 + double(b)) * 0x1p-53;
}

void c_random::export_state(uint32_t* record) const {
    record[0] = last_seed;
    record[1] = index;
    std::memcpy(record + 2, state, sizeof(state));
    record[random_record_words - 2] = 0;
    record[random_record_words - 1] = 0;
}

void c_random::import_state(const uint32_t* record) {
    std::memcpy(state, record + 2, sizeof(state));
    index = record[1];
    // A state whose significant bits are all zero only ever yields zeros, on which the normal,
    // gamma and Poisson variates never finish: it counts as never seeded.
    bool degenerate = (state[0] & mt_upper) == 0;
    for (int32_t k = 1; degenerate && k < mt_n; ++k) degenerate = state[k] == 0;
    if (degenerate) index = index_unseeded;
}

c_random* random_create_default() {
    auto* r = new c_random;
    r->seed(random_default_seed);
    return r;
}

}  // namespace tl
