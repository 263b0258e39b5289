/*
 * Averages over a box around each element by summing along one dimension after another. sf_smooth
 * turns the keywords into mode bits, rounds the widths up to odd numbers and picks smooth_kernel
 * by type; the kernel loads the elements into wide accumulators, runs box_pass once per dimension
 * longer than one, each pass reading the sums of the one before, and divides at the end. Under
 * /NAN a parallel array of counts goes through the same passes and supplies the divisor. Widths
 * are held to the extent, which keeps remap's arithmetic in range.
 */
#include "arrays/smooth.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/routine_args.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace tl {

const char* const kw_smooth[] = {"edge_mirror", "edge_truncate", "edge_wrap", "edge_zero", "missing", "nan", nullptr};

namespace {

// Element type T summed as L lanes of accumulator A: integer sums never wrap, floating sums are
// kept in double.
template <class T>
struct smooth_traits {
    static constexpr int lanes = 1;
    using scalar = T;
    using acc = std::conditional_t<
        std::is_floating_point_v<T>, double,
        std::conditional_t<std::is_same_v<T, uint64_t>, unsigned __int128,
                           std::conditional_t<std::is_same_v<T, int64_t>, __int128,
                                              std::conditional_t<std::is_same_v<T, uint32_t>, uint64_t, int64_t>>>>;
};
template <>
struct smooth_traits<s_complex> {
    static constexpr int lanes = 2;
    using scalar = float;
    using acc = double;
};
template <>
struct smooth_traits<s_dcomplex> {
    static constexpr int lanes = 2;
    using scalar = double;
    using acc = double;
};

// The position of an outside window place under the edge mode (none and zero give -1).
int64_t remap(int64_t p, int64_t n, uint32_t mode) {
    // One reflection or wrap is enough because p is at most h places outside and h is less than n.
    // With n = 5, place -1 maps to 0 by mirror or truncate and to 4 by wrap; place 6 maps to 3 by
    // mirror, 4 by truncate and 1 by wrap.
    if (p >= 0 && p < n) return p;
    switch (mode & SMOOTH_EDGES) {
        case SMOOTH_EDGE_MIRROR: return p < 0 ? -p - 1 : 2 * n - 1 - p;
        case SMOOTH_EDGE_TRUNCATE: return p < 0 ? 0 : n - 1;
        case SMOOTH_EDGE_WRAP: return p < 0 ? p + n : p - n;
        default: return -1;
    }
}

// Window sums along one dimension of the lane sums (and counts under /NAN), from `in` to `out`.
// `places`: how many window places one outside position stands for after the earlier passes
// (each counts as a value 0 under EDGE_ZERO).
template <class A>
void box_pass(const A* in, A* out, const int64_t* in_count, int64_t* out_count, int64_t total, int lanes,
              const s_smooth_dim& d, uint32_t mode, int64_t places) {
    // Neighbours along this dimension lie st elements apart, and outer counts the blocks of n * st
    // elements. For the second dimension of a 4 x 3 array, st = 4 and outer = 12 / 12 = 1, giving
    // four lines that start at 0..3.
    const int64_t n = d.extent, h = d.width / 2, st = d.stride;
    const int64_t outer = total / (n * st);
    for (int64_t o = 0; o < outer; ++o)
        for (int64_t j = 0; j < st; ++j) {
            const int64_t base = o * n * st + j;
            for (int lane = 0; lane < lanes; ++lane) {
                auto value = [&](int64_t p) -> A {
                    const int64_t r = remap(p, n, mode);
                    // Without an edge mode outside places add nothing here; smooth_kernel later
                    // copies the source over the positions they would affect.
                    return r < 0 ? A(0) : in[(base + r * st) * lanes + lane];
                };
                auto window = [&](int64_t i) {
                    A s = 0;
                    for (int64_t p = i - h; p <= i + h; ++p) s += value(p);
                    return s;
                };
                // The running sum starts without place h, which the first turn of the loop adds. A
                // turn then normally costs one addition and one subtraction, whatever the width.
                A sum = window(0) - value(h);
                for (int64_t i = 0; i < n; ++i) {
                    sum += value(i + h);
                    out[(base + i * st) * lanes + lane] = sum;
                    const A leaving = value(i - h);
                    if constexpr (std::is_floating_point_v<A>) {
                        // A non-finite value never leaves a running sum cleanly: start afresh.
                        if (!std::isfinite(leaving) || !std::isfinite(sum)) {
                            if (i + 1 < n) sum = window(i + 1) - value(i + 1 + h);
                            continue;
                        }
                    }
                    sum -= leaving;
                }
            }
            if (!in_count) continue;
            // Under EDGE_ZERO an outside place counts as real zeros. In the second pass of a 3 x 3
            // box, a row outside stands for 3 places, so a corner among finite values counts 3 + 3
            // + 3 = 9.
            const bool zero_counts = (mode & SMOOTH_EDGES) == SMOOTH_EDGE_ZERO;
            auto count = [&](int64_t p) -> int64_t {
                const int64_t r = remap(p, n, mode);
                return r < 0 ? (zero_counts ? places : 0) : in_count[base + r * st];
            };
            int64_t c = 0;
            for (int64_t p = -h; p < h; ++p) c += count(p);
            for (int64_t i = 0; i < n; ++i) {
                c += count(i + h);
                out_count[base + i * st] = c;
                c -= count(i - h);
            }
        }
}

template <class S>
bool lane_finite(S v) {
    if constexpr (std::is_floating_point_v<S>) return std::isfinite(v);
    else return true;
}

struct s_smooth_job {
    const void* source;
    void* result;
    int64_t total;
    const std::vector<s_smooth_dim>* dims;
    uint32_t mode;
    const void* fill;  // /NAN: the value of a window without finite values
};

template <class T>
void smooth_kernel(const s_smooth_job& job) {
    using tr = smooth_traits<T>;
    using S = typename tr::scalar;
    using A = typename tr::acc;
    constexpr int L = tr::lanes;
    const int64_t total = job.total;
    const auto* src = static_cast<const S*>(job.source);
    auto* res = static_cast<S*>(job.result);
    const bool nan = (job.mode & SMOOTH_NAN) != 0;
    std::vector<A> a(size_t(total * L)), b(size_t(total * L));
    std::vector<int64_t> ca, cb;
    if (nan) {
        ca.resize(size_t(total));
        cb.resize(size_t(total));
    }
    // Under /NAN an element counts only if all its lanes are finite; a complex value with one
    // non-finite part enters as zero in both, so sums and counts agree.
    for (int64_t i = 0; i < total; ++i) {
        bool finite = true;
        for (int l = 0; l < L; ++l) finite = finite && lane_finite(src[i * L + l]);
        for (int l = 0; l < L; ++l) a[size_t(i * L + l)] = (nan && !finite) ? A(0) : A(src[i * L + l]);
        if (nan) ca[size_t(i)] = finite ? 1 : 0;
    }
    int64_t window = 1;
    for (const s_smooth_dim& d : *job.dims) {
        box_pass<A>(a.data(), b.data(), nan ? ca.data() : nullptr, nan ? cb.data() : nullptr, total, L, d, job.mode,
                    window);
        a.swap(b);
        ca.swap(cb);
        // The pass above needs the product of the earlier widths only, so the current width is
        // multiplied in after the call.
        window *= d.width;
    }
    const bool edges = (job.mode & SMOOTH_EDGES) != 0;
    const double scale = 1.0 / double(window);
    for (int64_t i = 0; i < total; ++i) {
        bool copy = false;
        if (!edges)
            for (const s_smooth_dim& d : *job.dims) {
                // Recovers element i's index along d. A width of 3 over extent 5 has h = 1, so
                // places 0 and 4 keep their source value.
                const int64_t p = (i / d.stride) % d.extent, h = d.width / 2;
                copy = copy || p < h || p >= d.extent - h;
            }
        if (copy) {
            std::memcpy(res + i * L, src + i * L, sizeof(T));
            continue;
        }
        if (nan) {
            const int64_t c = ca[size_t(i)];
            if (c == 0) {
                std::memcpy(res + i * L, job.fill, sizeof(T));
                continue;
            }
            for (int l = 0; l < L; ++l) res[i * L + l] = S(double(a[size_t(i * L + l)]) / double(c));
            continue;
        }
        // Integers divide in the accumulator type and truncate towards zero, so a sum of 11 over 3
        // gives 3 and -11 gives -3; floating types multiply by the reciprocal.
        for (int l = 0; l < L; ++l) {
            if constexpr (std::is_floating_point_v<S>)
                res[i * L + l] = S(a[size_t(i * L + l)] * scale);
            else
                res[i * L + l] = S(a[size_t(i * L + l)] / A(window));
        }
    }
}

using smooth_fn = void (*)(const s_smooth_job&);
#define TL_SMOOTH_TYPES(X)                                                                                \
    X(uint8_t) X(int8_t) X(uint16_t) X(int16_t) X(uint32_t) X(int32_t) X(float) X(double) X(uint64_t)   \
        X(int64_t) X(s_complex) X(s_dcomplex)
#define TL_SMOOTH_ROW(T) &smooth_kernel<T>,
// sf_smooth indexes this directly with the type code, so the list must keep the order of the
// codes.
constexpr smooth_fn smooth_kernels[12] = {TL_SMOOTH_TYPES(TL_SMOOTH_ROW)};
#undef TL_SMOOTH_TYPES
#undef TL_SMOOTH_ROW

}  // namespace

void sf_smooth(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_SMOOTH");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    const int32_t t = a.type();
    uint32_t mode = 0;
    s_scoped_cell missing_cell;
    bool have_missing = false;
    if (arg.keywords) {
        static constexpr uint32_t edge_bits[4] = {SMOOTH_EDGE_MIRROR, SMOOTH_EDGE_TRUNCATE, SMOOTH_EDGE_WRAP,
                                                  SMOOTH_EDGE_ZERO};
        const int32_t edge = routine_args::exclusive_keyword(arg, {0, 1, 2, 3});
        if (edge >= 0) mode |= edge_bits[edge];
        // Integer types cannot hold a non-finite value, so /NAN is dropped for them and the
        // kernel's /NAN branch sees floating types only.
        if (keyword_is_set(keyword_slot(arg, 5)) && !type_has(t, TYPE_INTEGER)) mode |= SMOOTH_NAN;
        c_data* missing = keyword_slot(arg, 4);
        if (is_defined(missing)) {
            check_scalar(*missing, keyword_position(4));
            check_num_or_string(*missing, keyword_position(4));
            missing_cell.cell.make_scalar(t, 0, nullptr);
            convert_element(missing->type(), missing->address(), t, missing_cell.cell.address());
            have_missing = true;
        }
    }
    const c_dims& dims = *a.dims;
    const uint32_t n_dims = dims.n_dims;
    std::vector<int64_t> widths(n_dims);
    c_data& w = *arg.args[1];
    if (w.is_scalar()) {
        const int64_t one = naming_argument(2, [&] { return to_i8(w); });
        for (int64_t& x : widths) x = one;
    } else if (w.is_array()) {
        check_n_elements(w, n_dims, 2);
        convert_elements(n_dims, w.type(), w.address(), LONG64, widths.data());
    } else {
        raise_error_arg(E_UNDEF, 2);
    }
    std::vector<s_smooth_dim> smoothed;
    bool all_below_two = true;
    for (uint32_t k = 0; k < n_dims; ++k) {
        const int64_t e = dims.extent(k), given = widths[k];
        if (given < 0) raise_error_arg(E_RANGE, 2);
        if (given >= 2) all_below_two = false;
        // Setting the low bit rounds an even width up, 4 to 5 and 0 to 1, which gives the window a
        // centre. The limit applies to the rounded width: 4 is refused for an extent of 4.
        // Dimensions of extent 1 are neither limited nor smoothed.
        const int64_t odd = given | 1;
        if (odd > e && e > 1) raise_error_arg(E_RANGE, 2);
        if (e > 1) smoothed.push_back({odd, e, dims.stride(k)});
    }
    // Widths of 0 and 1 leave the values alone, so an argument that is its own result is already
    // done.
    if (all_below_two && arg.result == &a) return;
    // The kernel still reads the source while it writes the result, so the two must be distinct
    // cells.
    s_scoped_cell own;
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    result.make_array_extents(t, n_dims, dims.extents(), false);
    const int64_t total = a.n_elements();
    if (all_below_two) {
        std::memcpy(result.address(), a.address(), size_t(total * type_size(t)));
        return;
    }
    if (smoothed.empty()) raise_error_text(E_INTERN, "no dimension longer than one to smooth");
    // Sixteen bytes hold the widest element, a double complex. The default is a NaN written twice,
    // so that a complex value gets it in both parts. For integer types the fill goes unread, since
    // they do not carry SMOOTH_NAN.
    alignas(16) uint8_t fill[16];
    if (have_missing) {
        std::memcpy(fill, missing_cell.cell.address(), size_t(type_size(t)));
    } else {
        const uint32_t f4 = 0x7fffffffu;
        const uint64_t f8 = 0x7fffffffffffffffull;
        const bool single = t == FLOAT || t == COMPLEX;
        for (int i = 0; i < 2; ++i) {
            if (single) std::memcpy(fill + 4 * i, &f4, 4);
            else std::memcpy(fill + 8 * i, &f8, 8);
        }
    }
    const s_smooth_job job{a.address(), result.address(), total, &smoothed, mode, fill};
    smooth_kernels[t](job);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
