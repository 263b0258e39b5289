/*
 * Computes the mean, variance, skewness, kurtosis, standard deviation and mean absolute deviation
 * of numeric data, over the whole array or along one dimension. The whole-array route is put
 * together from TOTAL and the array operators; the dimension route runs one kernel over lines of
 * elements, split over the worker pool when that pays. Both leave four planes in the order mean,
 * variance, skewness, kurtosis, with NaN in those not asked for. MEAN, VARIANCE, STDDEV, SKEWNESS
 * and KURTOSIS build a call frame for MOMENT and cut their one plane out of its result, apart from
 * the mean of a single element. MEANABSDEV works by itself through TOTAL and, on request, the
 * median.
 */
#include "arrays/moment.h"

#include "arrays/median.h"
#include "arrays/routine_frame.h"
#include "arrays/total.h"
#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tl {

// The order of names is the slot numbering used by the KW_ constants below, so a name added or
// moved here must be matched there.
const char* const kw_moment[] = {"dimension", "double", "kurtosis", "maxmoment", "mdev", "mean",
                                 "nan",       "sdev",   "skewness", "variance",  nullptr};
const char* const kw_mean[] = {"dimension", "double", "nan", nullptr};
const char* const kw_meanabsdev[] = {"double", "median", "nan", nullptr};

namespace {

// Slots of kw_moment. KW_MOMENT_SLOTS counts the names without the closing null and sizes the
// keyword array that moment_plane builds.
enum : int32_t {
    KW_DIMENSION = 0,
    KW_DOUBLE = 1,
    KW_KURTOSIS = 2,
    KW_MAXMOMENT = 3,
    KW_MDEV = 4,
    KW_MEAN = 5,
    KW_NAN = 6,
    KW_SDEV = 7,
    KW_SKEWNESS = 8,
    KW_VARIANCE = 9,
    KW_MOMENT_SLOTS = 10,
};
// Slots of kw_mean. moment_plane reads its caller's keywords with these for all five routines it
// serves, then moves them to the kw_moment slots.
enum : int32_t { KW_SHORT_DIMENSION = 0, KW_SHORT_DOUBLE = 1, KW_SHORT_NAN = 2 };
enum : int32_t { KW_MAD_DOUBLE = 0, KW_MAD_MEDIAN = 1, KW_MAD_NAN = 2 };

// A NaN with the sign clear and every fraction bit set; fill_nan writes it into the planes that
// hold no moment.
constexpr float nan_f4 = std::bit_cast<float>(uint32_t(0x7fffffff));
constexpr double nan_f8 = std::bit_cast<double>(uint64_t(0x7fffffffffffffff));

// How a kernel reads and writes its element types: W is the arithmetic (double or DCOMPLEX).
template <class T>
struct moment_element {
    using V = typename T::value;
    using W = double;
    // Integers beyond 2^53 in magnitude may be rounded here, since all sums run in double.
    static W read(V v) { return double(v); }
    // Whether the element is skipped under the NaN flag. Integer types have no NaN, so for them
    // the test is false at compile time.
    static bool left_out(V v, int32_t nan) {
        if constexpr (std::is_floating_point_v<V>)
            return nan && std::isnan(v);
        else
            return false;
    }
};
template <>
struct moment_element<c4> {
    using W = std::complex<double>;
    static W read(s_complex v) { return {double(v.re), double(v.im)}; }
    // One NaN part is enough to drop the whole complex element, so real and imaginary sums share
    // one count.
    static bool left_out(s_complex v, int32_t nan) { return nan && (std::isnan(v.re) || std::isnan(v.im)); }
};
template <>
struct moment_element<c8> {
    using W = std::complex<double>;
    static W read(s_dcomplex v) { return {v.re, v.im}; }
    static bool left_out(s_dcomplex v, int32_t nan) { return nan && (std::isnan(v.re) || std::isnan(v.im)); }
};

// How a kernel stores its results. Sums run in W, but store rounds to the result type, and later
// passes start again from the stored value through load and root.
template <class R>
struct moment_result;
template <>
struct moment_result<f4> {
    static float store(double v) { return float(v); }
    static double load(float v) { return v; }
    // Used to standardise the deviations, hence a double root of the stored variance; root_stored
    // below gives the SDEV output, rooted in the stored precision.
    static double root(float v) { return std::sqrt(double(v)); }
    static float root_stored(float v) { return std::sqrt(v); }
    static double magnitude(double d) { return std::fabs(d); }
};
template <>
struct moment_result<f8> {
    static double store(double v) { return v; }
    static double load(double v) { return v; }
    static double root(double v) { return std::sqrt(v); }
    static double root_stored(double v) { return std::sqrt(v); }
    static double magnitude(double d) { return std::fabs(d); }
};
template <>
struct moment_result<c4> {
    using W = std::complex<double>;
    static s_complex store(W v) { return {float(v.real()), float(v.imag())}; }
    static W load(s_complex v) { return {v.re, v.im}; }
    static W root(s_complex v) {
        // The root is taken in single precision and only then widened, unlike the f4 case, whose
        // root for standardising is taken in double.
        const std::complex<float> r = std::sqrt(std::complex<float>(v.re, v.im));
        return {r.real(), r.imag()};
    }
    static s_complex root_stored(s_complex v) { return store(root(v)); }
    static double magnitude(W d) { return std::hypot(d.real(), d.imag()); }
};
template <>
struct moment_result<c8> {
    using W = std::complex<double>;
    static s_dcomplex store(W v) { return {v.real(), v.imag()}; }
    static W load(s_dcomplex v) { return {v.re, v.im}; }
    static W root(s_dcomplex v) { return std::sqrt(W(v.re, v.im)); }
    static s_dcomplex root_stored(s_dcomplex v) { return store(root(v)); }
    static double magnitude(W d) { return std::hypot(d.real(), d.imag()); }
};

}  // namespace

template <class T, class R>
void moment_kernel(const kernel_args* k) {
    using E = moment_element<T>;
    using S = moment_result<R>;
    using W = typename E::W;
    using RV = typename R::value;
    const auto& p = *reinterpret_cast<const s_moment_args*>(k->extra);
    const auto* x = static_cast<const typename T::value*>(p.input);
    auto* planes = static_cast<RV*>(p.planes);
    const int64_t inner = p.inner, len = p.len, outer = p.outer, lines = inner * outer;
    // Lines first .. first + count - 1 (a part of a pool job); a count of 0 is every line.
    const int64_t s0 = k->count > 0 ? k->first : 0, s1 = k->count > 0 ? k->first + k->count : lines;
    const W three = W(3.0);
    // Calls body with the line number, which is also its index within a plane, and the line's
    // first element.
    auto each_line = [&](auto&& body) {
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t o = s / inner, i = s % inner;
            body(s, x + o * inner * len + i);
        }
    };
    // Copies just this part's lines of plane q to an output variable, so parts running at once
    // write separate ranges. A null output is skipped.
    auto copy_plane = [&](int q, void* out) {
        if (out) std::memcpy(static_cast<RV*>(out) + s0, planes + q * lines + s0, size_t(s1 - s0) * sizeof(RV));
    };
    // With inner 1 a line is contiguous in memory, so it is summed in one go.
    if (inner == 1) {
        each_line([&](int64_t s, const auto* line) {
            W sum = W(0);
            int64_t c = 0;
            for (int64_t j = 0; j < len; ++j) {
                if (E::left_out(line[j * inner], p.nan)) continue;
                sum += E::read(line[j * inner]);
                ++c;
            }
            // A line with all its elements left out divides 0 by 0, which makes its mean NaN.
            planes[s] = S::store(sum / W(double(c)));
        });
    } else {
        // Neighbouring lines side by side, a row at a time: each line's sum still runs along j.
        constexpr int64_t width = 512;
        // One accumulator per line of the run, on the stack; width bounds their size however large
        // inner is.
        W sums[width];
        int64_t counts[width];
        for (int64_t s = s0, run = 0; s < s1; s += run) {
            const int64_t o = s / inner, i0 = s % inner;
            // A run ends at the part's end, at the end of its block of inner lines, or after width
            // lines. The block limit matters because the next block's lines start len rows further
            // on. With inner 700 and 1400 lines the runs are 512, 188, 512 and 188.
            run = std::min({s1 - s, inner - i0, width});
            const auto* rows = x + o * inner * len + i0;
            for (int64_t i = 0; i < run; ++i) {
                sums[i] = W(0);
                counts[i] = 0;
            }
            for (int64_t j = 0; j < len; ++j) {
                const auto* row = rows + j * inner;
                // The flag is tested once per row, which keeps the plain loop free of branches;
                // counts stay 0 there, and the division below uses len instead.
                if (p.nan) {
                    for (int64_t i = 0; i < run; ++i) {
                        if (E::left_out(row[i], p.nan)) continue;
                        sums[i] += E::read(row[i]);
                        ++counts[i];
                    }
                } else {
                    for (int64_t i = 0; i < run; ++i) sums[i] += E::read(row[i]);
                }
            }
            for (int64_t i = 0; i < run; ++i)
                planes[s + i] = S::store(sums[i] / W(double(p.nan ? counts[i] : len)));
        }
    }
    // The mean is copied before the order test, so it is delivered even when nothing else is
    // computed.
    copy_plane(0, p.mean);
    if (p.order < 2) return;
    // A pass over the deviations of each line from its stored mean.
    auto deviations = [&](auto&& per_line) {
        each_line([&](int64_t s, const auto* line) {
            // The mean is read back as stored, so with a float result the deviations are taken
            // from the mean rounded to float.
            const W m = S::load(planes[s]);
            per_line(s, [&](auto&& use) {
                int64_t c = 0;
                for (int64_t j = 0; j < len; ++j) {
                    if (E::left_out(line[j * inner], p.nan)) continue;
                    use(E::read(line[j * inner]) - m);
                    ++c;
                }
                // The number of elements used goes back to per_line, which needs it as its
                // divisor.
                return c;
            });
        });
    };
    deviations([&](int64_t s, auto&& over) {
        W sum = W(0);
        const int64_t c = over([&](W d) { sum += d * d; });
        // The divisor is one less than the number of elements used: 2, 4, 6 has mean 4 and squares
        // 4 + 0 + 4 = 8, giving 8 / 2 = 4. For complex data d x d is the complex square, not the
        // squared magnitude, so the variance is complex as well.
        planes[lines + s] = S::store(sum / W(double(c - 1)));
    });
    copy_plane(1, p.variance);
    if (p.sdev) {
        auto* out = static_cast<RV*>(p.sdev);
        for (int64_t s = s0; s < s1; ++s) out[s] = S::root_stored(planes[lines + s]);
    }
    // Needs a pass of its own, as magnitudes cannot be derived from the squares. The divisor is
    // the full count here, and for complex data the imaginary part of the result is 0.
    if (p.mdev) {
        auto* out = static_cast<RV*>(p.mdev);
        deviations([&](int64_t s, auto&& over) {
            double sum = 0;
            const int64_t c = over([&](W d) { sum += S::magnitude(d); });
            out[s] = S::store(W(sum) / W(double(c)));
        });
    }
    if (p.order < 3) return;
    // q is the plane number: 2 is skewness, 3 kurtosis. Order 3 stops after skewness, order 4
    // makes a separate pass for each.
    for (int q = 2; q <= 3 && q < p.order; ++q) {
        deviations([&](int64_t s, auto&& over) {
            // One reciprocal per line standardises each deviation. For a real line whose
            // deviations are all 0 it is infinite, and 0 times infinity makes both moments NaN.
            const W u = W(1.0) / S::root(planes[lines + s]);
            W sum = W(0);
            const int64_t c = over([&](W d) {
                const W w = d * u;
                // The two groupings of the fourth power can round differently, so merging them may
                // change the last digits of a kurtosis.
                if (q == 2)
                    sum += (w * w) * w;
                else if (p.nan)
                    sum += ((w * w) * w) * w;
                else
                    sum += (w * w) * (w * w);
            });
            W value = sum / W(double(c));
            if (q == 3) value -= three;
            planes[q * lines + s] = S::store(value);
        });
        copy_plane(q, q == 2 ? p.skewness : p.kurtosis);
    }
}

// Each row gives the input type, the result type of the plain table and that of the DOUBLE table.
// The tables are indexed by type code, so the rows must stay in the order of those codes.
#define TL_MOMENT_KERNELS(X) \
    X(u1, f4, f8) X(i1, f4, f8) X(u2, f4, f8) X(i2, f4, f8) X(u4, f4, f8) X(i4, f4, f8) X(f4, f4, f8) \
        X(f8, f8, f8) X(u8, f4, f8) X(i8, f4, f8) X(c4, c4, c8) X(c8, c8, c8)
#define TL_PLAIN_ENTRY(T, R, RD) &moment_kernel<T, R>,
#define TL_DOUBLE_ENTRY(T, R, RD) &moment_kernel<T, RD>,
const type_kernel_table moment_kernels = {TL_MOMENT_KERNELS(TL_PLAIN_ENTRY)};
const type_kernel_table moment_double_kernels = {TL_MOMENT_KERNELS(TL_DOUBLE_ENTRY)};
#undef TL_PLAIN_ENTRY
#undef TL_DOUBLE_ENTRY

namespace {

// The element type a kernel of the chosen table writes for an input type.
int32_t kernel_result_type(int32_t type, bool double_table) {
    // Must agree with the macro rows above, because the result arrays are allocated with this type
    // before the kernel writes into them. DOUBLE input gives DOUBLE from either table.
    if (type == COMPLEX) return double_table ? DCOMPLEX : COMPLEX;
    if (type == DCOMPLEX) return DCOMPLEX;
    if (type == DOUBLE) return DOUBLE;
    return double_table ? DOUBLE : FLOAT;
}

// n counts elements; a complex one takes two NaNs, one for each part. Types other than FLOAT and
// COMPLEX are filled as doubles, so only the four floating types may be passed.
void fill_nan(int32_t type, void* data, int64_t n) {
    if (type == FLOAT || type == COMPLEX) {
        auto* f = static_cast<float*>(data);
        for (int64_t i = 0; i < n * (type == COMPLEX ? 2 : 1); ++i) f[i] = nan_f4;
    } else {
        auto* f = static_cast<double*>(data);
        for (int64_t i = 0; i < n * (type == DCOMPLEX ? 2 : 1); ++i) f[i] = nan_f8;
    }
}

// Turns the DOUBLE keyword into three states: 1 when set, -1 when given as zero, 0 when the flag
// is still negative after the lookup. An explicit zero must stay distinct because it asks for
// narrowing of double data.
int32_t double_state_of(const c_data* cell) {
    int32_t flag = -1;
    keyword_flag(cell, flag);
    return flag < 0 ? 0 : (flag ? 1 : -1);
}

// Builds the frame for calling another routine from here, sharing the caller's heap, session and
// machine. It keeps only pointers to args, keywords and result, so these must outlive the call.
c_arg child_frame(c_arg& arg, int32_t n_args, c_data** args, int32_t n_keywords, c_data** keywords, c_data& result) {
    c_arg frame;
    frame.init();
    frame.n_args = n_args;
    frame.args = args;
    frame.n_keywords = n_keywords;
    frame.keywords = keywords;
    frame.result = &result;
    frame.heap = arg.heap;
    frame.session = arg.session;
    frame.machine = arg.machine;
    return frame;
}

// TOTAL(x) with the caller's DOUBLE and NAN cells; `size`, when given, receives the count used.
void total_of(c_arg& arg, c_data& x, c_data* double_cell, c_data* nan_cell, c_data* size, c_data& out) {
    c_data* keywords[9] = {};
    // These indices are TOTAL's own keyword slots and have nothing to do with the KW_ constants
    // above.
    keywords[1] = double_cell;
    keywords[3] = nan_cell;
    keywords[5] = size;
    c_data* args[1] = {&x};
    c_arg frame = child_frame(arg, 1, args, 9, keywords, out);
    sf_total(frame);
}

// The moment cells of the whole-array form.
struct s_moment_cells {
    // count, dev, sq and the two scratch cells are working storage that is overwritten along the
    // way; the others hold finished moments, which sf_moment moves to the output variables.
    s_scoped_cell count, mean, variance, skewness, kurtosis, sdev, mdev, dev, sq, scratch, scratch2;
};

// Computes moments up to order and puts the first `stored` of them into a four-element result. It
// lowers `stored` when the higher moments are undefined, and sets final_early when a single
// element leaves nothing beyond the mean to compute.
void whole_array_moments(c_arg& arg, c_data& x, c_data* double_cell, c_data* nan_cell, int32_t order,
                         int32_t& stored, bool want_mdev, s_moment_cells& w, c_data& result, bool& final_early) {
    s_op_context& cx = op_context(arg.machine);
    // Starts as the element count; each TOTAL below that is given this cell puts the number of
    // elements it used there, so later divisions follow the NaN handling.
    w.count.cell.set_storage_kind(STORAGE_LOCAL);
    w.count.cell.set_long64(x.n_elements());
    // The sum passes through scratch, so `of` must be another cell, while `into` may be scratch
    // itself, as the kurtosis step does.
    auto total_over_count = [&](c_data& of, c_data& into) {
        total_of(arg, of, double_cell, nan_cell, &w.count.cell, w.scratch.cell);
        bin_div(cx, w.scratch.cell, w.count.cell, into, 1);
    };
    total_over_count(x, w.mean.cell);
    const int32_t type = w.mean.cell.type();
    // The type of the mean decides the type of the whole result; the loop at the end demands the
    // same of the other moments.
    if (type != FLOAT && type != DOUBLE && type != COMPLEX && type != DCOMPLEX) raise_error(E_INTERN);
    const int64_t size = type_size(type);
    result.make_vector(type, 4, false);
    auto* bytes = static_cast<uint8_t*>(result.address());
    std::memcpy(bytes, w.mean.cell.address(), size_t(size));
    // The last three elements start as NaN, so a moment that is not copied in later needs no
    // further handling.
    fill_nan(type, bytes + size, 3);
    // With one element the variance divisor would be 0, so the mean and three NaNs are the final
    // answer.
    if (x.n_elements() == 1) {
        final_early = true;
        return;
    }
    if (order >= 2) {
        bin_sub(cx, x, w.mean.cell, w.dev.cell, 1);
        bin_mul(cx, w.dev.cell, w.dev.cell, w.sq.cell, 1);
        total_of(arg, w.sq.cell, double_cell, nan_cell, &w.count.cell, w.scratch.cell);
        w.scratch2.cell.set_long64(to_i8(w.count.cell) - 1);
        bin_div(cx, w.scratch.cell, w.scratch2.cell, w.variance.cell, 1);
        // Taken whether or not SDEV was asked for, as the higher moments divide by it.
        una_sqrt(cx, w.variance.cell, w.sdev.cell);
        if (want_mdev) {
            // Must come before the skewness step, which replaces dev by the standardised
            // deviations.
            una_abs(cx, w.dev.cell, w.scratch2.cell);
            total_over_count(w.scratch2.cell, w.mdev.cell);
        }
        if (order >= 3) {
            // Without spread the deviations cannot be standardised. Limiting stored to 2 keeps the
            // copy loop away from the skewness and kurtosis cells, which were never filled, and
            // leaves NaN in their places.
            if (w.sdev.cell.is_zero()) {
                stored = std::min(stored, 2);
            } else {
                bin_div(cx, w.dev.cell, w.sdev.cell, w.scratch2.cell, 1);
                // From here dev holds w = deviation / sdev, and sq is refilled with w squared; the
                // cube is w x sq and the fourth power sq x sq.
                w.dev.cell.move(w.scratch2.cell);
                bin_mul(cx, w.dev.cell, w.dev.cell, w.sq.cell, 1);
                bin_mul(cx, w.dev.cell, w.sq.cell, w.scratch2.cell, 1);
                total_over_count(w.scratch2.cell, w.skewness.cell);
                if (order == 4) {
                    bin_mul(cx, w.sq.cell, w.sq.cell, w.scratch2.cell, 1);
                    total_over_count(w.scratch2.cell, w.scratch.cell);
                    // Subtracted as FLOAT, the narrowest result type, so that a FLOAT kurtosis
                    // keeps the type checked below.
                    s_scoped_cell three;
                    three.cell.set_float(3.0f);
                    bin_sub(cx, w.scratch.cell, three.cell, w.kurtosis.cell, 1);
                }
            }
        }
    }
    c_data* moments[3] = {&w.variance.cell, &w.skewness.cell, &w.kurtosis.cell};
    // Only the moments MAXMOMENT covers reach the result. With MAXMOMENT 2 and a KURTOSIS variable
    // all four are computed, but just the variance joins the mean here.
    for (int32_t q = 1; q < stored && q <= 3; ++q) {
        c_data& m = *moments[q - 1];
        if (m.type() != type) raise_error(E_INTERN);
        std::memcpy(bytes + q * size, m.address(), size_t(size));
    }
}

// Every line is one part's whole work, so the lines may be cut among the pool's parts freely.
void run_moment_lines(c_arg& arg, element_kernel kernel, s_moment_args& record, int64_t lines) {
    const int64_t elements = lines * record.len;
    int32_t parts = 1;
    int64_t chunk = lines;
    c_tpool& pool = frame_pool(arg);
    // A line pass is a few operations an element, several passes: the binary operators' row.
    if (lines > 1) tpool_plan(TPOOL_PLAN_BINARY, elements, &parts, &chunk);
    if (parts > pool.worker_count()) parts = pool.worker_count();
    // A part needs at least one line, because the kernel takes a count of 0 to mean every line.
    if (parts > lines) parts = int32_t(lines);
    if (parts <= 1) {
        // Run directly, with the zeroed count telling the kernel to do every line.
        kernel_args k{};
        k.extra = reinterpret_cast<uint64_t>(&record);
        kernel(&k);
        return;
    }
    s_kernel_step step{};
    // The kernel finds its input and outputs through the record in extra, so the pool has no
    // scratch to supply.
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = reinterpret_cast<uint64_t>(&record);
    s_worker_job job{};
    job.count = lines;
    // Recomputed from the capped number of parts and rounded up so that they cover every line: 10
    // lines in 4 parts give 3, and 4 x 3 reaches 12.
    job.chunk = (lines + parts - 1) / parts;
    job.element_size = 8;
    job.step_count = 1;
    job.parts = parts;
    job.steps = &step;
    // step, job and the caller's record are on the stack, and the planes are read straight after
    // this call, so the code depends on the work being finished when it returns.
    tpool_submit(pool, job);
}

void dimension_moments(c_arg& arg, c_data& x, uint32_t dimension, int32_t double_state, int32_t nan, int32_t order,
                       int32_t stored, c_data* const* outputs, s_moment_cells& w, c_data& result) {
    const int32_t type = x.type();
    const c_dims& d = *x.dims;
    const uint32_t m = d.n_dims, axis = dimension - 1;
    // rt is the type the caller is to receive, kt the one the kernel writes. They differ, for
    // example, when DOUBLE=0 is given with double data, and the end of this function converts.
    const int32_t rt = float_result_type(promote_types(type, FLOAT), double_state);
    const bool double_table = double_state == 1;
    const int32_t kt = kernel_result_type(type, double_table);
    std::vector<int64_t> extents;
    for (uint32_t i = 0; i < m; ++i)
        if (i != axis) extents.push_back(d.extent(i));
    // The result keeps the other extents and adds a last one of 4, the slowest to vary, so each
    // moment is one contiguous plane as the kernel expects. An array of 3, 4, 5 along its second
    // dimension gives 3, 5, 4.
    extents.push_back(4);
    s_moment_args record{};
    record.inner = d.stride(axis);
    record.len = d.extent(axis);
    record.outer = d.count / record.inner / record.len;
    record.nan = nan;
    record.order = order;
    record.input = x.address();
    result.make_array_extents(kt, m, extents.data(), false);
    record.planes = result.address();
    c_data* cells[6] = {&w.mean.cell, &w.variance.cell, &w.skewness.cell, &w.kurtosis.cell, &w.sdev.cell,
                        &w.mdev.cell};
    void** slots[6] = {&record.mean, &record.variance, &record.skewness, &record.kurtosis, &record.sdev,
                       &record.mdev};
    for (int i = 0; i < 6; ++i) {
        // An output not asked for keeps its null pointer in the record, and the kernel then skips
        // it.
        if (!outputs[i]) continue;
        // The first m - 1 extents leave out the closing 4, giving the shape of a single plane.
        cells[i]->make_array_extents(kt, m - 1, extents.data(), false);
        *slots[i] = cells[i]->address();
    }
    const int64_t lines = record.inner * record.outer;
    run_moment_lines(arg, (double_table ? moment_double_kernels : moment_kernels)[size_t(type)], record, lines);
    // Covers planes the kernel did not write as well as those it computed only for an output
    // variable. With 15 lines and stored 2, the 30 elements from index 30 on become NaN.
    if (stored < 4)
        fill_nan(kt, static_cast<uint8_t*>(result.address()) + stored * lines * type_size(kt), (4 - stored) * lines);
    if (kt != rt) {
        // DOUBLE=0 on DOUBLE or DCOMPLEX data: the kernel's values narrowed afterwards.
        s_scoped_cell narrowed;
        convert_to_type(result, rt, narrowed.cell);
        result.move(narrowed.cell);
        for (int i = 0; i < 6; ++i) {
            if (!outputs[i]) continue;
            convert_to_type(*cells[i], rt, narrowed.cell);
            cells[i]->move(narrowed.cell);
        }
    }
}

}  // namespace

// Checks the argument and keywords, works out how many moments are needed, takes the whole-array
// or the dimension route, and moves the results out. Nothing is moved to the caller's variables
// until all moments have been computed.
void sf_moment(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MOMENT");
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_numeric(x, 1);
    const uint32_t m = x.is_array() ? x.dims->n_dims : 0;
    c_data* double_cell = nullptr;
    c_data* nan_cell = nullptr;
    int32_t nan = 0, double_state = 0;
    int64_t most = 4;
    uint32_t dimension = 0;
    // Output variables in the order they are written: MEAN, VARIANCE, SKEWNESS, KURTOSIS, SDEV, MDEV.
    c_data* outputs[6] = {};
    if (arg.keywords) {
        double_cell = keyword_slot(arg, KW_DOUBLE);
        nan_cell = keyword_slot(arg, KW_NAN);
        // Integer data holds no NaN, so the flag is dropped for it.
        nan = keyword_is_set(nan_cell) && !type_is_integer(x.type()) ? 1 : 0;
        double_state = double_state_of(double_cell);
        c_data* mm = keyword_slot(arg, KW_MAXMOMENT);
        if (mm && is_defined(mm)) {
            most = to_i8(*mm);
            if (most < 1 || most > 4) raise_error_arg(E_RANGE, keyword_position(KW_MAXMOMENT));
        }
        c_data* dim = keyword_slot(arg, KW_DIMENSION);
        if (dim && is_defined(dim)) {
            const int32_t dv = to_i4_strict(*dim, keyword_position(KW_DIMENSION));
            // 0 is accepted and means the whole array; a scalar has no dimensions, so 0 is the
            // only value it allows.
            if (dv < 0 || uint32_t(dv) > m) raise_error_arg(E_INVDIM, keyword_position(KW_DIMENSION));
            // Along the only dimension of a vector there is a single line, which is the whole
            // array, so that route is used.
            dimension = m == 1 ? 0 : uint32_t(dv);
        }
        const int32_t slots[6] = {KW_MEAN, KW_VARIANCE, KW_SKEWNESS, KW_KURTOSIS, KW_SDEV, KW_MDEV};
        for (int i = 0; i < 6; ++i) {
            c_data* cell = keyword_slot(arg, slots[i]);
            if (arg_is_other_variable(cell, arg.result)) outputs[i] = cell;
        }
    }
    // The lowest order that yields each output variable asked for. SDEV and MDEV count as order 2
    // because they are made from the variance and the deviations in that step.
    int32_t need = 1;
    if (outputs[3])
        need = 4;
    else if (outputs[2])
        need = 3;
    else if (outputs[1] || outputs[4] || outputs[5])
        need = 2;
    // order is how far to compute, stored how many moments the result shows. MAXMOMENT 1 with a
    // SKEWNESS variable gives order 3 and stored 1.
    const int32_t order = std::max(int32_t(most), need);
    int32_t stored = int32_t(most);

    s_moment_cells w;
    s_scoped_cell result;
    // A single element takes the whole-array route even when a dimension was given, so its result
    // is a plain four-element vector.
    if (dimension == 0 || x.n_elements() == 1) {
        bool final_early = false;
        whole_array_moments(arg, x, double_cell, nan_cell, order, stored, outputs[5] != nullptr, w, result.cell,
                            final_early);
        // On this path only the four-element result is handed back.
        if (final_early) {
            arg.result->move(result.cell);
            return;
        }
    } else {
        dimension_moments(arg, x, dimension, double_state, nan, order, stored, outputs, w, result.cell);
    }
    c_data* cells[6] = {&w.mean.cell, &w.variance.cell, &w.skewness.cell, &w.kurtosis.cell, &w.sdev.cell,
                        &w.mdev.cell};
    for (int i = 0; i < 6; ++i)
        if (outputs[i]) outputs[i]->move(*cells[i]);
    // For integer input the result becomes FLOAT unless DOUBLE is set, whatever type the
    // arithmetic chose. The output variables were moved out above and are not converted here.
    if (type_is_integer(x.type()) && double_state != 1 && result.cell.type() != FLOAT) {
        s_scoped_cell narrowed;
        convert_to_type(result.cell, FLOAT, narrowed.cell);
        result.cell.move(narrowed.cell);
    }
    arg.result->move(result.cell);
}

namespace {

// MOMENT with MAXMOMENT `order` and the caller's DIMENSION, DOUBLE and NAN, then plane `plane` of
// its result (square roots of it for STDDEV).
void moment_plane(c_arg& arg, const char* name, int32_t order, int32_t plane, bool root) {
    c_routine_name_scope guard(arg, name);
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_numeric(x, 1);
    s_scoped_cell most, moments, result;
    most.cell.set_long(order);
    // The output slots stay null, so MOMENT computes no further than the MAXMOMENT passed here.
    c_data* keywords[KW_MOMENT_SLOTS] = {};
    if (arg.keywords) {
        keywords[KW_DIMENSION] = keyword_slot(arg, KW_SHORT_DIMENSION);
        keywords[KW_DOUBLE] = keyword_slot(arg, KW_SHORT_DOUBLE);
        keywords[KW_NAN] = keyword_slot(arg, KW_SHORT_NAN);
    }
    keywords[KW_MAXMOMENT] = &most.cell;
    c_data* args[1] = {&x};
    c_arg frame = child_frame(arg, 1, args, KW_MOMENT_SLOTS, keywords, moments.cell);
    try {
        sf_moment(frame);
    } catch (c_error& e) {
        // The DIMENSION MOMENT refuses is this routine's own keyword: the error is this routine's,
        // so the message can name the value the caller gave.
        if (e.code != E_INVDIM || !e.has(ERROR_ARG_INDEX) || e.arg_index != keyword_position(KW_DIMENSION)) throw;
        const c_routine_name_scope own(arg, name);
        raise_error_arg(E_INVDIM, keyword_position(KW_SHORT_DIMENSION));
    }
    const int32_t type = moments.cell.type();
    if (type != FLOAT && type != DOUBLE && type != COMPLEX && type != DCOMPLEX) raise_error(E_NEVER);
    // The last extent of the moments is 4, so a quarter of the elements is one plane. For a 3, 4,
    // 5 array along dimension 2 that is 15 of 60, and the variance starts at element 15.
    const int64_t per_plane = moments.cell.n_elements() / 4, size = type_size(type);
    const auto* from = static_cast<const uint8_t*>(moments.cell.address()) + plane * per_plane * size;
    // The whole-array form has one dimension, and dropping it leaves no extents, so a scalar is
    // made instead.
    if (per_plane == 1) {
        result.cell.set_scalar_zero(type);
    } else {
        const c_dims& d = *moments.cell.dims;
        result.cell.make_array_extents(type, d.n_dims - 1, d.extents(), false);
    }
    void* to = result.cell.address();
    std::memcpy(to, from, size_t(per_plane * size));
    // The roots replace the copied variances in place, in the precision of the result type.
    if (root) {
        for (int64_t i = 0; i < per_plane; ++i) {
            switch (type) {
                case FLOAT: static_cast<float*>(to)[i] = std::sqrt(static_cast<float*>(to)[i]); break;
                case DOUBLE: static_cast<double*>(to)[i] = std::sqrt(static_cast<double*>(to)[i]); break;
                case COMPLEX: {
                    auto& e = static_cast<s_complex*>(to)[i];
                    const std::complex<float> r = std::sqrt(std::complex<float>(e.re, e.im));
                    e = {r.real(), r.imag()};
                    break;
                }
                default: {
                    auto& e = static_cast<s_dcomplex*>(to)[i];
                    const std::complex<double> r = std::sqrt(std::complex<double>(e.re, e.im));
                    e = {r.real(), r.imag()};
                }
            }
        }
    }
    arg.result->move(result.cell);
}

}  // namespace

// A single element is its own mean, so it is just converted to the result type. An undefined
// argument fails the test and goes on to moment_plane, which raises the error.
void sf_mean(c_arg& arg) {
    c_data& x = *arg.args[0];
    if (is_defined(&x) && x.n_elements() == 1) {
        c_routine_name_scope guard(arg, "SF_MEAN");
        check_numeric(x, 1);
        const int32_t state = arg.keywords ? double_state_of(keyword_slot(arg, KW_SHORT_DOUBLE)) : 0;
        s_scoped_cell result;
        convert_to_type(x, float_result_type(promote_types(x.type(), FLOAT), state), result.cell);
        // A one-element array is reduced to a scalar, the form moment_plane also returns when a
        // plane has one element.
        if (result.cell.is_array()) {
            s_scoped_cell scalar;
            take_single_element(result.cell, scalar.cell);
            result.cell.move(scalar.cell);
        }
        arg.result->move(result.cell);
        return;
    }
    moment_plane(arg, "SF_MEAN", 1, 0, false);
}
// Each routine asks for the lowest MAXMOMENT that yields its plane, planes counting from 0. STDDEV
// uses the variance plane and takes its root.
void sf_variance(c_arg& arg) { moment_plane(arg, "SF_VARIANCE", 2, 1, false); }
void sf_stddev(c_arg& arg) { moment_plane(arg, "SF_STDDEV", 2, 1, true); }
void sf_skewness(c_arg& arg) { moment_plane(arg, "SF_SKEWNESS", 3, 2, false); }
void sf_kurtosis(c_arg& arg) { moment_plane(arg, "SF_KURTOSIS", 4, 3, false); }

// Averages the magnitudes of the deviations from the mean, or from the median with MEDIAN set. For
// 1, 2, 9 the mean is 4 and the result (3 + 2 + 5) / 3 = 3.33; the median is 2 and gives (1 + 0 +
// 7) / 3 = 2.67.
void sf_meanabsdev(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MEANABSDEV");
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_numeric(x, 1);
    c_data* double_cell = keyword_slot(arg, KW_MAD_DOUBLE);
    c_data* nan_cell = keyword_slot(arg, KW_MAD_NAN);
    const bool use_median = keyword_is_set(keyword_slot(arg, KW_MAD_MEDIAN));
    const bool nan = keyword_is_set(nan_cell);
    if (use_median) check_pod(x, 1);
    s_op_context& cx = op_context(arg.machine);
    s_scoped_cell count, centre, sum, dev, magnitude, result;
    count.cell.set_storage_kind(STORAGE_LOCAL);
    count.cell.set_long64(x.n_elements());
    // With NAN set this sum is needed even for the median, as TOTAL is what brings count down to
    // the elements used; the centre found here is then replaced.
    if (!use_median || nan) {
        total_of(arg, x, double_cell, nan_cell, &count.cell, sum.cell);
        bin_div(cx, sum.cell, count.cell, centre.cell, 1);
    }
    if (use_median) {
        s_scoped_cell even;
        even.cell.set_long(1);
        c_data* keywords[3] = {nullptr, double_cell, &even.cell};
        c_data* args[1] = {&x};
        c_arg frame = child_frame(arg, 1, args, 3, keywords, centre.cell);
        sf_median(frame);
    }
    bin_sub(cx, x, centre.cell, dev.cell, 1);
    una_abs(cx, dev.cell, magnitude.cell);
    // No size cell is passed, so count keeps the number from the sum over x and serves as the
    // divisor below.
    total_of(arg, magnitude.cell, double_cell, nan_cell, nullptr, sum.cell);
    bin_div(cx, sum.cell, count.cell, result.cell, 1);
    arg.result->move(result.cell);
}

}  // namespace tl
