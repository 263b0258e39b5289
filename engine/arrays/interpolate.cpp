/*
 * Interpolates an array at fractional subscripts along its last one, two or three dimensions,
 * carrying the leading dimensions along as a group of elements for each point. sf_interpolate
 * checks the arguments, converts the coordinates to double, shapes the result and fills one
 * s_interp_params, then calls the kernel for the dimension count and element type. The kernel
 * walks the points; each point is classified per axis, turned into index and weight pairs, and
 * written by c_point_writer as a weighted sum, a plain copy or the missing value. The parameter
 * block is shared by reference through the whole run and must outlive the kernel call.
 */
#include "arrays/interpolate.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/byte_buffer.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tl {

const char* const kw_interpolate[] = {"cubic", "double", "grid", "missing", nullptr};

// Weight of a neighbour at distance d >= 0 in cubic convolution with parameter a. It is 1 at d = 0
// and 0 at d = 1, so whole subscripts reproduce their element. With a = -0.5 and a point midway,
// the near neighbours get 0.5625 each and the far ones -0.0625 each, which sum to 1.
double cubic_weight(double d, double a) {
    if (d < 1) return (a + 2) * d * d * d - (a + 3) * d * d + 1;
    if (d < 2) return a * (d * d * d - 5 * d * d + 8 * d - 4);
    return 0;
}

namespace {

enum e_class { BELOW, INSIDE, LAST, ABOVE };

// NaN counts as below; infinities and values past 64-bit integers are classified by value.
e_class classify(double f, int64_t n, int64_t& g) {
    g = 0;
    if (std::isnan(f) || f < 0) return BELOW;
    if (f >= double(n)) return ABOVE;
    g = int64_t(std::floor(f));
    return g <= n - 2 ? INSIDE : (g == n - 1 ? LAST : ABOVE);
}

// Index and weight pairs along one axis, up to four.
struct s_axis_terms {
    int32_t n = 0;
    int64_t index[4];
    double weight[4];
    void add(int64_t i, double w) {
        index[n] = i;
        weight[n] = w;
        ++n;
    }
    // Weight 1 on one index pins the axis to an edge, so the other axes can still interpolate
    // along that edge.
    void single(int64_t i) {
        n = 0;
        add(i, 1.0);
    }
};

// The in-range weights of f on an axis of extent n (g = floor(f), 0 <= g <= n - 2).
void inside_terms(double f, int64_t g, int64_t n, double cubic, s_axis_terms& t) {
    t.n = 0;
    if (cubic == 0) {
        t.add(g, double(g + 1) - f);
        t.add(g + 1, f - double(g));
        return;
    }
    // Indices past an edge are clamped but keep the weight of their unclamped position, so an edge
    // element can appear twice: f = 0.5 with n = 4 uses indices 0, 0, 1, 2.
    for (int64_t j = g - 1; j <= g + 2; ++j) t.add(j < 0 ? 0 : (j > n - 1 ? n - 1 : j), cubic_weight(std::fabs(f - double(j)), cubic));
}

// How a scalar lane of type S is stored from its weighted sum.
template <class S>
S store(double sum) {
    if constexpr (std::is_floating_point_v<S>) {
        return S(sum);
    } else {
        // The cast truncates toward zero, so 2.7 is stored as 2; the small addition lifts a sum
        // that rounding left just under a whole number, such as 2.9999999999999996, to 3. Going
        // through int64_t makes narrow types keep the low bits: 300 becomes 44 in a uint8_t.
        const double v = sum + 1e-15;
        // NaN and sums past 64 bits keep the low bits of the most negative intermediate.
        const int64_t i =
            !std::isnan(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? int64_t(v) : INT64_MIN;
        return S(i);
    }
}

// Element type T seen as L lanes of scalar S (complex numbers: two parts with one weight).
template <class T>
struct lanes {
    using scalar = T;
    static constexpr int count = 1;
};
template <>
struct lanes<s_complex> {
    using scalar = float;
    static constexpr int count = 2;
};
template <>
struct lanes<s_dcomplex> {
    using scalar = double;
    static constexpr int count = 2;
};

// Writes the group of m_ elements belonging to one point. m_ is the stride of X, the number of
// elements in the dimensions before it. Offsets and strides count elements of T and are multiplied
// by L to address scalars.
template <class T>
class c_point_writer {
public:
    using S = typename lanes<T>::scalar;
    static constexpr int L = lanes<T>::count;

    explicit c_point_writer(const s_interp_params& p)
        : p_(p), m_(p.stride_x), source_(static_cast<const S*>(p.source)), result_(static_cast<S*>(p.result)) {}

    void missing(int64_t point) {
        for (int64_t e = 0; e < m_; ++e) std::memcpy(result_ + (point * m_ + e) * L, p_.missing, sizeof(T));
    }
    // Copying bytes keeps the value exact, where a weighted sum would pass 64-bit integers through
    // double.
    void copy(int64_t point, int64_t offset) {
        std::memcpy(result_ + point * m_ * L, source_ + offset * L, size_t(m_) * sizeof(T));
    }
    // The weighted sum over the product of up to three axes' terms.
    void weighted(int64_t point, const s_axis_terms& a, int64_t stride_a, const s_axis_terms* b, int64_t stride_b,
                  const s_axis_terms* c, int64_t stride_c) {
        int32_t n = 0;
        // Three axes with up to four terms each need at most 4 x 4 x 4 entries.
        int64_t offsets[64];
        double weights[64];
        const int32_t nb = b ? b->n : 1, nc = c ? c->n : 1;
        auto term = [&](int32_t i, int32_t j, int32_t k) {
            double w = a.weight[i];
            int64_t o = a.index[i] * stride_a;
            if (b) {
                w *= b->weight[j];
                o += b->index[j] * stride_b;
            }
            if (c) {
                w *= c->weight[k];
                o += c->index[k] * stride_c;
            }
            offsets[n] = o;
            weights[n] = w;
            ++n;
        };
        // Three axes: corners with X fastest; otherwise X outermost.
        if (c) {
            // The order of the terms decides how rounding accumulates in the sum, so changing it
            // can alter the last bits of floating results.
            for (int32_t k = 0; k < nc; ++k)
                for (int32_t j = 0; j < nb; ++j)
                    for (int32_t i = 0; i < a.n; ++i) term(i, j, k);
        } else {
            for (int32_t i = 0; i < a.n; ++i)
                for (int32_t j = 0; j < nb; ++j) term(i, j, 0);
        }
        S* out = result_ + point * m_ * L;
        // One list of offsets and weights serves the whole group: e steps through its scalars, and
        // both parts of a complex number get the same weight.
        for (int64_t e = 0; e < m_ * L; ++e) {
            double sum = 0;
            for (int32_t t = 0; t < n; ++t) sum += weights[t] * double(source_[offsets[t] * L + e]);
            out[e] = store<S>(sum);
        }
    }

private:
    const s_interp_params& p_;
    int64_t m_;
    const S* source_;
    S* result_;
};

// LAST copies the final group even when a missing value is given; only BELOW and ABOVE are
// replaced. Without a missing value they take the nearest edge.
template <class T>
void point_1d(const s_interp_params& p, c_point_writer<T>& w, int64_t point, double f) {
    const int64_t n = p.extent_x;
    int64_t g;
    switch (classify(f, n, g)) {
        case INSIDE: {
            s_axis_terms t;
            inside_terms(f, g, n, p.cubic, t);
            w.weighted(point, t, p.stride_x, nullptr, 0, nullptr, 0);
            return;
        }
        case BELOW:
            if (p.missing) w.missing(point);
            else w.copy(point, 0);
            return;
        case LAST: w.copy(point, (n - 1) * p.stride_x); return;
        case ABOVE:
            if (p.missing) w.missing(point);
            else w.copy(point, (n - 1) * p.stride_x);
            return;
    }
}

template <class T>
void point_2d(const s_interp_params& p, c_point_writer<T>& w, int64_t point, double fx, double fy) {
    int64_t gx, gy;
    const e_class cx = classify(fx, p.extent_x, gx), cy = classify(fy, p.extent_y, gy);
    // Unlike the one-dimensional case, LAST on either axis also yields the missing value here.
    if (p.missing && (cx != INSIDE || cy != INSIDE)) {
        w.missing(point);
        return;
    }
    s_axis_terms tx, ty;
    if (cx == INSIDE) inside_terms(fx, gx, p.extent_x, p.cubic, tx);
    else tx.single(cx == BELOW ? 0 : p.extent_x - 1);
    if (cy == INSIDE) inside_terms(fy, gy, p.extent_y, p.cubic, ty);
    else ty.single(cy == BELOW ? 0 : p.extent_y - 1);
    // With both axes pinned to an edge the point is a single element group, so no sum is needed.
    if (cx != INSIDE && cy != INSIDE) {
        w.copy(point, tx.index[0] * p.stride_x + ty.index[0] * p.stride_y);
        return;
    }
    w.weighted(point, tx, p.stride_x, &ty, p.stride_y, nullptr, 0);
}

// Linear weights only; the cubic parameter plays no part in three dimensions. outside is set but
// never cleared, so the caller starts it at false and collects the verdict of all three axes.
void trilinear_axis(double f, int64_t n, s_axis_terms& t, bool& outside) {
    int64_t g;
    const e_class c = classify(f, n, g);
    if (c == LAST || c == ABOVE) {
        t.single(n - 1);
        outside = true;
    } else if (c == BELOW) {
        t.single(0);
        outside = true;
    } else {
        t.n = 0;
        t.add(g, 1 - (f - double(g)));
        t.add(g + 1, f - double(g));
    }
}

template <class T>
void point_3d(const s_interp_params& p, c_point_writer<T>& w, int64_t point, double fx, double fy, double fz) {
    s_axis_terms tx, ty, tz;
    bool outside = false;
    trilinear_axis(fx, p.extent_x, tx, outside);
    trilinear_axis(fy, p.extent_y, ty, outside);
    trilinear_axis(fz, p.extent_z, tz, outside);
    if (outside && p.missing) {
        w.missing(point);
        return;
    }
    if (tx.n == 1 && ty.n == 1 && tz.n == 1) {
        w.copy(point, tx.index[0] * p.stride_x + ty.index[0] * p.stride_y + tz.index[0] * p.stride_z);
        return;
    }
    w.weighted(point, tx, p.stride_x, &ty, p.stride_y, &tz, p.stride_z);
}

// extra carries the address of the block as an integer; sf_interpolate stores it there.
const s_interp_params& params_of(const kernel_args* k) {
    return *reinterpret_cast<const s_interp_params*>(k->extra);
}

template <class T>
void interp_1d(const kernel_args* k) {
    const s_interp_params& p = params_of(k);
    c_point_writer<T> w(p);
    for (int64_t i = k->first; i < k->first + k->count; ++i) point_1d<T>(p, w, i, p.x[i]);
}

// k->first and k->count range over points, or over Y rows when grid is set. In a grid X varies
// fastest: with count_x = 3, row 2 and column 1 make point 7.
template <class T>
void interp_2d(const kernel_args* k) {
    const s_interp_params& p = params_of(k);
    c_point_writer<T> w(p);
    for (int64_t j = k->first; j < k->first + k->count; ++j) {
        if (!p.grid) {
            point_2d<T>(p, w, j, p.x[j], p.y[j]);
            continue;
        }
        for (int64_t i = 0; i < p.count_x; ++i) point_2d<T>(p, w, j * p.count_x + i, p.x[i], p.y[j]);
    }
}

// In a grid the outer range runs over Z planes, and the point number is (l x count_y + j) x
// count_x + i.
template <class T>
void interp_3d(const kernel_args* k) {
    const s_interp_params& p = params_of(k);
    c_point_writer<T> w(p);
    for (int64_t l = k->first; l < k->first + k->count; ++l) {
        if (!p.grid) {
            point_3d<T>(p, w, l, p.x[l], p.y[l], p.z[l]);
            continue;
        }
        for (int64_t j = 0; j < p.count_y; ++j)
            for (int64_t i = 0; i < p.count_x; ++i)
                point_3d<T>(p, w, (l * p.count_y + j) * p.count_x + i, p.x[i], p.y[j], p.z[l]);
    }
}

}  // namespace

#define TL_INTERP_TYPES(X, K)                                                                                 \
    X(K, uint8_t) X(K, int8_t) X(K, uint16_t) X(K, int16_t) X(K, uint32_t) X(K, int32_t) X(K, float)        \
        X(K, double) X(K, uint64_t) X(K, int64_t) X(K, s_complex) X(K, s_dcomplex)
#define TL_INTERP_ROW(K, T) &K<T>,
// sf_interpolate indexes these tables by type code, so the order in TL_INTERP_TYPES must follow
// the codes. The last four entries have no kernel.
const std::array<element_kernel, 16> interp_1d_table = {TL_INTERP_TYPES(TL_INTERP_ROW, interp_1d) nullptr, nullptr,
                                                        nullptr, nullptr};
const std::array<element_kernel, 16> interp_2d_table = {TL_INTERP_TYPES(TL_INTERP_ROW, interp_2d) nullptr, nullptr,
                                                        nullptr, nullptr};
const std::array<element_kernel, 16> interp_3d_table = {TL_INTERP_TYPES(TL_INTERP_ROW, interp_3d) nullptr, nullptr,
                                                        nullptr, nullptr};
#undef TL_INTERP_TYPES
#undef TL_INTERP_ROW

void sf_interpolate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_INTERPOLATE");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_numeric(a, 1);
    // The number of coordinate arguments, which is also the number of trailing dimensions
    // interpolated.
    const int32_t k = arg.n_args - 1;
    for (int32_t p = 2; p <= arg.n_args; ++p) {
        require_defined(arg.args[p - 1]->flags, p);
        check_pod(*arg.args[p - 1], p);
    }
    s_interp_params p{};
    alignas(16) uint8_t missing_value[16] = {};
    if (arg.keywords) {
        // The slot numbers are positions in kw_interpolate. The missing value is converted to the
        // array's type once, so the writer can copy its bytes; 16 bytes hold the largest element,
        // a double complex.
        c_data* missing = keyword_slot(arg, 3);
        if (is_defined(missing)) {
            check_scalar(*missing, keyword_position(3));
            check_numeric(*missing, keyword_position(3));
            convert_element(missing->type(), missing->address(), a.type(), missing_value);
            p.missing = missing_value;
        }
        c_data* cubic = keyword_slot(arg, 0);
        if (is_defined(cubic)) {
            double c = to_f8(*cubic, keyword_position(0));
            // A value outside -1 .. 0 becomes -1, so CUBIC = 1 selects -1 while -0.5 is kept. An
            // explicit 0 leaves linear interpolation in force.
            if (c < -1 || c > 0) c = -1;
            p.cubic = c;
        }
        int32_t grid = 0;
        keyword_flag(keyword_slot(arg, 2), grid);
        // With one coordinate vector the flag is dropped, so the result takes the shape of X.
        p.grid = grid != 0 && k > 1;
    }
    const c_dims& d = *a.dims;
    if (d.n_dims < uint32_t(k)) raise_error_arg(E_INVDIM, 1);
    // For dimensions [3, 5, 7] and two coordinates, first is 1: X runs over the 5, Y over the 7,
    // and each point delivers 3 elements.
    const uint32_t first = d.n_dims - uint32_t(k);

    // Coordinate conversions, released on every way out.
    struct s_scratch {
        c_byte_buffer buffer[3];
        ~s_scratch() {
            for (c_byte_buffer& b : buffer) b.release();
        }
    } held;
    c_byte_buffer* scratch = held.buffer;
    const double* coords[3] = {};
    int64_t counts[3] = {};
    for (int32_t i = 0; i < k; ++i) {
        c_data& c = *arg.args[i + 1];
        counts[i] = c.n_elements();
        coords[i] = static_cast<const double*>(data_as_type(c, DOUBLE, scratch[i], 0));
    }
    std::vector<int64_t> extents;
    for (uint32_t i = 0; i < first; ++i) extents.push_back(d.extent(i));
    // Without a grid the coordinates pair up element by element, so their counts must agree and
    // the points take the shape of X. A scalar X adds no dimension.
    if (!p.grid) {
        for (int32_t i = 1; i < k; ++i)
            if (counts[i] != counts[0]) raise_error_arg(E_SIZE, i + 2);
        c_data& x = *arg.args[1];
        if (x.is_array())
            for (uint32_t i = 0; i < x.dims->n_dims; ++i) extents.push_back(x.dims->extent(i));
    } else {
        for (int32_t i = 0; i < k; ++i) extents.push_back(counts[i]);
    }

    // The kernel reads its inputs while it writes, so a result cell that is also an argument gets
    // a separate cell, moved over at the end.
    bool in_temp = arg.result == &a;
    for (int32_t i = 0; i < k; ++i) in_temp = in_temp || arg.result == arg.args[i + 1];
    s_scoped_cell own;
    c_data& result = in_temp ? own.cell : *arg.result;
    if (extents.empty()) {
        result.set_scalar_zero(a.type());
    } else {
        const uint32_t n = count_without_trailing_ones(uint32_t(extents.size()), extents.data());
        result.make_array_extents(a.type(), n, extents.data(), true);
    }
    p.source = a.address();
    p.result = result.address();
    // Only the first k entries are read; the others may lie past the array's dimensions.
    const int64_t axes[3] = {first, first + 1, first + 2};
    p.extent_x = d.extent(uint32_t(axes[0]));
    p.stride_x = d.stride(uint32_t(axes[0]));
    if (k > 1) {
        p.extent_y = d.extent(uint32_t(axes[1]));
        p.stride_y = d.stride(uint32_t(axes[1]));
    }
    if (k > 2) {
        p.extent_z = d.extent(uint32_t(axes[2]));
        p.stride_z = d.stride(uint32_t(axes[2]));
    }
    p.count_x = counts[0];
    p.count_y = k > 1 ? counts[1] : 0;
    p.x = coords[0];
    p.y = coords[1];
    p.z = coords[2];
    kernel_args work{};
    // The outermost coordinate sets the kernel's range: Y rows or Z planes in a grid, otherwise
    // all the points, since the counts are then equal.
    work.count = counts[k - 1];
    work.extra = reinterpret_cast<uint64_t>(&p);
    const auto& table = k == 1 ? interp_1d_table : (k == 2 ? interp_2d_table : interp_3d_table);
    table[size_t(a.type())](&work);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
