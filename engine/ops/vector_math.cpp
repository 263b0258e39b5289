#include "ops/vector_math.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <immintrin.h>

#include "ops/kernel_loop.h"

// The C library's vector functions (libmvec): two DOUBLE lanes in SSE2 registers, four in AVX2.
extern "C" {
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_log(__m128d);
// The four-lane ones take AVX registers: declared for that target (clang insists).
__attribute__((target("avx2"))) __m256d _ZGVdN4v_exp(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_log(__m256d);
}

namespace tl {

bool float_rounding_is_close(double y) {
    const double m = std::fabs(y);
    // Outside the normal FLOAT range (zero, subnormal results, overflow, NaN) FLOAT rounds at
    // another place or not at all. Quiet comparisons: a NaN raises nothing here.
    if (!(std::isgreaterequal(m, 0x1p-125) && std::isless(m, 0x1p127))) return true;
    // The 29 DOUBLE bits below FLOAT precision: a FLOAT midpoint is 2^28 of them.
    const uint64_t low = std::bit_cast<uint64_t>(y) & ((uint64_t(1) << 29) - 1);
    const uint64_t mid = uint64_t(1) << 28;
    return (low > mid ? low - mid : mid - low) <= 64;
}

namespace {

constexpr int64_t block_elements = 256;

double scalar_fn(e_vector_math_fn fn, double x) {
    switch (fn) {
        case vm_exp:
            return std::exp(x);
        default:
            return std::log(x);
    }
}

void block_sse2(e_vector_math_fn fn, const double* in, double* out, int64_t n) {
    for (int64_t i = 0; i < n; i += 2) {
        const __m128d x = _mm_loadu_pd(in + i);
        __m128d y;
        switch (fn) {
            case vm_exp:
                y = _ZGVbN2v_exp(x);
                break;
            default:
                y = _ZGVbN2v_log(x);
                break;
        }
        _mm_storeu_pd(out + i, y);
    }
}

TL_TARGET_AVX2 void block_avx2(e_vector_math_fn fn, const double* in, double* out, int64_t n) {
    for (int64_t i = 0; i < n; i += 4) {
        const __m256d x = _mm256_loadu_pd(in + i);
        __m256d y;
        switch (fn) {
            case vm_exp:
                y = _ZGVdN4v_exp(x);
                break;
            default:
                y = _ZGVdN4v_log(x);
                break;
        }
        _mm256_storeu_pd(out + i, y);
    }
}

}  // namespace

void vector_math_f4(e_vector_math_fn fn, const kernel_args* k, bool avx2) {
    const float* in = static_cast<const float*>(k->a);
    float* out = static_cast<float*>(k->b);
    alignas(32) double x[block_elements];
    alignas(32) double y[block_elements];
    for (int64_t start = 0; start < k->count; start += block_elements) {
        const int64_t len = k->count - start < block_elements ? k->count - start : block_elements;
        int64_t padded = (len + 3) & ~int64_t(3);
        for (int64_t i = 0; i < len; ++i) x[i] = double(in[start + i]);
        for (int64_t i = len; i < padded; ++i) x[i] = 1.0;
        // The vector functions' own conditions are dropped: the scalar elements below raise theirs.
        std::fexcept_t before;
        std::fegetexceptflag(&before, FE_ALL_EXCEPT);
        if (avx2) block_avx2(fn, x, y, padded);
        else block_sse2(fn, x, y, padded);
        std::fesetexceptflag(&before, FE_ALL_EXCEPT);
        for (int64_t i = 0; i < len; ++i) {
            const double v = float_rounding_is_close(y[i]) ? scalar_fn(fn, x[i]) : y[i];
            out[start + i] = static_cast<float>(v);
        }
    }
}

}  // namespace tl
