/*
 * Counts how many elements of an array fall into equal-width bins, and can also return the members
 * of each bin, the bin start values and the bounds used. sf_histogram reads the keywords into
 * s_histogram_request and cells of the data's type, finds missing bounds, and dispatches on the
 * type to histogram_of. That function settles min, max, binsize and nbins, runs histogram_kernel
 * with 32-bit or 64-bit counts, and stores the outputs. The order matters: caller variables are
 * overwritten after the data and INPUT have been read.
 */
#include "arrays/histogram.h"

#include "arrays/min_max.h"
#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"
#include "ops/int_wrap.h"
#include "ops/op_context.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tl {

const char* const kw_histogram[] = {"binsize", "input", "l64",  "locations", "max",             "min",
                                    "nan",     "nbins", "omax", "omin",      "reverse_indices", nullptr};

namespace {

enum : int32_t {
    KW_BINSIZE = 0,
    KW_INPUT = 1,
    KW_L64 = 2,
    KW_LOCATIONS = 3,
    KW_MAX = 4,
    KW_MIN = 5,
    KW_NAN = 6,
    KW_NBINS = 7,
    KW_OMAX = 8,
    KW_OMIN = 9,
    KW_REVERSE_INDICES = 10,
};

// The arithmetic of the bin geometry and the bin index for each element type.
template <class V>
struct histogram_wide {
    using type = int32_t;
};
// Types without a specialization here compute in int32_t, so BYTE data from 0 to 255 can have 255
// - 0 + 1 = 256 bins.
template <>
struct histogram_wide<uint32_t> {
    using type = uint32_t;
};
template <>
struct histogram_wide<uint64_t> {
    using type = uint64_t;
};
template <>
struct histogram_wide<int64_t> {
    using type = int64_t;
};
template <>
struct histogram_wide<float> {
    using type = float;
};
template <>
struct histogram_wide<double> {
    using type = double;
};

// The integer arithmetic of the bin geometry and the bin index wraps in the width of W, as the
// processor's does; the most negative value over -1 wraps too, and a divisor that the narrowing to
// W made 0 gives the quotient 0 (a bin size of 0, which the checks then refuse).
template <class W>
inline W wide_sub(W a, W b) {
    if constexpr (std::is_floating_point_v<W>) return a - b;
    else return wrap_sub(a, b);
}
template <class W>
inline W wide_add(W a, W b) {
    if constexpr (std::is_floating_point_v<W>) return a + b;
    else return wrap_add(a, b);
}
template <class W>
inline W wide_div(W a, W b) {
    if constexpr (std::is_floating_point_v<W>) return a / b;
    else return b == W(0) ? W(0) : int_quotient(a, b);
}

// The bin of x (already within [min, max]) as an unsigned 64-bit index; a real quotient outside
// the index range gives the largest index, which never counts, and so does a difference that
// wrapped negative.
template <class V>
inline uint64_t bin_index(V x, V min, V binsize) {
    using W = typename histogram_wide<V>::type;
    if constexpr (std::is_floating_point_v<V>) {
        const V q = std::floor((x - min) / binsize);
        return q >= V(0) && q < V(9.2e18) ? uint64_t(q) : std::numeric_limits<uint64_t>::max();
    } else {
        // For min 2 and bin size 2, x = 7 gives 5 / 2 = bin 2. A negative quotient becomes a huge
        // unsigned index, which the kernel's k < bins test rejects.
        return uint64_t(wide_div(wide_sub(W(x), W(min)), W(binsize)));
    }
}

// A real or integer quotient truncated toward zero to 64 bits; values out of range give -1.
template <class W>
int64_t truncate_count(W v) {
    if constexpr (std::is_floating_point_v<W>) {
        // The negated form also sends NaN to -1, and histogram_of refuses a count below 1.
        if (!(v > W(-9.2e18) && v < W(9.2e18))) return -1;
        return int64_t(v);
    } else {
        return int64_t(v);
    }
}

// min <= v <= max, quietly for a NaN.
template <class V>
inline bool within(V v, V min, V max) {
    if constexpr (std::is_floating_point_v<V>)
        return std::islessequal(min, v) && std::islessequal(v, max);
    else
        return min <= v && v <= max;
}

}  // namespace

template <class T, class R>
void histogram_kernel(int64_t count, const void* data, typename T::value min, typename T::value max,
                      typename T::value binsize, int64_t nbins, c_data& hist, c_data* rev) {
    using V = typename T::value;
    using C = typename R::value;
    const V* x = static_cast<const V*>(data);
    // The counts are incremented in place and have to start at zero; rev is instead written in
    // full.
    hist.make_vector(R::code, nbins, false);
    C* h = static_cast<C*>(hist.address());
    const uint64_t bins = uint64_t(nbins);
    // Elements inside [min, max] can still fall past the last bin, so counted tracks what was
    // really binned; it sizes rev.
    int64_t counted = 0;
    for (int64_t i = 0; i < count; ++i) {
        const V v = x[i];
        if (!within(v, min, max)) continue;
        const uint64_t k = bin_index(v, min, binsize);
        if (k < bins) {
            ++h[k];
            ++counted;
        }
    }
    if (!rev) return;
    // rev holds nbins + 1 offsets, then the subscripts grouped by bin. For {5, 6, 5} with min 5,
    // bin size 1 and 2 bins it is {3, 5, 6, 0, 2, 1}: bin 0 occupies elements 3 to 4, bin 1
    // element 5.
    std::vector<int64_t> cursor(size_t(nbins + 1));
    rev->make_vector(R::code, nbins + 1 + counted, true);
    C* r = static_cast<C*>(rev->address());
    cursor[0] = nbins + 1;
    r[0] = C(cursor[0]);
    for (int64_t k = 0; k < nbins; ++k) {
        cursor[size_t(k + 1)] = cursor[size_t(k)] + int64_t(h[k]);
        r[k + 1] = C(cursor[size_t(k + 1)]);
    }
    // The tests have to match the counting pass exactly, or the cursors would run past their bins.
    // Going through the data in order leaves the subscripts ascending within a bin.
    for (int64_t i = 0; i < count; ++i) {
        const V v = x[i];
        if (!within(v, min, max)) continue;
        const uint64_t k = bin_index(v, min, binsize);
        if (k < bins) r[cursor[size_t(k)]++] = C(i);
    }
}

// Drives both the instantiations and the switch in sf_histogram, so a type added here reaches
// both.
#define TL_HISTOGRAM_TYPES(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8)
#define TL_INSTANTIATE(T)                                                                                   \
    template void histogram_kernel<T, i4>(int64_t, const void*, T::value, T::value, T::value, int64_t, c_data&, \
                                          c_data*);                                                         \
    template void histogram_kernel<T, i8>(int64_t, const void*, T::value, T::value, T::value, int64_t, c_data&, \
                                          c_data*);
TL_HISTOGRAM_TYPES(TL_INSTANTIATE)
#undef TL_INSTANTIATE

namespace {

// What the keywords asked for. Bounds and bin size travel in cells of their own, and the flags
// tell whether those hold a given value. nbins_given stays false for NBINS = 0.
struct s_histogram_request {
    bool min_given = false, max_given = false, binsize_given = false, nbins_given = false;
    int64_t nbins = 0;
    int32_t nan = 0;
    bool l64 = false;
};

template <class T>
void histogram_of(c_arg& arg, c_data& x, s_histogram_request& q, c_data& min_cell, c_data& max_cell,
                  c_data& binsize_cell, c_data& result) {
    using V = typename T::value;
    using W = typename histogram_wide<V>::type;
    constexpr bool is_byte = T::code == BYTE;
    V min = *static_cast<V*>(min_cell.address());
    V max = *static_cast<V*>(max_cell.address());
    V binsize = q.binsize_given ? *static_cast<V*>(binsize_cell.address()) : V(1);
    // A bin size derived from NBINS is NBINS's fault, a given one BINSIZE's.
    const int32_t binsize_source = keyword_position(q.binsize_given ? KW_BINSIZE : KW_NBINS);
    auto require_positive = [&](V b) {
        // The negated test refuses a NaN bin size as well.
        if (std::is_unsigned_v<V> ? b == V(0) : !(b > V(0))) raise_error_arg(E_RANGE, binsize_source);
    };
    // A lower bound above the upper one is refused for unsigned data too, not wrapped.
    auto require_ordered = [&] {
        // Without this, 3 - 5 in 32-bit unsigned arithmetic would be 4294967294 and pass for a
        // valid range. The error names MIN if given, then MAX, then the data.
        if (std::is_unsigned_v<V> && min > max)
            raise_error_arg(E_RANGE, q.min_given ? keyword_position(KW_MIN) : q.max_given ? keyword_position(KW_MAX) : 1);
    };
    auto capped_max = [&]() -> V {
        if constexpr (std::is_floating_point_v<V>) {
            // The upper end of the last bin: 3 bins of 2 from 0 give 6. A value equal to it has
            // index 3 and is dropped by the kernel.
            const V top = V(q.nbins) * binsize + min;
            return top > std::numeric_limits<V>::max() ? std::numeric_limits<V>::max() : top;
        } else {
            // Formed wide enough not to wrap, then saturated at the type's largest value.
            const __int128 top = __int128(q.nbins) * __int128(binsize) + __int128(min);
            const __int128 most = __int128(std::numeric_limits<V>::max());
            return V(top > most ? most : top);
        }
    };
    int64_t nbins = 0;
    const bool max_counts = q.max_given || is_byte;
    if (q.binsize_given && q.nbins_given) {  // E
        nbins = q.nbins;
        require_positive(binsize);
        // BYTE keeps 255 here, as MAX cannot be given together with BINSIZE and NBINS.
        if (!is_byte) max = capped_max();
    } else if (q.nbins_given) {  // C, D
        nbins = q.nbins;
        require_ordered();
        if (nbins > 1) {
            // Dividing by nbins - 1 puts max at the start of the last bin: 0 to 100 in 5 bins
            // gives 25, with starts 0, 25, 50, 75, 100. One bin would divide by zero and is
            // handled apart.
            binsize = V(wide_div(wide_sub(W(max), W(min)), W(nbins - 1)));
        } else {
            binsize = V(wide_add(wide_sub(W(max), W(min)), W(1)));
        }
        // More bins than the range has steps truncates to 0, as in 255 / 299; BYTE then takes the
        // whole range as its bin size.
        if (is_byte && binsize == V(0)) binsize = V(max - min);
        require_positive(binsize);
        // Otherwise max stays at the maximum found in the data, and OMAX reports that.
        if (max_counts) max = capped_max();
    } else if (q.binsize_given) {  // B
        require_positive(binsize);
        require_ordered();
        // 0 to 10 with bin size 4 gives 2 + 1 = 3 bins.
        nbins = truncate_count(wide_add(wide_div(wide_sub(W(max), W(min)), W(binsize)), W(1)));
    } else {  // A
        require_ordered();
        nbins = truncate_count(wide_add(wide_sub(W(max), W(min)), W(1)));
    }
    if (nbins < 1) raise_error_arg(E_RANGE, q.nbins_given ? keyword_position(KW_NBINS) : 1);
    const int64_t n = x.n_elements();
    // Counts and subscripts that could pass 2^31 - 1 are kept in 64 bits.
    const bool wide = q.l64 || nbins > int64_t(std::numeric_limits<int32_t>::max()) - 1 - n;
    // Every output is made in a cell of its own and stored at the end: an output keyword may name
    // the data or INPUT's variable, which are read until then.
    c_data* rev = keyword_slot(arg, KW_REVERSE_INDICES);
    if (rev == arg.result) rev = nullptr;
    s_scoped_cell hist, rev_made;
    c_data* rev_out = rev ? &rev_made.cell : nullptr;
    if (wide)
        histogram_kernel<T, i8>(n, x.address(), min, max, binsize, nbins, hist.cell, rev_out);
    else
        histogram_kernel<T, i4>(n, x.address(), min, max, binsize, nbins, hist.cell, rev_out);

    s_op_context& cx = op_context(arg.machine);
    c_data* input = keyword_slot(arg, KW_INPUT);
    // INPUT's counts are added after the kernel has run, so the reverse indices describe this data
    // alone.
    if (input && is_defined(input)) {
        check_array(*input, keyword_position(KW_INPUT));
        if (input->n_elements() < nbins) raise_error_arg(E_RANGE, keyword_position(KW_INPUT));
        s_scoped_cell sum;
        bin_add(cx, hist.cell, *input, sum.cell, 1);
        hist.cell.move(sum.cell);
    }
    c_data* locations = keyword_slot(arg, KW_LOCATIONS);
    const bool want_locations = arg_is_other_variable(locations, arg.result);
    s_scoped_cell edges;
    if (want_locations) {
        s_scoped_cell steps, scaled, size_cell, low;
        // Builds k * binsize + min through the ordinary operators in the data's type; min 5 and
        // bin size 2 give 5, 7, 9.
        steps.cell.make_vector(T::code, nbins, true);
        V* e = static_cast<V*>(steps.cell.address());
        for (int64_t k = 0; k < nbins; ++k) e[k] = V(k);
        size_cell.cell.make_scalar(T::code, 0, nullptr);
        std::memcpy(size_cell.cell.address(), &binsize, sizeof binsize);
        low.cell.make_scalar(T::code, 0, nullptr);
        std::memcpy(low.cell.address(), &min, sizeof min);
        bin_mul(cx, steps.cell, size_cell.cell, scaled.cell, 1);
        bin_add(cx, scaled.cell, low.cell, edges.cell, 1);
    }
    if (rev) rev->move(rev_made.cell);
    if (want_locations) locations->move(edges.cell);
    c_data* omax = keyword_slot(arg, KW_OMAX);
    // Reports max as adjusted above, which may differ from the MAX given.
    if (arg_is_other_variable(omax, arg.result)) {
        omax->make_scalar(T::code, 0, nullptr);
        std::memcpy(omax->address(), &max, sizeof max);
    }
    c_data* omin = keyword_slot(arg, KW_OMIN);
    if (arg_is_other_variable(omin, arg.result)) {
        omin->make_scalar(T::code, 0, nullptr);
        std::memcpy(omin->address(), &min, sizeof min);
    }
    result.move(hist.cell);
}

// A bound keyword: one element converted to the data's type.
bool read_bound(c_arg& arg, int32_t slot, int32_t type, c_data& out, bool whole) {
    c_data* cell = keyword_slot(arg, slot);
    if (!cell || !is_defined(cell)) return false;
    // BINSIZE comes with whole set, so an array is accepted and its first element used.
    if (!whole) check_scalar(*cell, keyword_position(slot));
    out.make_scalar(type, 0, nullptr);
    convert_element(cell->type(), cell->address(), type, out.address());
    return true;
}

}  // namespace

void sf_histogram(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_HISTOGRAM");
    c_data& x = *arg.args[0];
    require_defined(x.flags, 1);
    check_array(x, 1);
    check_pod(x, 1);
    const int32_t type = x.type();
    s_scoped_cell min_cell, max_cell, binsize_cell, result;
    // Gives both bounds the data's type, which histogram_of assumes when it reads the cells.
    min_cell.cell.set_scalar_zero(type);
    max_cell.cell.set_scalar_zero(type);
    s_histogram_request q;
    if (arg.keywords) {
        q.l64 = keyword_is_set(keyword_slot(arg, KW_L64));
        q.min_given = read_bound(arg, KW_MIN, type, min_cell.cell, false);
        q.max_given = read_bound(arg, KW_MAX, type, max_cell.cell, false);
        q.binsize_given = read_bound(arg, KW_BINSIZE, type, binsize_cell.cell, true);
        c_data* nbins = keyword_slot(arg, KW_NBINS);
        if (nbins && is_defined(nbins)) {
            const int64_t v = to_i8(*nbins);
            if (v < 0) raise_error_arg(E_POSNUM, keyword_position(KW_NBINS));
            // 0 counts as NBINS not given. With MAX and BINSIZE present, NBINS would fix the upper
            // end a second time.
            if (v > 0) {
                if (q.max_given && q.binsize_given) raise_error_text(E_KEYCOMB, "MAX, BINSIZE and NBINS");
                q.nbins = v;
                q.nbins_given = true;
            }
        }
        q.nan = keyword_is_set(keyword_slot(arg, KW_NAN)) && !type_is_integer(type) ? 1 : 0;
    }
    // BYTE data skips the scan: missing bounds are 0 and 255, not the data's own.
    if (type == BYTE) {
        if (!q.max_given) max_cell.cell.value.u1 = 255;  // a zero BYTE scalar so far
    } else if (!q.min_given || !q.max_given) {
        // A bound that was given is passed as nullptr, so the search does not overwrite it.
        minmax_core(op_context(arg.machine), x, q.min_given ? nullptr : &min_cell.cell,
                    q.max_given ? nullptr : &max_cell.cell, nullptr, nullptr, 0, q.nan, false);
    }
    switch (type) {
#define TL_CASE(T) \
    case T::code: histogram_of<T>(arg, x, q, min_cell.cell, max_cell.cell, binsize_cell.cell, result.cell); break;
        TL_HISTOGRAM_TYPES(TL_CASE)
#undef TL_CASE
        default: raise_error(E_INTERN);
    }
    arg.result->move(result.cell);
}

}  // namespace tl
