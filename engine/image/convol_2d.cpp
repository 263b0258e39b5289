// Two-dimensional CONVOL kernels: one template over the element type and the accumulation mode.
// Rows are walked as bands: border outputs take the fill value (no EDGE_* keyword) or map every
// footprint position through the edge rules; interior outputs read the data directly.
#include "image/convol_2d.h"

#include <algorithm>

#include "image/convol_edges.h"
#include "image/convol_masked_block.h"
#include "image/convol_split.h"

namespace tl {
namespace {

template <class T>
struct s_convol_2d_call {
    using A = convol_acc_t<T>;
    bool centred;
    int64_t nx, ny, kx, ky;
    int64_t hx, hy;  // centred: the footprint of output x starts at x - hx
    const T* d;
    const A* w;
    T* r;
    T edge_constant;
    T fill_value;
    convol_edge edge;
    // The column and row ranges: [0, x_first) left band, [x_first, x_last) interior, the rest
    // the right band; rows alike.
    int64_t x_first, x_last, y_first, y_last;
};

// Mode plain on real and integer data sums a block of outputs of one row together, weight by
// weight: each output still takes its terms in kernel order (rows outer, columns inner), and the
// inner loop runs over independent outputs, which the compiler can vectorise.
template <class T, convol_mode M>
inline constexpr bool convol_2d_blocked = M == convol_mode::plain && !convol_is_complex<T>;

inline constexpr int64_t convol_2d_block = 512;

// A border output: every footprint position mapped by the edge code.
template <class T, convol_mode M>
void mapped_output(const s_convol_2d_call<T>& c, s_convol_terms<T, M>& o, int64_t x, int64_t y) {
    o.begin();
    for (int64_t j = 0; j < c.ky; ++j) {
        // convol_index_2d with the row mapped once: x decides first, then y.
        const int64_t iy = convol_edge_index(c.edge, c.centred ? y - c.hy + j : y - j, c.ny);
        const convol_acc_t<T>* wj = c.w + c.kx * j;
        for (int64_t i = 0; i < c.kx; ++i) {
            const int64_t ix = convol_edge_index(c.edge, c.centred ? x - c.hx + i : x - i, c.nx);
            const int64_t at = ix < 0 ? ix : iy < 0 ? iy : ix + c.nx * iy;
            const T v = at >= 0 ? c.d[at] : at == convol_outside_constant ? c.edge_constant : T{};
            o.term(v, wj[i]);
        }
    }
    o.end(c.r + x + c.nx * y);
}

template <class T, convol_mode M>
void border_run(const s_convol_2d_call<T>& c, s_convol_acc<T>& acc, int64_t y, int64_t x0, int64_t x1) {
    if (c.edge == CONVOL_EDGE_NONE) {
        T* out = c.r + c.nx * y;
        for (int64_t x = x0; x < x1; ++x) out[x] = c.fill_value;
        return;
    }
    s_convol_terms<T, M> o{acc};
    for (int64_t x = x0; x < x1; ++x) mapped_output<T, M>(c, o, x, y);
}

// The data element under weight (0, j) for output x of row y: centred, weight (i, j) meets
// at[i]; aligned, at[-i].
template <class T>
inline const T* footprint_row(const s_convol_2d_call<T>& c, int64_t x, int64_t y, int64_t j) {
    return c.centred ? c.d + (y - c.hy + j) * c.nx + (x - c.hx) : c.d + (y - j) * c.nx + x;
}

template <class T, convol_mode M>
void interior_run(const s_convol_2d_call<T>& c, s_convol_acc<T>& acc, int64_t y, int64_t x0, int64_t x1) {
    using A = convol_acc_t<T>;
    if constexpr (convol_2d_blocked<T, M>) {
        A sums[convol_2d_block];
        acc.replace_zero_scale();  // store() with the call's scale, which mode plain never changes
        const A scale = acc.scale, bias = acc.bias;
        const int64_t step = c.centred ? 1 : -1;
        for (int64_t b0 = x0; b0 < x1; b0 += convol_2d_block) {
            const int64_t nb = std::min(convol_2d_block, x1 - b0);
            for (int64_t b = 0; b < nb; ++b) sums[b] = A{};
            for (int64_t j = 0; j < c.ky; ++j) {
                const T* row = footprint_row(c, b0, y, j);
                const A* wj = c.w + c.kx * j;
                // Four weights per pass keep each sum in a register for four terms, in order.
                int64_t i = 0;
                for (; i + 4 <= c.kx; i += 4) {
                    const A w0 = wj[i], w1 = wj[i + 1], w2 = wj[i + 2], w3 = wj[i + 3];
                    const T* p0 = row + step * i;
                    const T* p1 = p0 + step;
                    const T* p2 = p1 + step;
                    const T* p3 = p2 + step;
                    for (int64_t b = 0; b < nb; ++b) {
                        A s = convol_arith::add(sums[b], convol_arith::product(p0[b], w0));
                        s = convol_arith::add(s, convol_arith::product(p1[b], w1));
                        s = convol_arith::add(s, convol_arith::product(p2[b], w2));
                        sums[b] = convol_arith::add(s, convol_arith::product(p3[b], w3));
                    }
                }
                for (; i < c.kx; ++i) {
                    const A wi = wj[i];
                    const T* p = row + step * i;
                    for (int64_t b = 0; b < nb; ++b)
                        sums[b] = convol_arith::add(sums[b], convol_arith::product(p[b], wi));
                }
            }
            T* out = c.r + c.nx * y + b0;
            for (int64_t b = 0; b < nb; ++b)
                out[b] = convol_arith::narrow<T>(convol_arith::add(convol_arith::divide(sums[b], scale), bias));
        }
        return;
    }
    if constexpr (convol_block_masked<T, M>) {
        if (c.kx * c.ky < convol_masked_terms_max) {
            const int64_t step = c.centred ? 1 : -1;
            for (int64_t b0 = x0; b0 < x1; b0 += convol_masked_block_length) {
                auto terms = [&](auto&& f) {
                    for (int64_t j = 0; j < c.ky; ++j) {
                        const T* row = footprint_row(c, b0, y, j);
                        const A* wj = c.w + c.kx * j;
                        for (int64_t i = 0; i < c.kx; ++i) f(row + step * i, wj[i]);
                    }
                };
                convol_masked_block<T, M>(acc, std::min(convol_masked_block_length, x1 - b0), terms,
                                          c.r + c.nx * y + b0);
            }
            return;
        }
    }
    s_convol_terms<T, M> o{acc};
    for (int64_t x = x0; x < x1; ++x) {
        o.begin();
        for (int64_t j = 0; j < c.ky; ++j) {
            const T* row = footprint_row(c, x, y, j);
            const A* wj = c.w + c.kx * j;
            if (c.centred)
                for (int64_t i = 0; i < c.kx; ++i) o.term(row[i], wj[i]);
            else
                for (int64_t i = 0; i < c.kx; ++i) o.term(row[-i], wj[i]);
        }
        o.end(c.r + c.nx * y + x);
    }
}

// Rows y0 .. y1 - 1, each with its bands, from an accumulator of its own.
template <class T, convol_mode M>
void rows(const s_convol_2d_call<T>& c, const s_convol_acc<T>& fresh, int64_t y0, int64_t y1) {
    s_convol_acc<T> acc = fresh;
    for (int64_t y = y0; y < y1; ++y) {
        if (y < c.y_first || y >= c.y_last) {
            border_run<T, M>(c, acc, y, 0, c.nx);
            continue;
        }
        border_run<T, M>(c, acc, y, 0, c.x_first);
        interior_run<T, M>(c, acc, y, c.x_first, c.x_last);
        border_run<T, M>(c, acc, y, c.x_last, c.nx);
    }
}

template <class T, convol_mode M>
void convol_2d_kernel(convol_flags flags, int64_t nx, int64_t ny, int64_t kx, int64_t ky, const T* data,
                      const convol_acc_t<T>* kernel, T* result, T invalid, T missing, T edge_constant,
                      const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, convol_edge edge) {
    const s_convol_acc<T> fresh = s_convol_acc<T>::set_up(scale, bias, invalid, missing);
    s_convol_2d_call<T> c{};
    c.centred = (flags & CONVOL_CENTER) != 0;
    c.nx = nx;
    c.ny = ny;
    c.kx = kx;
    c.ky = ky;
    c.d = data;
    c.w = kernel;
    c.r = result;
    c.edge_constant = edge_constant;
    c.fill_value = convol_fill_value<T>(bias);
    c.edge = edge;
    if (c.centred) {
        c.hx = kx / 2;
        c.hy = ky / 2;
        // A kernel one longer than the data leaves no interior: the bands then meet.
        c.x_first = std::min(c.hx, nx);
        c.x_last = std::max(c.x_first, nx - (kx - 1) / 2);
        c.y_first = std::min(c.hy, ny);
        c.y_last = std::max(c.y_first, ny - (ky - 1) / 2);
    } else {
        c.x_first = std::min(kx - 1, nx);
        c.x_last = nx;
        c.y_first = std::min(ky - 1, ny);
        c.y_last = ny;
    }
    auto part = [&](int64_t y0, int64_t y1) { rows<T, M>(c, fresh, y0, y1); };
    convol_split(ny, nx * kx * ky, part);
}

}  // namespace

template <class T>
void convol_2d(convol_flags flags, int64_t nx, int64_t ny, int64_t kx, int64_t ky, const T* data,
               const convol_acc_t<T>* kernel, T* result, T invalid, T missing, T edge_constant,
               const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, convol_edge edge) {
    switch (convol_mode_of(flags)) {
#define TL_CONVOL_2D_CASE(name)                                                                                \
    case convol_mode::name:                                                                                    \
        convol_2d_kernel<T, convol_mode::name>(flags, nx, ny, kx, ky, data, kernel, result, invalid, missing,  \
                                               edge_constant, scale, bias, edge);                              \
        return;
        TL_CONVOL_MODES(TL_CONVOL_2D_CASE)
#undef TL_CONVOL_2D_CASE
    case convol_mode::none: return;
    }
}

#define TL_CONVOL_2D_INSTANCE(tag)                                                                            \
    template void convol_2d<tag::value>(convol_flags, int64_t, int64_t, int64_t, int64_t, const tag::value*,   \
                                        const convol_acc_t<tag::value>*, tag::value*, tag::value, tag::value,  \
                                        tag::value, const convol_acc_t<tag::value>*,                           \
                                        const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_2D_INSTANCE)
#undef TL_CONVOL_2D_INSTANCE

}  // namespace tl
