/*
 * Each entry point hands its operator to edge_filter as a template argument. edge_filter checks
 * the image, shapes the result and picks the worker for the element type by type code. The worker
 * casts the untyped addresses and runs sweep, which does its arithmetic in edge_types::W and
 * stores edge_types::R. sweep needs at least three rows and columns and an output apart from its
 * input; edge_filter sees to both.
 */
#include "image/edge_filters.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/elem_types.h"
#include "convert/float_to_int.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace tl {

namespace {

enum e_edge_operator { EDGE_PREWITT, EDGE_ROBERTS, EDGE_SOBEL };

// Working type W, result type R and the limit on results (0: none) of an image element type.
template <class T>
struct edge_types {
    using W = std::conditional_t<std::is_floating_point_v<T>, T, std::conditional_t<(sizeof(T) <= 2), int32_t, int64_t>>;
    using R = std::conditional_t<(sizeof(T) == 1), int16_t, T>;
    // Bytes need no limit: a Sobel sum is at most 2 * 4 * 255 = 2040, well inside int16_t. The 16-
    // and 32-bit types stop at the signed maximum even when T is unsigned, so a uint16_t result
    // ends at 32767.
    static constexpr int64_t limit = std::is_integral_v<T> && sizeof(T) == 2   ? 32767
                                     : std::is_integral_v<T> && sizeof(T) == 4 ? 2147483647
                                                                               : 0;
};

// Integer differences and sums wrap (64-bit images can overflow); reals are plain.
template <class W>
inline W add(W a, W b) {
    if constexpr (std::is_integral_v<W>) return W(std::make_unsigned_t<W>(a) + std::make_unsigned_t<W>(b));
    else return a + b;
}
template <class W>
inline W sub(W a, W b) {
    if constexpr (std::is_integral_v<W>) return W(std::make_unsigned_t<W>(a) - std::make_unsigned_t<W>(b));
    else return a - b;
}
template <class W>
inline W magnitude(W a) {
    // Negating in unsigned arithmetic avoids signed overflow on the most negative value, which
    // comes back unchanged.
    if constexpr (std::is_integral_v<W>) return a < 0 ? W(std::make_unsigned_t<W>(0) - std::make_unsigned_t<W>(a)) : a;
    else return std::fabs(a);
}

template <class W>
inline W from_double(double v) {
    // Integers go through the helpers because a plain cast of a double outside the target's range
    // is undefined, and gradients of 64-bit images can reach that far.
    if constexpr (std::is_same_v<W, int32_t>) return trunc32(v);
    else if constexpr (std::is_same_v<W, int64_t>) return trunc64(v);
    else return W(v);
}

template <class T, class R, int64_t Limit, class W>
inline R store(W v) {
    // Only the upper end is tested: v is built from magnitudes, and for the limited types W is
    // wide enough that their sum cannot wrap below zero.
    if constexpr (Limit != 0)
        if (v > W(Limit)) v = W(Limit);
    return R(v);
}

// The row sweep: each input row widened once into a ring of three buffers.
template <class T, e_edge_operator Op>
void sweep(const T* image, typename edge_types<T>::R* out, int64_t m, int64_t n) {
    using W = typename edge_types<T>::W;
    using R = typename edge_types<T>::R;
    constexpr int64_t limit = edge_types<T>::limit;
    std::vector<W> buffers(size_t(3 * m));
    // Moving down a row exchanges these pointers, not the pixels. Roberts uses just the first two
    // buffers.
    W* rows[3] = {buffers.data(), buffers.data() + m, buffers.data() + 2 * m};
    auto widen = [&](int64_t y, W* row) {
        const T* in = image + y * m;
        for (int64_t x = 0; x < m; ++x) row[x] = W(in[x]);
    };
    if constexpr (Op == EDGE_ROBERTS) {
        widen(0, rows[0]);
        for (int64_t y = 0; y + 1 < n; ++y) {
            widen(y + 1, rows[1]);
            const W* a0 = rows[0];
            const W* a1 = rows[1];
            R* o = out + y * m;
            // With 10, 20 above 30, 50 the two diagonals give |10 - 50| + |30 - 20| = 50. The last
            // column and row have no diagonal neighbour and are zeroed.
            for (int64_t x = 0; x + 1 < m; ++x)
                o[x] = store<T, R, limit>(
                    add(magnitude(sub(a0[x], a1[x + 1])), magnitude(sub(a1[x], a0[x + 1]))));
            o[m - 1] = 0;
            std::swap(rows[0], rows[1]);
        }
        std::memset(out + (n - 1) * m, 0, size_t(m) * sizeof(R));
        return;
    }
    std::memset(out, 0, size_t(m) * sizeof(R));
    std::memset(out + (n - 1) * m, 0, size_t(m) * sizeof(R));
    widen(0, rows[0]);
    widen(1, rows[1]);
    for (int64_t y = 1; y + 1 < n; ++y) {
        widen(y + 1, rows[2]);
        const W* up = rows[0];
        const W* mid = rows[1];
        const W* down = rows[2];
        R* o = out + y * m;
        o[0] = 0;
        o[m - 1] = 0;
        for (int64_t x = 1; x + 1 < m; ++x) {
            if constexpr (Op == EDGE_SOBEL) {
                // With 0 in the row above, 5 in the middle and 10 below, gy = (10 + 20 + 10) - 0 =
                // 40, gx = 20 - 20 = 0, and 40 is stored. The sign of either difference is lost in
                // magnitude.
                const W gy = sub(add(add(down[x - 1], add(down[x], down[x])), down[x + 1]),
                                 add(add(up[x - 1], add(up[x], up[x])), up[x + 1]));
                const W gx = sub(add(add(up[x - 1], add(mid[x - 1], mid[x - 1])), down[x - 1]),
                                 add(add(up[x + 1], add(mid[x + 1], mid[x + 1])), down[x + 1]));
                o[x] = store<T, R, limit>(add(magnitude(gy), magnitude(gx)));
            } else {
                const W gy = sub(add(add(down[x - 1], down[x]), down[x + 1]), add(add(up[x - 1], up[x]), up[x + 1]));
                const W gx = sub(add(add(up[x - 1], mid[x - 1]), down[x - 1]), add(add(up[x + 1], mid[x + 1]), down[x + 1]));
                // Squares are formed in double, as they could overflow W: gy = 30 and gx = -40
                // give 50.
                const double dy = double(gy), dx = double(gx);
                o[x] = store<T, R, limit>(from_double<W>(std::sqrt(dy * dy + dx * dx)));
            }
        }
        // The oldest row's buffer becomes the one the next pass widens into, so up and mid are
        // already in place.
        W* spare = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = spare;
    }
}

using edge_worker = void (*)(const void* image, void* out, int64_t m, int64_t n);

template <class T, e_edge_operator Op>
void run(const void* image, void* out, int64_t m, int64_t n) {
    sweep<T, Op>(static_cast<const T*>(image), static_cast<typename edge_types<T>::R*>(out), m, n);
}

// Result type codes and workers of the ten integer and real element types, by type code.
#define TL_EDGE_TAGS(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8)
template <e_edge_operator Op>
struct edge_table {
// The table is indexed by the type code itself, so the tag list must stay in code order.
#define TL_EDGE_WORKER(tag) &run<tag::value, Op>,
    static constexpr edge_worker workers[] = {TL_EDGE_TAGS(TL_EDGE_WORKER)};
#undef TL_EDGE_WORKER
};
// Must agree with edge_types::R, because the worker writes through a pointer cast to that type.
constexpr int32_t edge_result_type(int32_t type) { return type == BYTE || type == SBYTE ? INT : type; }

template <e_edge_operator Op>
void edge_filter(c_arg& arg) {
    c_data& image = *arg.args[0];
    check_array(image, 1);
    check_pod(image, 1);
    image.dims->require_ndims(2, 1);
    const int64_t m = image.dims->extent(0), n = image.dims->extent(1);
    const int32_t type = image.type();
    s_scoped_cell own;
    // When the result cell is also the input, shaping it would destroy the image before it is
    // read, so the result is built aside and moved in at the end.
    c_data& result = arg.result == &image ? own.cell : *arg.result;
    // Too small for an interior point of the 3 x 3 operators. Roberts takes the same way out,
    // though its own window is 2 x 2.
    if (m <= 2 || n <= 2) {
        result.make_matrix(edge_result_type(type), m, n, false);
    } else {
        result.make_matrix(edge_result_type(type), m, n, true);
        edge_table<Op>::workers[type](image.address(), result.address(), m, n);
    }
    if (&result == &own.cell) arg.result->move(own.cell);
}

}  // namespace

void sf_prewitt(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_PREWITT");
    edge_filter<EDGE_PREWITT>(arg);
}

void sf_roberts(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_ROBERTS");
    edge_filter<EDGE_ROBERTS>(arg);
}

void sf_sobel(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SOBEL");
    edge_filter<EDGE_SOBEL>(arg);
}

}  // namespace tl
