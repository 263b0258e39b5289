/*
 * Warps an image row by row: for each output pixel two polynomials give a position in the input,
 * which is sampled by nearest neighbour, bilinear or cubic interpolation. poly_2d_worker is
 * instantiated per element type and coefficient kind and reached through the two tables at the
 * end. When interpolating, it classes the position on both axes, builds weights for the
 * neighbours, sums in double and lets sample<T> convert back. A call writes only rows first to
 * first + count - 1, so calls with disjoint ranges share nothing they change.
 */
#include "image/poly_2d_worker.h"

#include "convert/elem_types.h"
#include "convert/float_to_int.h"
#include "image/poly_2d.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tl {

namespace {

// How an element is read as double(s) and how an interpolated value is stored.
template <class T>
struct sample {
    static constexpr int parts = 1;
    static double read(const T* a, int64_t i, int) { return double(a[i]); }
    // Small integers are truncated and then narrowed, so cubic overshoot wraps instead of
    // clamping: 260 stored as uint8_t becomes 4. uint32_t goes through 64 bits because 3000000000
    // does not fit a signed 32-bit value.
    static void store(T* out, int64_t i, const double* v) {
        if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, uint16_t> ||
                      std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
            out[i] = T(trunc32(v[0]));
        else if constexpr (std::is_same_v<T, uint32_t>) out[i] = T(uint64_t(trunc64(v[0])));
        else if constexpr (std::is_same_v<T, int64_t>) out[i] = trunc64(v[0]);
        else out[i] = T(v[0]);
    }
};
// uint64_t needs its own conversions because values from 2^63 up do not fit the signed 64-bit
// path.
template <>
struct sample<uint64_t> {
    static constexpr int parts = 1;
    static double read(const uint64_t* a, int64_t i, int) { return u64_to_real<double>(a[i]); }
    static void store(uint64_t* out, int64_t i, const double* v) { out[i] = trunc_u64(v[0]); }
};
template <class C, class R>
struct complex_sample {
    // Two parts make the worker interpolate the real and imaginary components separately with the
    // same weights.
    static constexpr int parts = 2;
    static double read(const C* a, int64_t i, int part) { return double(part ? a[i].im : a[i].re); }
    static void store(C* out, int64_t i, const double* v) { out[i] = C{R(v[0]), R(v[1])}; }
};
template <>
struct sample<s_complex> : complex_sample<s_complex, float> {};
template <>
struct sample<s_dcomplex> : complex_sample<s_dcomplex, double> {};

// The polynomial sum_{h,f} c[h + N f] y^h x^f in the coefficient kind K, its real part.
template <class K>
double evaluate(const K* c, int64_t n, double xd, double yd) {
    const K x = K(xd), y = K(yd);
    // With c = {1, 2, 3, 4}, x = 10 and y = 5 this is 11 + 30 + 200 = 241: c[1] belongs to y and
    // c[2] to x.
    if (n == 2) return std::real(((c[1] * y + c[0]) + c[2] * x) + (c[3] * x) * y);
    if (n == 3) {
        const K y2 = y * y, x2 = x * x;
        return std::real((c[3] + c[4] * y + c[5] * y2) * x + (c[0] + c[1] * y + c[2] * y2) +
                         (c[6] + c[7] * y + c[8] * y2) * x2);
    }
    K sum = K(0), xf = K(1);
    for (int64_t f = 0; f < n; ++f) {
        K yh = K(1);
        for (int64_t h = 0; h < n; ++h) {
            sum = sum + c[h + n * f] * xf * yh;
            yh = yh * y;
        }
        xf = xf * x;
    }
    return std::real(sum);
}

enum e_axis { AXIS_BELOW, AXIS_INTERIOR, AXIS_LAST, AXIS_BEYOND };

// Classed before any integer conversion: NaN and everything below 0 lie below, from the extent
// on beyond (infinities and values past 64-bit integers included).
inline e_axis class_axis(double v, int64_t n, int64_t& i, double& frac) {
    // For n = 4, 2.5 gives i = 2 with frac 0.5 and is interior, 3.2 is last because index 4 does
    // not exist, 4.0 is beyond and -0.5 below. Below and beyond leave i and frac at 0, so callers
    // must pick the edge from the class.
    i = 0;
    frac = 0;
    if (std::isnan(v) || v < 0) return AXIS_BELOW;
    if (v >= double(n)) return AXIS_BEYOND;
    const double fl = std::floor(v);
    i = int64_t(fl);
    frac = v - fl;
    return i <= n - 2 ? AXIS_INTERIOR : (i == n - 1 ? AXIS_LAST : AXIS_BEYOND);
}

// Cubic convolution weight at distance s >= 0: 1 at s = 0 and 0 at s = 1 and s = 2, so a position
// exactly on a sample returns that sample. With a = -1, s = 0.5 gives 0.625 and s = 1.5 gives
// -0.125; halfway between samples the four weights 2 * 0.625 - 2 * 0.125 add up to 1.
inline double cubic_kernel(double s, double a) {
    if (s <= 1) return ((a + 2) * s - (a + 3)) * s * s + 1;
    if (s < 2) return a * ((s - 5) * s * s + 4 * (2 * s - 1));
    return 0;
}

// Weights and clamped indices of the two or four neighbours along one axis.
struct s_taps {
    // Entries from n on stay unset and must not be read.
    int32_t n;
    int64_t index[4];
    double weight[4];
};

// i + 1 is not clamped, so the position must be AXIS_INTERIOR.
inline void linear_taps(int64_t i, double f, s_taps& t) {
    t.n = 2;
    t.index[0] = i;
    t.index[1] = i + 1;
    t.weight[0] = 1 - f;
    t.weight[1] = f;
}

// Covers i - 1 to i + 2, repeating the edge sample outside the input: i = 0 with n = 5 gives
// indices 0, 0, 1, 2. The weights follow the unclamped distances 1 + f, f, 1 - f and 2 - f.
inline void cubic_taps(int64_t i, double f, int64_t n, double a, s_taps& t) {
    t.n = 4;
    for (int k = 0; k < 4; ++k) {
        const int64_t j = i - 1 + k;
        t.index[k] = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
    }
    t.weight[0] = cubic_kernel(1 + f, a);
    t.weight[1] = cubic_kernel(f, a);
    t.weight[2] = cubic_kernel(1 - f, a);
    t.weight[3] = cubic_kernel(2 - f, a);
}

inline void single_tap(int64_t i, s_taps& t) {
    t.n = 1;
    t.index[0] = i;
    t.weight[0] = 1;
}

// Nearest samples of one axis: the index sampled, or -1 outside the input with a MISSING value.
inline int64_t nearest_index(double v, int64_t n, bool has_missing) {
    // Truncation toward zero: everything above -1 and below the extent samples inside.
    const bool inside = !std::isnan(v) && v > -1 && v < double(n);
    if (!inside && has_missing) return -1;
    // Without MISSING the position is clamped: 7.3 with n = 5 gives 4, -2 gives 0, and NaN fails
    // isgreater and gives 0.
    return inside ? int64_t(v) : (std::isgreater(v, -1.0) ? n - 1 : 0);
}

// The nearest-neighbour warp of first degree whose column depends on x alone and row on y alone
// (a scaling such as CONGRID's): columns looked up once per part, rows once per row. The terms
// left out are zero times a finite number, so each index is the one the full sum gives.
template <class T>
void nearest_separable(const kernel_args* k, const poly_2d_params& p) {
    const T* in = static_cast<const T*>(p.input);
    T* out = static_cast<T*>(p.output);
    const double* pc = reinterpret_cast<const double*>(p.p);
    const double* qc = reinterpret_cast<const double*>(p.q);
    const T* missing = static_cast<const T*>(p.missing);
    std::vector<int64_t> columns(size_t(p.nx));
    for (int64_t x = 0; x < p.nx; ++x)
        columns[size_t(x)] = nearest_index(evaluate(pc, 2, double(x), double(k->first)), p.nx_in, missing);
    for (int64_t y = k->first; y < k->first + k->count; ++y) {
        T* row = out + y * p.nx;
        const int64_t iy = nearest_index(evaluate(qc, 2, 0.0, double(y)), p.ny_in, missing);
        // A negative index arises only when there is a MISSING value, so the pointer is not null
        // here.
        if (iy < 0) {
            for (int64_t x = 0; x < p.nx; ++x) row[x] = *missing;
            continue;
        }
        const T* line = in + iy * p.nx_in;
        for (int64_t x = 0; x < p.nx; ++x) {
            const int64_t ix = columns[size_t(x)];
            row[x] = ix < 0 ? *missing : line[ix];
        }
    }
}

template <class T, class K>
void poly_2d_worker(const kernel_args* k) {
    const auto& p = *reinterpret_cast<const poly_2d_params*>(k->extra);
    using S = sample<T>;
    const T* in = static_cast<const T*>(p.input);
    T* out = static_cast<T*>(p.output);
    const K* pc = reinterpret_cast<const K*>(p.p);
    const K* qc = reinterpret_cast<const K*>(p.q);
    const int64_t nx_in = p.nx_in, ny_in = p.ny_in;
    const T* missing = static_cast<const T*>(p.missing);
    const bool cubic = p.interp == 2;
    if constexpr (std::is_same_v<K, double>) {
        // In the n = 2 layout these four coefficients tie a column to y or a row to x. The test of
        // p.n has to come first, because a larger n places the coefficients differently.
        if (p.interp == 0 && p.n == 2 && pc[1] == 0 && pc[3] == 0 && qc[2] == 0 && qc[3] == 0 &&
            std::isfinite(pc[0]) && std::isfinite(pc[2]) && std::isfinite(qc[0]) && std::isfinite(qc[1])) {
            nearest_separable<T>(k, p);
            return;
        }
    }
    for (int64_t y = k->first; y < k->first + k->count; ++y) {
        T* row = out + y * p.nx;
        for (int64_t x = 0; x < p.nx; ++x) {
            const double xi = evaluate(pc, p.n, double(x), double(y));
            const double yi = evaluate(qc, p.n, double(x), double(y));
            if (p.interp == 0) {
                // Truncation toward zero: everything above -1 and below the extent samples inside.
                const bool x_in = !std::isnan(xi) && xi > -1 && xi < double(nx_in);
                const bool y_in = !std::isnan(yi) && yi > -1 && yi < double(ny_in);
                if (!(x_in && y_in) && missing) {
                    row[x] = *missing;
                    continue;
                }
                // The axes are clamped independently, so a pixel left of the input still follows
                // its row. The element is copied as it is, without a trip through double that
                // could cost 64-bit integers their low bits.
                const int64_t ix = x_in ? int64_t(xi) : (std::isgreater(xi, -1.0) ? nx_in - 1 : 0);
                const int64_t iy = y_in ? int64_t(yi) : (std::isgreater(yi, -1.0) ? ny_in - 1 : 0);
                row[x] = in[ix + iy * nx_in];
                continue;
            }
            int64_t ix, iy;
            double fx, fy;
            const e_axis cx = class_axis(xi, nx_in, ix, fx);
            const e_axis cy = class_axis(yi, ny_in, iy, fy);
            const bool x_interior = cx == AXIS_INTERIOR, y_interior = cy == AXIS_INTERIOR;
            // Interpolation is stricter than nearest neighbour: the last column and row have no
            // neighbour beyond them and count as outside when MISSING is given. With nx_in = 4, xi
            // = 3.0 yields MISSING here but column 3 at interp 0.
            if (!(x_interior && y_interior) && missing) {
                row[x] = *missing;
                continue;
            }
            if (!x_interior && !y_interior) {
                const int64_t c = cx == AXIS_BELOW ? 0 : nx_in - 1, r = cy == AXIS_BELOW ? 0 : ny_in - 1;
                row[x] = in[c + r * nx_in];
                continue;
            }
            s_taps tx, ty;
            if (x_interior) cubic ? cubic_taps(ix, fx, nx_in, p.cubic, tx) : linear_taps(ix, fx, tx);
            else single_tap(cx == AXIS_BELOW ? 0 : nx_in - 1, tx);
            if (y_interior) cubic ? cubic_taps(iy, fy, ny_in, p.cubic, ty) : linear_taps(iy, fy, ty);
            else single_tap(cy == AXIS_BELOW ? 0 : ny_in - 1, ty);
            double value[2];
            for (int part = 0; part < S::parts; ++part) {
                double v = 0;
                // fx = 0.25 and fy = 0.5 weight the samples 0.375, 0.375, 0.125 and 0.125 in the
                // order below.
                if (!cubic && tx.n == 2 && ty.n == 2) {
                    // The bilinear sum in its four-term form.
                    const int64_t i00 = tx.index[0] + ty.index[0] * nx_in;
                    v = (1 - fx) * (1 - fy) * S::read(in, i00, part) +
                        (1 - fx) * fy * S::read(in, i00 + nx_in, part) +
                        fx * (1 - fy) * S::read(in, i00 + 1, part) + fx * fy * S::read(in, i00 + 1 + nx_in, part);
                } else if (ty.n == 1) {
                    const int64_t r = ty.index[0] * nx_in;
                    v = tx.weight[0] * S::read(in, tx.index[0] + r, part);
                    for (int32_t a = 1; a < tx.n; ++a) v += tx.weight[a] * S::read(in, tx.index[a] + r, part);
                } else if (tx.n == 1) {
                    const int64_t c = tx.index[0];
                    v = ty.weight[0] * S::read(in, c + ty.index[0] * nx_in, part);
                    for (int32_t b = 1; b < ty.n; ++b) v += ty.weight[b] * S::read(in, c + ty.index[b] * nx_in, part);
                } else {
                    // Reached with four taps on both axes: 16 samples are summed down the columns
                    // first, then across.
                    for (int32_t a = 0; a < tx.n; ++a) {
                        double column = ty.weight[0] * S::read(in, tx.index[a] + ty.index[0] * nx_in, part);
                        for (int32_t b = 1; b < ty.n; ++b)
                            column += ty.weight[b] * S::read(in, tx.index[a] + ty.index[b] * nx_in, part);
                        v = a == 0 ? tx.weight[0] * column : v + tx.weight[a] * column;
                    }
                }
                value[part] = v;
            }
            S::store(row, x, value);
        }
    }
}

using dcomplex = std::complex<double>;

}  // namespace

// The order is the table index, so it must follow the type codes; the complex pair takes slots 10
// and 11. Moving a tag would hand an array to a worker that reads a different element type.
#define TL_POLY_2D_REAL_TAGS(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8)
#define TL_POLY_2D_DOUBLE_ENTRY(tag) &poly_2d_worker<tag::value, double>,
#define TL_POLY_2D_DCOMPLEX_ENTRY(tag) &poly_2d_worker<tag::value, dcomplex>,
#define TL_POLY_2D_COMPLEX_ENTRIES &poly_2d_worker<s_complex, dcomplex>, &poly_2d_worker<s_dcomplex, dcomplex>

const std::array<element_kernel, 16> poly_2d_double_workers = {
    TL_POLY_2D_REAL_TAGS(TL_POLY_2D_DOUBLE_ENTRY) TL_POLY_2D_COMPLEX_ENTRIES, nullptr, nullptr, nullptr, nullptr};
const std::array<element_kernel, 16> poly_2d_dcomplex_workers = {
    TL_POLY_2D_REAL_TAGS(TL_POLY_2D_DCOMPLEX_ENTRY) TL_POLY_2D_COMPLEX_ENTRIES, nullptr, nullptr, nullptr, nullptr};

#undef TL_POLY_2D_REAL_TAGS
#undef TL_POLY_2D_DOUBLE_ENTRY
#undef TL_POLY_2D_DCOMPLEX_ENTRY
#undef TL_POLY_2D_COMPLEX_ENTRIES

}  // namespace tl
