// The per-output accumulator of every CONVOL kernel (1-D, 2-D and N-D): its accumulator types,
// add rules, writers and clamps. Integer arithmetic runs unsigned in A's width, so every wrap is
// defined; floating products are rounded before they are added; complex products and quotients
// are the compiler's standard complex arithmetic.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "convert/elem_types.h"
#include "image/convol_modes.h"
#include "ops/complex_arith.h"

namespace tl {

// Accumulator type A of an element type: LONG up to 32 bits, LONG64 for 64 bits, else itself.
template <class T>
struct convol_accumulator {
    using type = T;
};
template <class T>
    requires(std::is_integral_v<T> && sizeof(T) <= 4)
struct convol_accumulator<T> {
    using type = int32_t;
};
template <class T>
    requires(std::is_integral_v<T> && sizeof(T) == 8)
struct convol_accumulator<T> {
    using type = int64_t;
};
template <class T>
using convol_acc_t = typename convol_accumulator<T>::type;

template <class T>
inline constexpr bool convol_is_complex = std::is_same_v<T, s_complex> || std::is_same_v<T, s_dcomplex>;

inline constexpr int8_t clamp_i1(int32_t x) { return int8_t(x > 127 ? 127 : x < -128 ? -128 : x); }
inline constexpr uint8_t clamp_u1(int32_t x) { return uint8_t(x > 255 ? 255 : x < 0 ? 0 : x); }
inline constexpr int16_t clamp_i2(int32_t x) { return int16_t(x > 32767 ? 32767 : x < -32768 ? -32768 : x); }
inline constexpr uint16_t clamp_u2(int32_t x) { return uint16_t(x > 65535 ? 65535 : x < 0 ? 0 : x); }

// True when neither part is a NaN or an infinity; the real part is tested first.
inline bool complex_is_finite(s_complex z) {
    return (std::bit_cast<uint32_t>(z.re) & 0x7f800000u) != 0x7f800000u &&
           (std::bit_cast<uint32_t>(z.im) & 0x7f800000u) != 0x7f800000u;
}
inline bool dcomplex_is_finite(const s_dcomplex& z) {
    return (std::bit_cast<uint64_t>(z.re) & 0x7ff0000000000000u) != 0x7ff0000000000000u &&
           (std::bit_cast<uint64_t>(z.im) & 0x7ff0000000000000u) != 0x7ff0000000000000u;
}

namespace convol_arith {

template <class A>
inline A add(A a, A b) {
    if constexpr (std::is_integral_v<A>) {
        using U = std::make_unsigned_t<A>;
        return A(U(a) + U(b));
    } else if constexpr (convol_is_complex<A>) {
        return {a.re + b.re, a.im + b.im};
    } else {
        return a + b;
    }
}

template <class A>
inline A mul(A a, A b) {
    if constexpr (std::is_integral_v<A>) {
        using U = std::make_unsigned_t<A>;
        return A(U(a) * U(b));
    } else if constexpr (convol_is_complex<A>) {
        return complex_mul(a, b);
    } else {
        return a * b;
    }
}

template <class A>
    requires std::is_integral_v<A>
inline A negate(A a) {
    using U = std::make_unsigned_t<A>;
    return A(U(0) - U(a));
}

// A data value as it enters a product: 8- and 16-bit values extended by their signedness,
// ULONG and ULONG64 read by their bits.
template <class T>
inline convol_acc_t<T> widen(T v) {
    return convol_acc_t<T>(v);
}

template <class T>
inline convol_acc_t<T> product(T v, convol_acc_t<T> w) {
    return mul(widen(v), w);
}

// |w| as it is added to a normalising scale: the most negative integer stays itself.
template <class A>
inline auto magnitude(A w) {
    if constexpr (std::is_integral_v<A>) {
        return w < 0 ? negate(w) : w;
    } else if constexpr (std::is_same_v<A, s_complex>) {
        return float(std::hypot(double(w.re), double(w.im)));
    } else if constexpr (std::is_same_v<A, s_dcomplex>) {
        return std::hypot(w.re, w.im);
    } else {
        return std::fabs(w);
    }
}

template <class A>
inline bool is_zero(A a) {
    if constexpr (convol_is_complex<A>)
        return a.re == 0 && a.im == 0;
    else
        return a == 0;
}

template <class A>
inline A one() {
    if constexpr (convol_is_complex<A>)
        return {1, 0};
    else
        return A(1);
}

// sum / scale. The most negative integer by -1 gives itself (wrapping negation), never a trap.
template <class A>
inline A divide(A sum, A scale) {
    if constexpr (std::is_integral_v<A>) {
        return scale == -1 ? negate(sum) : A(sum / scale);
    } else if constexpr (convol_is_complex<A>) {
        return complex_div(sum, scale);
    } else {
        return sum / scale;
    }
}

// A result of A back to T: the 8- and 16-bit types saturate, the others keep A's bits.
template <class T>
inline T narrow(convol_acc_t<T> r) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return clamp_u1(r);
    else if constexpr (std::is_same_v<T, int8_t>)
        return clamp_i1(r);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return clamp_u2(r);
    else if constexpr (std::is_same_v<T, int16_t>)
        return clamp_i2(r);
    else
        return T(r);
}

template <class T>
inline bool equal(T a, T b) {
    if constexpr (convol_is_complex<T>)
        return a.re == b.re && a.im == b.im;
    else
        return a == b;
}

template <class T>
inline bool finite(T v) {
    if constexpr (std::is_integral_v<T>)
        return true;
    else if constexpr (std::is_same_v<T, s_complex>)
        return complex_is_finite(v);
    else if constexpr (std::is_same_v<T, s_dcomplex>)
        return dcomplex_is_finite(v);
    else if constexpr (std::is_same_v<T, float>)
        return (std::bit_cast<uint32_t>(v) & 0x7f800000u) != 0x7f800000u;  // exponent not all ones
    else
        return (std::bit_cast<uint64_t>(v) & 0x7ff0000000000000u) != 0x7ff0000000000000u;
}

}  // namespace convol_arith

template <class T>
struct s_convol_acc {
    using A = convol_acc_t<T>;
    // BYTE and UINT carry a negative-weight sum into their normalised bias.
    static constexpr bool has_negative_bias = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

    A sum;
    A scale;
    A bias;
    T invalid_value;
    T missing_value;
    int64_t count;

    static s_convol_acc set_up(const A* scale_ptr, const A* bias_ptr, T invalid, T missing) {
        return {A{}, scale_ptr ? *scale_ptr : convol_arith::one<A>(), bias_ptr ? *bias_ptr : A{}, invalid, missing, 0};
    }

    void clear() {
        sum = A{};
        scale = A{};
        bias = A{};
        count = 0;
    }

    void replace_zero_scale() {
        if (convol_arith::is_zero(scale)) scale = convol_arith::one<A>();
    }

    void write(T* out) const {
        *out = convol_arith::narrow<T>(convol_arith::add(convol_arith::divide(sum, scale), bias));
    }

    void store(T* out) {
        replace_zero_scale();
        write(out);
    }

    void store_or_missing(T* out) {
        replace_zero_scale();
        if (count == 0)
            *out = missing_value;
        else
            write(out);
    }

    void store_normalized(T* out) {
        if (count == 0) {
            *out = missing_value;
            return;
        }
        replace_zero_scale();
        if constexpr (std::is_same_v<T, uint8_t>)
            bias = convol_arith::mul(A(255 / scale), bias);
        else if constexpr (std::is_same_v<T, uint16_t>)
            bias = convol_arith::mul(A(65535 / scale), bias);
        write(out);
    }

    bool rejected_invalid(T v) const { return convol_arith::equal(v, invalid_value); }

    void accept(T v, A w) {
        sum = convol_arith::add(sum, convol_arith::product(v, w));
        ++count;
    }
    void accept_norm(T v, A w) {
        accept(v, w);
        if constexpr (convol_is_complex<A>)
            scale.re = scale.re + convol_arith::magnitude(w);
        else
            scale = convol_arith::add(scale, convol_arith::magnitude(w));
    }

    // Whether mode M's tests take the value v in: INVALID first, then finiteness.
    template <convol_mode M>
    bool accepts(T v) const {
        constexpr bool tests_invalid = M == convol_mode::invalid || M == convol_mode::invalid_nan ||
                                       M == convol_mode::norm_invalid || M == convol_mode::norm_invalid_nan;
        constexpr bool tests_finite = M == convol_mode::nan || M == convol_mode::invalid_nan ||
                                      M == convol_mode::norm_nan || M == convol_mode::norm_invalid_nan;
        // Without branches, so that batched loops over many outputs stay vector code.
        bool ok = true;
        if constexpr (tests_invalid) ok = ok & !rejected_invalid(v);
        if constexpr (tests_finite) ok = ok & convol_arith::finite(v);
        return ok;
    }

    void add_invalid(T v, A w) {
        if (accepts<convol_mode::invalid>(v)) accept(v, w);
    }
    void add_nan(T v, A w) {
        if (accepts<convol_mode::nan>(v)) accept(v, w);
    }
    void add_invalid_nan(T v, A w) {
        if (accepts<convol_mode::invalid_nan>(v)) accept(v, w);
    }
    // The normalised step without a test (FLOAT and DOUBLE use it for EDGE_ZERO's 0).
    void add_norm(T v, A w) { accept_norm(v, w); }
    void add_norm_invalid(T v, A w) {
        if (!accepts<convol_mode::norm_invalid>(v)) return;
        accept_norm(v, w);
        if constexpr (has_negative_bias)
            if (w < 0) bias = convol_arith::add(bias, convol_arith::negate(w));
    }
    void add_norm_nan(T v, A w) {
        if (accepts<convol_mode::norm_nan>(v)) accept_norm(v, w);
    }
    void add_norm_invalid_nan(T v, A w) {
        if (accepts<convol_mode::norm_invalid_nan>(v)) accept_norm(v, w);
    }

    // The per-mode steps, for kernels that are templates over the mode. Mode plain sums in the
    // kernel's own local and only calls store.
    template <convol_mode M>
    void reset() {
        if constexpr (convol_mode_is_normalised(M)) {
            clear();
        } else {
            sum = A{};
            count = 0;
        }
    }

    template <convol_mode M>
    void add(T v, A w) {
        if constexpr (M == convol_mode::invalid)
            add_invalid(v, w);
        else if constexpr (M == convol_mode::nan)
            add_nan(v, w);
        else if constexpr (M == convol_mode::invalid_nan)
            add_invalid_nan(v, w);
        else if constexpr (M == convol_mode::norm_invalid)
            add_norm_invalid(v, w);
        else if constexpr (M == convol_mode::norm_nan)
            add_norm_nan(v, w);
        else if constexpr (M == convol_mode::norm_invalid_nan)
            add_norm_invalid_nan(v, w);
        else
            accept(v, w);
    }

    template <convol_mode M>
    void finish(T* out) {
        if constexpr (M == convol_mode::plain)
            store(out);
        else if constexpr (M == convol_mode::norm_invalid)
            store_normalized(out);
        else
            store_or_missing(out);
    }
};

// The terms of one output: mode plain sums in a local, the other modes feed the record.
template <class T, convol_mode M>
struct s_convol_terms {
    using A = convol_acc_t<T>;
    s_convol_acc<T>& acc;
    A s{};

    void begin() {
        if constexpr (M == convol_mode::plain)
            s = A{};
        else
            acc.template reset<M>();
    }
    void term(T v, A w) {
        if constexpr (M == convol_mode::plain)
            s = convol_arith::add(s, convol_arith::product(v, w));
        else
            acc.template add<M>(v, w);
    }
    void end(T* out) {
        if constexpr (M == convol_mode::plain) acc.sum = s;
        acc.template finish<M>(out);
    }
};

// What the edge outputs receive without an EDGE_* keyword: the call's bias, narrowed once.
template <class T>
inline T convol_fill_value(const convol_acc_t<T>* bias_ptr) {
    return convol_arith::narrow<T>(bias_ptr ? *bias_ptr : convol_acc_t<T>{});
}

}  // namespace tl
