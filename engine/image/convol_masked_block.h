// The tested modes on FLOAT and DOUBLE data over a block of interior outputs at once, term by
// term: each output still takes its terms in kernel order, and the inner loop runs over
// independent outputs, which the compiler can vectorise. A rejected term adds +0 to the sum and
// the scale and nothing to the count: both start at +0 and a sum never becomes -0, so adding +0
// changes no bit, and no product of a rejected value is formed.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "image/convol_acc.h"

namespace tl {

template <class T, convol_mode M>
inline constexpr bool convol_block_masked = M != convol_mode::plain && std::is_floating_point_v<T>;

inline constexpr int64_t convol_masked_block_length = 512;

// Counts are kept in 32 bits: the caller checks that a footprint has fewer than 2^31 terms.
inline constexpr int64_t convol_masked_terms_max = int64_t(1) << 31;

// Outputs out[0 .. nb - 1], nb <= convol_masked_block_length. terms(f) calls f(q, w) for every
// term in kernel order, q[b] being that term's data element for output b.
template <class T, convol_mode M, class Terms>
    requires convol_block_masked<T, M>
void convol_masked_block(s_convol_acc<T>& acc, int64_t nb, Terms&& terms, T* out) {
    using bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    auto keep = [](T x, bits mask) { return std::bit_cast<T>(std::bit_cast<bits>(x) & mask); };
    constexpr bool normalised = convol_mode_is_normalised(M);
    const s_convol_acc<T> tests = acc;  // a local copy the compiler can keep in registers
    T sums[convol_masked_block_length];
    T scales[convol_masked_block_length];
    int32_t counts[convol_masked_block_length];
    for (int64_t b = 0; b < nb; ++b) {
        sums[b] = T{};
        scales[b] = T{};
        counts[b] = 0;
    }
    terms([&](const T* q, T w) {
        const T mag = convol_arith::magnitude(w);
        for (int64_t b = 0; b < nb; ++b) {
            const T v = q[b];
            const bool ok = tests.template accepts<M>(v);
            const bits mask = bits(0) - bits(ok);
            sums[b] = sums[b] + keep(v, mask) * keep(w, mask);
            if constexpr (normalised) scales[b] = scales[b] + keep(mag, mask);
            counts[b] += int32_t(ok);
        }
    });
    for (int64_t b = 0; b < nb; ++b) {
        acc.sum = sums[b];
        acc.count = counts[b];
        if constexpr (normalised) {
            acc.scale = scales[b];
            acc.bias = T{};
        }
        acc.template finish<M>(out + b);
    }
}

}  // namespace tl
