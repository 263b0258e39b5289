// CONVOL kernels of three or more dimensions: one template over the element type and the
// accumulation mode. Outputs are walked line by line along the first dimension with an odometer
// over the others; an output whose footprint leaves the data maps every position through the
// edge rules (or takes the border value without an EDGE_* keyword), the others read the data
// directly at offsets the kernel odometer steps through.
#include "image/convol_nd.h"

#include <algorithm>

#include "image/convol_edges.h"
#include "image/convol_masked_block.h"
#include "image/convol_split.h"

namespace tl {
namespace {

template <class T>
struct s_convol_nd_call {
    using A = convol_acc_t<T>;
    bool centred;
    int32_t n;
    const int64_t* shape;  // n extents, n strides
    const int64_t* k;      // kernel extents
    const int64_t* h;      // (k_d - 1) / 2
    int64_t n_kernel;
    int64_t lines;            // outputs / first extent
    int64_t x_first, x_last;  // the interior along the first dimension
    int64_t first_offset;     // data offset of kernel element 0's term from its output
    int64_t* scratch;         // the caller's: positions of the part that starts at line 0
    const T* d;
    const A* w;
    T* r;
    T edge_constant;
    T fill_value;
    convol_edge edge;
};

// f(i, offset) for every kernel element i in memory order, offset being the data offset of its
// term from an output whose footprint lies inside. kp: n words for the kernel odometer.
template <class T, class F>
inline void for_each_term_offset(const s_convol_nd_call<T>& c, int64_t* kp, F&& f) {
    const int32_t n = c.n;
    const int64_t* stride = c.shape + n;
    for (int32_t d = 0; d < n; ++d) kp[d] = 0;
    int64_t offset = c.first_offset;
    for (int64_t i = 0; i < c.n_kernel; ++i) {
        f(i, offset);
        for (int32_t d = 0; d < n; ++d) {
            if (++kp[d] < c.k[d]) {
                offset += c.centred ? stride[d] : -stride[d];
                break;
            }
            offset -= (c.centred ? stride[d] : -stride[d]) * (c.k[d] - 1);
            kp[d] = 0;
        }
    }
}

// An output whose footprint leaves the data: every position mapped by the edge code, as
// convol_index_nd maps it (the lowest outside dimension decides). The dimensions above the first
// are mapped again only when the kernel odometer carries into them.
template <class T, convol_mode M>
void mapped_output(const s_convol_nd_call<T>& c, s_convol_terms<T, M>& o, const int64_t* out, int64_t* kp,
                   int64_t* p, T* target) {
    const int32_t n = c.n;
    const int64_t* stride = c.shape + n;
    auto position = [&](int32_t d) { return c.centred ? out[d] - ((c.k[d] - 1) - kp[d]) + c.h[d] : out[d] - kp[d]; };
    // The index or marker of dimensions 1 .. n - 1 at the current kernel position.
    auto upper = [&]() {
        int64_t sum = 0;
        for (int32_t d = 1; d < n; ++d) {
            p[d] = position(d);
            const int64_t m = convol_edge_index(c.edge, p[d], c.shape[d]);
            if (m < 0) return m;
            sum += m * stride[d];
        }
        return sum;
    };
    for (int32_t d = 0; d < n; ++d) kp[d] = 0;
    int64_t rest = upper();
    o.begin();
    for (int64_t i = 0; i < c.n_kernel; ++i) {
        p[0] = position(0);
        const int64_t m0 = convol_edge_index(c.edge, p[0], c.shape[0]);
        const int64_t at = m0 < 0 ? m0 : rest < 0 ? rest : m0 * stride[0] + rest;
        if (at == convol_outside) {
            *target = c.fill_value;
            return;
        }
        const T v = at >= 0 ? c.d[at] : at == convol_outside_constant ? c.edge_constant : T{};
        o.term(v, c.w[i]);
        if (++kp[0] < c.k[0]) continue;
        kp[0] = 0;
        for (int32_t d = 1; d < n; ++d) {
            if (++kp[d] < c.k[d]) break;
            kp[d] = 0;
        }
        rest = upper();
    }
    o.end(target);
}

template <class T, convol_mode M>
void border_run(const s_convol_nd_call<T>& c, s_convol_acc<T>& acc, int64_t* out, int64_t* kp, int64_t* p,
                int64_t line_base, int64_t x0, int64_t x1) {
    const int64_t s0 = c.shape[c.n];
    if (c.edge == CONVOL_EDGE_NONE) {
        for (int64_t x = x0; x < x1; ++x) c.r[line_base + x * s0] = c.fill_value;
        return;
    }
    s_convol_terms<T, M> o{acc};
    for (int64_t x = x0; x < x1; ++x) {
        out[0] = x;
        mapped_output<T, M>(c, o, out, kp, p, c.r + line_base + x * s0);
    }
}

template <class T, convol_mode M>
inline constexpr bool convol_nd_blocked = M == convol_mode::plain && !convol_is_complex<T>;

inline constexpr int64_t convol_nd_block = 512;

// Outputs x0 .. x1 - 1 of a line, whose footprints lie inside.
template <class T, convol_mode M>
void interior_run(const s_convol_nd_call<T>& c, s_convol_acc<T>& acc, int64_t* kp, int64_t line_base, int64_t x0,
                  int64_t x1) {
    using A = convol_acc_t<T>;
    const int64_t s0 = c.shape[c.n];
    if constexpr (convol_nd_blocked<T, M>) {
        if (s0 == 1) {
            // Every output of a block takes its terms in kernel order, weight by weight over the
            // block, so the inner loop runs over independent outputs.
            A sums[convol_nd_block];
            acc.replace_zero_scale();
            const A scale = acc.scale, bias = acc.bias;
            for (int64_t b0 = x0; b0 < x1; b0 += convol_nd_block) {
                const int64_t nb = std::min(convol_nd_block, x1 - b0);
                for (int64_t b = 0; b < nb; ++b) sums[b] = A{};
                const T* base = c.d + line_base + b0;
                for_each_term_offset(c, kp, [&](int64_t i, int64_t offset) {
                    const A wi = c.w[i];
                    const T* q = base + offset;
                    for (int64_t b = 0; b < nb; ++b)
                        sums[b] = convol_arith::add(sums[b], convol_arith::product(q[b], wi));
                });
                T* target = c.r + line_base + b0;
                for (int64_t b = 0; b < nb; ++b)
                    target[b] = convol_arith::narrow<T>(convol_arith::add(convol_arith::divide(sums[b], scale), bias));
            }
            return;
        }
    }
    if constexpr (convol_block_masked<T, M>) {
        if (s0 == 1 && c.n_kernel < convol_masked_terms_max) {
            for (int64_t b0 = x0; b0 < x1; b0 += convol_masked_block_length) {
                const T* base = c.d + line_base + b0;
                auto terms = [&](auto&& f) {
                    for_each_term_offset(c, kp, [&](int64_t i, int64_t offset) { f(base + offset, c.w[i]); });
                };
                convol_masked_block<T, M>(acc, std::min(convol_masked_block_length, x1 - b0), terms,
                                          c.r + line_base + b0);
            }
            return;
        }
    }
    s_convol_terms<T, M> o{acc};
    for (int64_t x = x0; x < x1; ++x) {
        const T* at = c.d + line_base + x * s0;
        o.begin();
        for_each_term_offset(c, kp, [&](int64_t i, int64_t offset) { o.term(at[offset], c.w[i]); });
        o.end(c.r + line_base + x * s0);
    }
}

// Lines l0 .. l1 - 1, from an accumulator of their own, the odometer started at line l0.
template <class T, convol_mode M>
void lines(const s_convol_nd_call<T>& c, const s_convol_acc<T>& fresh, int64_t l0, int64_t l1) {
    const int32_t n = c.n;
    int64_t own[3 * convol_nd_split_dims];
    int64_t* out = l0 == 0 ? c.scratch : own;  // more than 24 dimensions run as one part, from 0
    int64_t* kp = out + n;
    int64_t* p = kp + n;
    const int64_t* extent = c.shape;
    const int64_t* stride = c.shape + n;
    out[0] = 0;
    for (int64_t rest = l0, d = 1; d < n; ++d) {
        out[d] = rest % extent[d];
        rest /= extent[d];
    }
    s_convol_acc<T> acc = fresh;
    for (int64_t line = l0; line < l1; ++line) {
        int64_t line_base = 0;
        bool inside = true;
        for (int32_t d = 1; d < n; ++d) {
            line_base += out[d] * stride[d];
            inside = inside && (c.centred ? out[d] - (c.k[d] - 1 - c.h[d]) >= 0 && out[d] + c.h[d] < extent[d]
                                          : out[d] - (c.k[d] - 1) >= 0);
        }
        if (!inside) {
            border_run<T, M>(c, acc, out, kp, p, line_base, 0, extent[0]);
        } else {
            border_run<T, M>(c, acc, out, kp, p, line_base, 0, c.x_first);
            interior_run<T, M>(c, acc, kp, line_base, c.x_first, c.x_last);
            border_run<T, M>(c, acc, out, kp, p, line_base, c.x_last, extent[0]);
        }
        for (int32_t d = 1; d < n; ++d) {
            if (++out[d] < extent[d]) break;
            out[d] = 0;
        }
    }
}

template <class T, convol_mode M>
void convol_nd_kernel(convol_flags flags, int32_t n, const int64_t* shape, const int64_t* kernel_extents,
                      int64_t* scratch, const T* data, const convol_acc_t<T>* kernel, T* result, T invalid,
                      T missing, T edge_constant, const convol_acc_t<T>* scale, const convol_acc_t<T>* bias,
                      convol_edge edge) {
    // Words 0 and 1 are read before slot 0 is written.
    const int64_t n_out = scratch[0];
    const int64_t n_kernel = scratch[1];
    if (n < 1 || n_out <= 0) return;
    int64_t* half = scratch + 3 * n;
    for (int32_t d = 0; d < n; ++d) half[d] = (kernel_extents[d] - 1) / 2;
    const s_convol_acc<T> fresh = s_convol_acc<T>::set_up(scale, bias, invalid, missing);
    s_convol_nd_call<T> c{};
    c.centred = (flags & CONVOL_CENTER) != 0;
    c.n = n;
    c.shape = shape;
    c.k = kernel_extents;
    c.h = half;
    c.n_kernel = n_kernel;
    c.lines = n_out / shape[0];
    c.scratch = scratch;
    c.d = data;
    c.w = kernel;
    c.r = result;
    c.edge_constant = edge_constant;
    c.fill_value = convol_fill_value<T>(bias);
    c.edge = edge;
    const int64_t k0 = kernel_extents[0], n0 = shape[0];
    if (c.centred) {
        c.x_first = std::min(k0 - 1 - half[0], n0);
        c.x_last = std::max(c.x_first, n0 - half[0]);
        for (int32_t d = 0; d < n; ++d) c.first_offset -= (kernel_extents[d] - 1 - half[d]) * shape[n + d];
    } else {
        c.x_first = std::min(k0 - 1, n0);
        c.x_last = n0;
    }
    auto part = [&](int64_t l0, int64_t l1) { lines<T, M>(c, fresh, l0, l1); };
    if (n > convol_nd_split_dims)
        part(0, c.lines);
    else
        convol_split(c.lines, n0 * n_kernel, part);
}

}  // namespace

template <class T>
void convol_nd(convol_flags flags, int32_t n, const int64_t* shape, const int64_t* kernel_extents, int64_t* scratch,
               const T* data, const convol_acc_t<T>* kernel, T* result, T invalid, T missing, T edge_constant,
               const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, convol_edge edge) {
    switch (convol_mode_of(flags)) {
#define TL_CONVOL_ND_CASE(name)                                                                                   \
    case convol_mode::name:                                                                                       \
        convol_nd_kernel<T, convol_mode::name>(flags, n, shape, kernel_extents, scratch, data, kernel, result,    \
                                               invalid, missing, edge_constant, scale, bias, edge);               \
        return;
        TL_CONVOL_MODES(TL_CONVOL_ND_CASE)
#undef TL_CONVOL_ND_CASE
    case convol_mode::none: return;
    }
}

#define TL_CONVOL_ND_INSTANCE(tag)                                                                             \
    template void convol_nd<tag::value>(convol_flags, int32_t, const int64_t*, const int64_t*, int64_t*,        \
                                        const tag::value*, const convol_acc_t<tag::value>*, tag::value*,        \
                                        tag::value, tag::value, tag::value, const convol_acc_t<tag::value>*,    \
                                        const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_ND_INSTANCE)
#undef TL_CONVOL_ND_INSTANCE

}  // namespace tl
