#include "ops/vector_trig.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ops/kernel_loop.h"

namespace tl {

namespace {

using v4d = double __attribute__((vector_size(32)));
using v4q = uint64_t __attribute__((vector_size(32)));
using v4f = float __attribute__((vector_size(16)));
using v4w = int32_t __attribute__((vector_size(16)));
using v4l = int64_t __attribute__((vector_size(32)));

// pi/2 in three parts: the first two of 32 bits, so their products with an integer below 2^21
// are exact, and so is the first subtraction when the result is small.
constexpr double pio2_1 = 0x1.921fb544p+0;
constexpr double pio2_2 = 0x1.0b4611a6p-34;
constexpr double pio2_3 = 0x1.3198a2e037073p-69;
constexpr double inv_pi = 0x1.45f306dc9c883p-2;
// Adding it rounds a DOUBLE below 2^51 to an integer held in the low bits of the sum.
constexpr double round_shift = 0x1.8p52;

// sin r = r + r^3 (s1 + s2 r^2 + ... + s9 r^16), Taylor's coefficients: on |r| <= pi/2 the
// omitted terms are below 2^-51 of the result.
constexpr double fact(int n) { return n <= 1 ? 1.0 : n * fact(n - 1); }
constexpr double s1 = -1 / fact(3), s2 = 1 / fact(5), s3 = -1 / fact(7), s4 = 1 / fact(9), s5 = -1 / fact(11),
                 s6 = 1 / fact(13), s7 = -1 / fact(15), s8 = 1 / fact(17), s9 = -1 / fact(19);

constexpr int32_t limit_bits = 0x49800000;  // vector_trig_limit as FLOAT bits
static_assert(std::bit_cast<int32_t>(vector_trig_limit) == limit_bits);
// SIN of a smaller argument goes to the scalar path: its result may be a signed zero, and the
// high powers of r^2 would underflow (r^16 stays normal from here on).
constexpr int32_t tiny_bits = 0x21800000;  // 2^-60
static_assert(std::bit_cast<int32_t>(0x1p-60f) == tiny_bits);
// A DOUBLE rounds to FLOAT at its bit 29. With the guard added, a value within 2^13 DOUBLE units
// (at least 2^-40 of it) of a FLOAT midpoint has bits 14 to 28 equal to 2^14.
constexpr uint64_t guard = 1 << 13;
constexpr uint64_t guard_bits = uint64_t(0x7fff) << 14;
constexpr uint64_t near_mid = uint64_t(1) << 28;

constexpr int64_t block_elements = 256;

// Four elements: y gets the rounded results, bad all ones where the scalar path must decide.
// x = m pi + r gives sin x = (-1)^m sin r; x = (m + 1/2) pi + r gives cos x = (-1)^(m+1) sin r.
template <bool Cos>
[[gnu::always_inline]] inline void trig4(const float* x, float* y, int64_t* bad) {
    v4f xf;
    std::memcpy(&xf, x, sizeof xf);
    // Integer comparisons: a NaN raises nothing here. (Widening a signalling NaN raises what the
    // scalar path's own widening raises.)
    const v4w ax = __builtin_bit_cast(v4w, xf) & 0x7fffffff;
    v4w ok = ax < limit_bits;
    if constexpr (!Cos) ok &= ax >= tiny_bits;
    const v4q ok_wide = __builtin_bit_cast(v4q, __builtin_convertvector(ok, v4l));
    // +0 where the argument is left to the scalar path.
    const v4d xd = __builtin_bit_cast(v4d, __builtin_bit_cast(v4q, __builtin_convertvector(xf, v4d)) & ok_wide);

    const v4d t = (Cos ? xd * inv_pi - 0.5 : xd * inv_pi) + round_shift;
    const v4d m = t - round_shift;
    const v4d n = Cos ? (m + m) + 1.0 : m + m;
    const v4d r = ((xd - n * pio2_1) - n * pio2_2) - n * pio2_3;

    // Powers of r^2 side by side, so the polynomial is a short chain.
    const v4d z = r * r;
    const v4d z2 = z * z;
    const v4d z4 = z2 * z2;
    const v4d z8 = z4 * z4;
    const v4d p = (((s1 + s2 * z) + (s3 + s4 * z) * z2) + ((s5 + s6 * z) + (s7 + s8 * z) * z2) * z4) + s9 * z8;
    const v4d sin_r = r + (r * z) * p;

    v4q parity = __builtin_bit_cast(v4q, t) & 1;
    if constexpr (Cos) parity ^= 1;
    const v4q vb = __builtin_bit_cast(v4q, sin_r) ^ (parity << 63);

    const v4q b = ~ok_wide | (((vb + guard) & guard_bits) == near_mid);
    const v4f yf = __builtin_convertvector(__builtin_bit_cast(v4d, vb), v4f);
    std::memcpy(y, &yf, sizeof yf);
    std::memcpy(bad, &b, sizeof b);
}

template <bool Cos>
[[gnu::always_inline]] inline void trig_blocks(const kernel_args* k) {
    const float* in = static_cast<const float*>(k->a);
    float* out = static_cast<float*>(k->b);
    alignas(32) float y[block_elements];
    alignas(32) int64_t bad[block_elements];
    for (int64_t start = 0; start < k->count; start += block_elements) {
        const int64_t len = k->count - start < block_elements ? k->count - start : block_elements;
        const float* x = in + start;
        const int64_t whole = len & ~int64_t(3);
        for (int64_t i = 0; i < whole; i += 4) trig4<Cos>(x + i, y + i, bad + i);
        if (whole < len) {
            float rest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            std::memcpy(rest, x + whole, size_t(len - whole) * sizeof(float));
            trig4<Cos>(rest, y + whole, bad + whole);
        }
        int64_t any = 0;
        for (int64_t i = 0; i < len; ++i) any |= bad[i];
        // The output is written after the block's arguments are all read: it may be the input.
        if (any)
            for (int64_t i = 0; i < len; ++i)
                if (bad[i]) y[i] = static_cast<float>(Cos ? std::cos(double(x[i])) : std::sin(double(x[i])));
        std::memcpy(out + start, y, size_t(len) * sizeof(float));
    }
}

template <bool Cos>
TL_TARGET_BASELINE void trig_baseline(const kernel_args* k) {
    trig_blocks<Cos>(k);
}

template <bool Cos>
TL_TARGET_AVX2 void trig_avx2(const kernel_args* k) {
    trig_blocks<Cos>(k);
}

}  // namespace

void vector_sin_f4(const kernel_args* k, bool avx2) {
    if (avx2) trig_avx2<false>(k);
    else trig_baseline<false>(k);
}

void vector_cos_f4(const kernel_args* k, bool avx2) {
    if (avx2) trig_avx2<true>(k);
    else trig_baseline<true>(k);
}

}  // namespace tl
