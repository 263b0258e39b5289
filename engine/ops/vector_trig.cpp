#include "ops/vector_trig.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>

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

// d = a * b + c, rounded once in the FMA build and twice in the baseline one. The DOUBLE values
// of the two builds may differ in their last bits; their FLOATs do not, since either is rounded
// only far from a FLOAT rounding boundary.
template <bool Fma>
struct s_mul_add;
template <>
struct s_mul_add<false> {
    [[gnu::always_inline]] static void run(v4d& d, const v4d& a, const v4d& b, const v4d& c) { d = a * b + c; }
};
template <>
struct s_mul_add<true> {
    // Not forced inline: only the flattened FMA build below inlines it, as its target allows.
    __attribute__((target("avx2,fma"))) static void run(v4d& d, const v4d& a, const v4d& b, const v4d& c) {
        d = _mm256_fmadd_pd(a, b, c);
    }
};

// Four elements: y gets the rounded results; where the scalar path must decide, outside (an
// argument it takes) or near (a result next to a rounding boundary) is all ones, and so is the
// same lane of the accumulated masks.
// x = m pi + r gives sin x = (-1)^m sin r; x = (m + 1/2) pi + r gives cos x = (-1)^(m+1) sin r.
template <bool Cos, bool Fma>
[[gnu::always_inline]] inline void trig4(const float* x, float* y, int32_t* outside, int64_t* near, v4w& any_outside,
                                         v4q& any_near) {
    using mad = s_mul_add<Fma>;
    const v4d zero = {};
    v4f xf;
    std::memcpy(&xf, x, sizeof xf);
    // Integer comparisons: a NaN raises nothing here. (Widening a signalling NaN raises what the
    // scalar path's own widening raises.)
    const v4w ax = __builtin_bit_cast(v4w, xf) & 0x7fffffff;
    v4w ok = ax < limit_bits;
    if constexpr (!Cos) ok &= ax >= tiny_bits;
    // +0 where the argument is left to the scalar path.
    const v4d xd = __builtin_convertvector(__builtin_bit_cast(v4f, __builtin_bit_cast(v4w, xf) & ok), v4d);

    v4d t;
    mad::run(t, xd, zero + inv_pi, zero + (Cos ? -0.5 : 0.0));
    t += round_shift;
    const v4d m = t - round_shift;
    const v4d minus_n = Cos ? -1.0 - (m + m) : -(m + m);
    v4d r;
    mad::run(r, minus_n, zero + pio2_1, xd);
    mad::run(r, minus_n, zero + pio2_2, r);
    mad::run(r, minus_n, zero + pio2_3, r);

    // Powers of r^2 side by side, so the polynomial is a short chain.
    const v4d z = r * r;
    const v4d z2 = z * z;
    const v4d z4 = z2 * z2;
    const v4d z8 = z4 * z4;
    v4d p12, p34, p56, p78, p14, p58, p;
    mad::run(p12, zero + s2, z, zero + s1);
    mad::run(p34, zero + s4, z, zero + s3);
    mad::run(p56, zero + s6, z, zero + s5);
    mad::run(p78, zero + s8, z, zero + s7);
    mad::run(p14, p34, z2, p12);
    mad::run(p58, p78, z2, p56);
    mad::run(p, p58, z4, p14);
    mad::run(p, zero + s9, z8, p);
    v4d sin_r;
    mad::run(sin_r, r * z, p, r);

    v4q parity = __builtin_bit_cast(v4q, t) & 1;
    if constexpr (Cos) parity ^= 1;
    const v4q vb = __builtin_bit_cast(v4q, sin_r) ^ (parity << 63);

    const v4q close = ((vb + guard) & guard_bits) == near_mid;
    const v4w not_ok = ~ok;
    const v4f yf = __builtin_convertvector(__builtin_bit_cast(v4d, vb), v4f);
    std::memcpy(y, &yf, sizeof yf);
    std::memcpy(outside, &not_ok, sizeof not_ok);
    std::memcpy(near, &close, sizeof close);
    any_outside |= not_ok;
    any_near |= close;
}

template <bool Cos, bool Fma>
[[gnu::always_inline]] inline void trig_blocks(const kernel_args* k) {
    const float* in = static_cast<const float*>(k->a);
    float* out = static_cast<float*>(k->b);
    alignas(32) float y[block_elements];
    alignas(32) int32_t outside[block_elements];
    alignas(32) int64_t near[block_elements];
    for (int64_t start = 0; start < k->count; start += block_elements) {
        const int64_t len = k->count - start < block_elements ? k->count - start : block_elements;
        const float* x = in + start;
        const int64_t whole = len & ~int64_t(3);
        v4w any_outside = {};
        v4q any_near = {};
        for (int64_t i = 0; i < whole; i += 4)
            trig4<Cos, Fma>(x + i, y + i, outside + i, near + i, any_outside, any_near);
        if (whole < len) {
            float rest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            std::memcpy(rest, x + whole, size_t(len - whole) * sizeof(float));
            trig4<Cos, Fma>(rest, y + whole, outside + whole, near + whole, any_outside, any_near);
        }
        const v4q any = any_near | __builtin_bit_cast(v4q, __builtin_convertvector(any_outside, v4l));
        // The output is written after the block's arguments are all read: it may be the input.
        if ((any[0] | any[1] | any[2] | any[3]) != 0)
            for (int64_t i = 0; i < len; ++i)
                if (outside[i] | near[i]) y[i] = static_cast<float>(Cos ? std::cos(double(x[i])) : std::sin(double(x[i])));
        std::memcpy(out + start, y, size_t(len) * sizeof(float));
    }
}

template <bool Cos>
TL_TARGET_BASELINE void trig_baseline(const kernel_args* k) {
    trig_blocks<Cos, false>(k);
}

// The AVX2 build also fuses its multiplications and additions: every processor with AVX2 has FMA.
template <bool Cos>
__attribute__((target("avx2,fma"), flatten)) void trig_avx2(const kernel_args* k) {
    trig_blocks<Cos, true>(k);
}

const bool cpu_runs_fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}();

}  // namespace

void vector_sin_f4(const kernel_args* k, bool avx2) {
    if (avx2 && cpu_runs_fma) trig_avx2<false>(k);
    else trig_baseline<false>(k);
}

void vector_cos_f4(const kernel_args* k, bool avx2) {
    if (avx2 && cpu_runs_fma) trig_avx2<true>(k);
    else trig_baseline<true>(k);
}

}  // namespace tl
