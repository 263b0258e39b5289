// Floating-to-integer truncations with the processor's results for every input.
// A plain cast of NaN, an infinity or an out-of-range value is undefined in C++;
// these helpers instead give the "integer indefinite" pattern (the most negative
// value of the width) and raise the invalid-operation flag, as cvttss2si/cvttsd2si do.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tl {

// Portable forms: range test, then a cast that is defined because the value fits.
inline int32_t trunc32_portable(double x) {
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
    std::feraiseexcept(FE_INVALID);
    return INT32_MIN;
}
inline int64_t trunc64_portable(double x) {
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<int64_t>(x);
    std::feraiseexcept(FE_INVALID);
    return INT64_MIN;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The instructions themselves: no branch, and the flag is the processor's own.
inline int32_t trunc32(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
inline int32_t trunc32(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }
inline int64_t trunc64(float x) { return _mm_cvttss_si64(_mm_set_ss(x)); }
inline int64_t trunc64(double x) { return _mm_cvttsd_si64(_mm_set_sd(x)); }
#else
inline int32_t trunc32(float x) { return trunc32_portable(static_cast<double>(x)); }
inline int32_t trunc32(double x) { return trunc32_portable(x); }
inline int64_t trunc64(float x) { return trunc64_portable(static_cast<double>(x)); }
inline int64_t trunc64(double x) { return trunc64_portable(x); }
#endif

// Floating to ULONG64: values from 2^63 up are shifted down by 2^63 (exactly) and
// get bit 63 back; everything else is the signed truncation read as unsigned.
template <class R>
inline uint64_t trunc_u64(R x) {
    constexpr R two63 = static_cast<R>(9223372036854775808.0);
    if (x >= two63) return static_cast<uint64_t>(trunc64(static_cast<R>(x - two63))) ^ (uint64_t{1} << 63);
    return static_cast<uint64_t>(trunc64(x));
}

// ULONG64 to floating, correctly rounded: halve with the lowest bit kept (a sticky
// bit), convert, double.
template <class R>
inline R u64_to_real(uint64_t u) {
    if (u < (uint64_t{1} << 63)) return static_cast<R>(static_cast<int64_t>(u));
    const uint64_t h = (u >> 1) | (u & 1);
    const R half = static_cast<R>(static_cast<int64_t>(h));
    return half + half;
}

}  // namespace tl
