// One-dimensional CONVOL kernels: one template over the element type and the accumulation mode,
// each instance holding the centred and the aligned sweep with their six edge codes.
#include "image/convol_1d.h"

#include <algorithm>
#include <type_traits>

#include "image/convol_masked_block.h"
#include "image/convol_split.h"

namespace tl {
namespace {

template <class T>
struct s_convol_call {
    using A = convol_acc_t<T>;
    int64_t n;
    int64_t k;
    const T* d;
    const A* w;
    T* r;
    T edge_constant;
};

template <class T, convol_mode M>
using s_output = s_convol_terms<T, M>;

// The value a term at the outside index x meets; Left: x < 0, else x >= n.
template <class T, convol_edge E, bool Left>
inline T substitute(const s_convol_call<T>& c, int64_t x) {
    if constexpr (E == CONVOL_EDGE_CONSTANT) {
        return c.edge_constant;
    } else if constexpr (E == CONVOL_EDGE_MIRROR) {
        if constexpr (Left)
            return c.d[-x - 1];
        else
            return c.d[2 * c.n - x - 1];
    } else if constexpr (E == CONVOL_EDGE_TRUNCATE) {
        if constexpr (Left)
            return c.d[0];
        else
            return c.d[c.n - 1];
    } else if constexpr (E == CONVOL_EDGE_WRAP) {
        if constexpr (Left)
            return c.d[x + c.n];
        else
            return c.d[x - c.n];
    } else {
        return T{};
    }
}

// Centred left edge, outputs 0..h-1: the t = h - i outside terms come first.
template <class T, convol_mode M, convol_edge E>
void centred_left(const s_convol_call<T>& c, s_convol_acc<T>& acc, int64_t h) {
    s_output<T, M> o{acc};
    for (int64_t i = 0; i < h; ++i) {
        const int64_t t = h - i;
        o.begin();
        for (int64_t j = 0; j < t; ++j) o.term(substitute<T, E, true>(c, j - t), c.w[j]);
        for (int64_t j = t; j < c.k; ++j) o.term(c.d[j - t], c.w[j]);
        o.end(c.r + i);
    }
}

// Centred right edge, outputs n-g..n-1: the outside terms come last.
template <class T, convol_mode M, convol_edge E>
void centred_right(const s_convol_call<T>& c, s_convol_acc<T>& acc, int64_t h, int64_t g) {
    s_output<T, M> o{acc};
    for (int64_t i = c.n - g; i < c.n; ++i) {
        const int64_t inside = c.n - i + h;
        const T* p = c.d + (i - h);
        o.begin();
        for (int64_t j = 0; j < inside; ++j) o.term(p[j], c.w[j]);
        for (int64_t j = inside; j < c.k; ++j) o.term(substitute<T, E, false>(c, i + j - h), c.w[j]);
        o.end(c.r + i);
    }
}

// Aligned left edge, outputs 0..k-2: the inside terms d[i]..d[0] first, then the outside ones.
template <class T, convol_mode M, convol_edge E>
void aligned_left(const s_convol_call<T>& c, s_convol_acc<T>& acc) {
    s_output<T, M> o{acc};
    const int64_t last = std::min(c.k - 1, c.n);
    for (int64_t i = 0; i < last; ++i) {
        o.begin();
        for (int64_t j = 0; j <= i; ++j) o.term(c.d[i - j], c.w[j]);
        for (int64_t j = i + 1; j < c.k; ++j) o.term(substitute<T, E, true>(c, i - j), c.w[j]);
        o.end(c.r + i);
    }
}

template <class T>
void fill(T* r, int64_t first, int64_t last, T value) {
    for (int64_t i = first; i < last; ++i) r[i] = value;
}

// Mode plain on real and integer data sums a block of outputs together, weight by weight:
// each output still takes its terms in ascending weight order, and the inner loop runs over
// independent outputs, which the compiler can vectorise.
template <class T, convol_mode M>
inline constexpr bool convol_blocked = M == convol_mode::plain && !convol_is_complex<T>;

inline constexpr int64_t convol_block = 512;

// Interior outputs first..last-1, all of whose terms are inside. Centred: term j of output i
// meets d[i - h + j]; aligned: d[i - j].
template <class T, convol_mode M, bool Centred>
void interior(const s_convol_call<T>& c, s_convol_acc<T>& acc, int64_t h, int64_t first, int64_t last) {
    using A = convol_acc_t<T>;
    if constexpr (convol_blocked<T, M>) {
        A sums[convol_block];
        for (int64_t i0 = first; i0 < last; i0 += convol_block) {
            const int64_t nb = std::min(convol_block, last - i0);
            for (int64_t b = 0; b < nb; ++b) sums[b] = A{};
            // Four weights per pass keep each sum in a register for four terms, still in
            // ascending weight order.
            int64_t j = 0;
            for (; j + 4 <= c.k; j += 4) {
                const A w0 = c.w[j], w1 = c.w[j + 1], w2 = c.w[j + 2], w3 = c.w[j + 3];
                const T* p = Centred ? c.d + (i0 - h + j) : c.d + (i0 - j);
                const T* p1 = Centred ? p + 1 : p - 1;
                const T* p2 = Centred ? p + 2 : p - 2;
                const T* p3 = Centred ? p + 3 : p - 3;
                for (int64_t b = 0; b < nb; ++b) {
                    A s = convol_arith::add(sums[b], convol_arith::product(p[b], w0));
                    s = convol_arith::add(s, convol_arith::product(p1[b], w1));
                    s = convol_arith::add(s, convol_arith::product(p2[b], w2));
                    sums[b] = convol_arith::add(s, convol_arith::product(p3[b], w3));
                }
            }
            for (; j < c.k; ++j) {
                const A wj = c.w[j];
                const T* p = Centred ? c.d + (i0 - h + j) : c.d + (i0 - j);
                for (int64_t b = 0; b < nb; ++b) sums[b] = convol_arith::add(sums[b], convol_arith::product(p[b], wj));
            }
            // store() with the call's scale and bias, which mode plain never changes per output.
            acc.replace_zero_scale();
            const A scale = acc.scale, bias = acc.bias;
            T* out = c.r + i0;
            for (int64_t b = 0; b < nb; ++b)
                out[b] = convol_arith::narrow<T>(convol_arith::add(convol_arith::divide(sums[b], scale), bias));
        }
        return;
    }
    if constexpr (convol_block_masked<T, M>) {
        if (c.k < convol_masked_terms_max) {
            for (int64_t i0 = first; i0 < last; i0 += convol_masked_block_length) {
                auto terms = [&](auto&& f) {
                    for (int64_t j = 0; j < c.k; ++j) f(Centred ? c.d + (i0 - h + j) : c.d + (i0 - j), c.w[j]);
                };
                convol_masked_block<T, M>(acc, std::min(convol_masked_block_length, last - i0), terms, c.r + i0);
            }
            return;
        }
    }
    s_output<T, M> o{acc};
    for (int64_t i = first; i < last; ++i) {
        o.begin();
        if constexpr (Centred) {
            const T* p = c.d + (i - h);
            for (int64_t j = 0; j < c.k; ++j) o.term(p[j], c.w[j]);
        } else {
            const T* p = c.d + i;
            for (int64_t j = 0; j < c.k; ++j) o.term(p[-j], c.w[j]);
        }
        o.end(c.r + i);
    }
}

// A long interior run is cut into contiguous ranges over the worker pool, part 0 on the
// caller; each output is formed exactly as on one thread, so the bits are the same. Parts start
// on block boundaries of the one-thread run, so every output is formed by the same instructions
// (a NaN's sign can hang on which operand order a loop got).
template <class T, convol_mode M, bool Centred>
void interior_run(const s_convol_call<T>& c, const s_convol_acc<T>& fresh, int64_t h, int64_t first, int64_t last) {
    auto part = [&](int64_t a, int64_t b) {
        s_convol_acc<T> acc = fresh;
        interior<T, M, Centred>(c, acc, h, first + a, first + b);
    };
    convol_split(last - first, c.k, part, convol_block);
}

template <class T, convol_mode M, template <class, convol_mode, convol_edge> class Run, class... Args>
void edge_run(convol_edge edge, Args&&... args) {
    switch (edge) {
    case CONVOL_EDGE_CONSTANT: Run<T, M, CONVOL_EDGE_CONSTANT>::go(args...); break;
    case CONVOL_EDGE_MIRROR: Run<T, M, CONVOL_EDGE_MIRROR>::go(args...); break;
    case CONVOL_EDGE_TRUNCATE: Run<T, M, CONVOL_EDGE_TRUNCATE>::go(args...); break;
    case CONVOL_EDGE_WRAP: Run<T, M, CONVOL_EDGE_WRAP>::go(args...); break;
    case CONVOL_EDGE_ZERO: Run<T, M, CONVOL_EDGE_ZERO>::go(args...); break;
    default: break;
    }
}

template <class T, convol_mode M, convol_edge E>
struct s_centred_left {
    static void go(const s_convol_call<T>& c, s_convol_acc<T>& acc, int64_t h) { centred_left<T, M, E>(c, acc, h); }
};
template <class T, convol_mode M, convol_edge E>
struct s_centred_right {
    static void go(const s_convol_call<T>& c, s_convol_acc<T>& acc, int64_t h, int64_t g) {
        centred_right<T, M, E>(c, acc, h, g);
    }
};
template <class T, convol_mode M, convol_edge E>
struct s_aligned_left {
    static void go(const s_convol_call<T>& c, s_convol_acc<T>& acc) { aligned_left<T, M, E>(c, acc); }
};

template <class T, convol_mode M>
void convol_1d_kernel(convol_flags flags, int64_t n, int64_t k, const T* data, const convol_acc_t<T>* kernel,
                      T* result, T invalid, T missing, T edge_constant, const convol_acc_t<T>* scale,
                      const convol_acc_t<T>* bias, convol_edge edge) {
    const s_convol_acc<T> fresh = s_convol_acc<T>::set_up(scale, bias, invalid, missing);
    s_convol_acc<T> acc = fresh;
    const T fill_value = convol_fill_value<T>(bias);
    const s_convol_call<T> c{n, k, data, kernel, result, edge_constant};
    if (flags & CONVOL_CENTER) {
        const int64_t h = k / 2;
        const int64_t g = (k - 1) / 2;
        if (edge == CONVOL_EDGE_NONE)
            fill(result, 0, h, fill_value);
        else
            edge_run<T, M, s_centred_left>(edge, c, acc, h);
        interior_run<T, M, true>(c, fresh, h, h, n - g);
        if (edge == CONVOL_EDGE_NONE)
            fill(result, n - g, n, fill_value);
        else
            edge_run<T, M, s_centred_right>(edge, c, acc, h, g);
    } else {
        const int64_t edge_outputs = std::min(k - 1, n);
        if (edge == CONVOL_EDGE_NONE)
            fill(result, 0, edge_outputs, fill_value);
        else
            edge_run<T, M, s_aligned_left>(edge, c, acc);
        interior_run<T, M, false>(c, fresh, 0, k - 1, n);
    }
}

}  // namespace

template <class T>
void convol_1d(convol_flags flags, int64_t n, int64_t k, const T* data, const convol_acc_t<T>* kernel, T* result,
               T invalid, T missing, T edge_constant, const convol_acc_t<T>* scale, const convol_acc_t<T>* bias,
               convol_edge edge) {
    switch (convol_mode_of(flags)) {
#define TL_CONVOL_1D_CASE(name)                                                                              \
    case convol_mode::name:                                                                                  \
        convol_1d_kernel<T, convol_mode::name>(flags, n, k, data, kernel, result, invalid, missing, edge_constant, \
                                               scale, bias, edge);                                           \
        return;
        TL_CONVOL_MODES(TL_CONVOL_1D_CASE)
#undef TL_CONVOL_1D_CASE
    case convol_mode::none: return;
    }
}

#define TL_CONVOL_1D_INSTANCE(tag)                                                                            \
    template void convol_1d<tag::value>(convol_flags, int64_t, int64_t, const tag::value*,                     \
                                        const convol_acc_t<tag::value>*, tag::value*, tag::value, tag::value,  \
                                        tag::value, const convol_acc_t<tag::value>*,                           \
                                        const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_1D_INSTANCE)
#undef TL_CONVOL_1D_INSTANCE

}  // namespace tl
