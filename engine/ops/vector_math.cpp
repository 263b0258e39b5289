#include "ops/vector_math.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <immintrin.h>

#include "ops/kernel_loop.h"

// The C library's vector functions (libmvec): two DOUBLE lanes in SSE2 registers, four in AVX2.
extern "C" {
#define TL_VECTOR_MATH_DECLARE(id, scalar, name)                        \
    __m128d _ZGVbN2v_##name(__m128d);                                   \
    __attribute__((target("avx2"))) __m256d _ZGVdN4v_##name(__m256d);
// The four-lane ones take AVX registers: declared for that target (clang insists).
TL_VECTOR_MATH_FNS(TL_VECTOR_MATH_DECLARE)
#undef TL_VECTOR_MATH_DECLARE
}

namespace tl {

const s_vector_element* vector_elements = nullptr;
int32_t vector_element_count = 0;

e_vector_math_fn vector_math_of(vector_element_fn element) {
    for (int32_t i = 0; i < vector_element_count; ++i)
        if (vector_elements[i].element == element) return vector_elements[i].fn;
    return vm_none;
}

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

using scalar_double_fn = double (*)(double);
constexpr scalar_double_fn scalar_fns[vm_count] = {
#define TL_VECTOR_MATH_SCALAR(id, scalar, name) [](double x) { return scalar(x); },
    TL_VECTOR_MATH_FNS(TL_VECTOR_MATH_SCALAR)
#undef TL_VECTOR_MATH_SCALAR
};

// One case a function: the block through that function's vector entry.
#define TL_VECTOR_MATH_CASE(id, scalar, name, lanes, load, store, entry) \
    case vm_##id:                                                           \
        for (int64_t i = 0; i < n; i += lanes) store(out + i, entry##name(load(in + i))); \
        break;
#define TL_VECTOR_MATH_SSE2(id, scalar, name) \
    TL_VECTOR_MATH_CASE(id, scalar, name, 2, _mm_loadu_pd, _mm_storeu_pd, _ZGVbN2v_)
#define TL_VECTOR_MATH_AVX2(id, scalar, name) \
    TL_VECTOR_MATH_CASE(id, scalar, name, 4, _mm256_loadu_pd, _mm256_storeu_pd, _ZGVdN4v_)

void block_sse2(e_vector_math_fn fn, const double* in, double* out, int64_t n) {
    switch (fn) {
        TL_VECTOR_MATH_FNS(TL_VECTOR_MATH_SSE2)
        default:
            break;
    }
}

TL_TARGET_AVX2 void block_avx2(e_vector_math_fn fn, const double* in, double* out, int64_t n) {
    switch (fn) {
        TL_VECTOR_MATH_FNS(TL_VECTOR_MATH_AVX2)
        default:
            break;
    }
}

#undef TL_VECTOR_MATH_CASE
#undef TL_VECTOR_MATH_SSE2
#undef TL_VECTOR_MATH_AVX2

}  // namespace

void vector_math_f4(e_vector_math_fn fn, const kernel_args* k, bool avx2, vector_element_fn element) {
    const float* in = static_cast<const float*>(k->a);
    float* out = static_cast<float*>(k->b);
    const scalar_double_fn scalar = scalar_fns[fn];
    alignas(32) double x[block_elements];
    alignas(32) double y[block_elements];
    for (int64_t start = 0; start < k->count; start += block_elements) {
        const int64_t len = k->count - start < block_elements ? k->count - start : block_elements;
        const int64_t padded = (len + 3) & ~int64_t(3);
        // The widening (of a signalling NaN) and the vector functions raise conditions of their
        // own, dropped here: the scalar elements below raise theirs.
        std::fexcept_t before;
        std::fegetexceptflag(&before, FE_ALL_EXCEPT);
        for (int64_t i = 0; i < len; ++i) x[i] = double(in[start + i]);
        for (int64_t i = len; i < padded; ++i) x[i] = 0.5;
        if (avx2) block_avx2(fn, x, y, padded);
        else block_sse2(fn, x, y, padded);
        std::fesetexceptflag(&before, FE_ALL_EXCEPT);
        for (int64_t i = 0; i < len; ++i) {
            if (!float_rounding_is_close(y[i])) out[start + i] = static_cast<float>(y[i]);
            else if (element) out[start + i] = element(in[start + i]);
            else out[start + i] = static_cast<float>(scalar(double(in[start + i])));
        }
    }
}

}  // namespace tl
