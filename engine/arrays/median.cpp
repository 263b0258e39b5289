#include "arrays/median.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tl {

const char* const kw_median[] = {"dimension", "double", "even", nullptr};

namespace {

enum : int32_t { KW_DIMENSION = 0, KW_DOUBLE = 1, KW_EVEN = 2 };

template <class V>
V mean_of_two(V a, V b) {
    if constexpr (std::is_same_v<V, uint8_t>)
        return V((int32_t(a) + int32_t(b)) >> 1);
    else if constexpr (std::is_same_v<V, int8_t>)
        return V((int32_t(a) + int32_t(b)) / 2);
    else
        return (a + b) * V(0.5);
}

// The value of rank r counted from the bottom (up) or the top (!up) of buffer[lo .. hi], in one
// scan keeping the r most extreme values seen in order; r is at most 5.
template <class V>
V rank_by_scan(const V* buffer, int64_t lo, int64_t hi, int64_t r, bool up) {
    V kept[5];
    int64_t held = 0;
    auto before = [up](V a, V b) { return up ? a < b : b < a; };
    for (int64_t p = lo; p <= hi; ++p) {
        const V v = buffer[p];
        if (held == r && !before(v, kept[r - 1])) continue;
        int64_t at = held < r ? held++ : r - 1;
        while (at > 0 && before(v, kept[at - 1])) {
            kept[at] = kept[at - 1];
            --at;
        }
        kept[at] = v;
    }
    return kept[r - 1];
}

}  // namespace

template <class T>
void median_select(int64_t k, typename T::value* buffer, typename T::value* hint, int32_t even) {
    using V = typename T::value;
    if (k == 1) {
        *hint = buffer[1];
        return;
    }
    if (k == 2) {
        const V a = buffer[1], b = buffer[2];
        *hint = even ? mean_of_two(a, b) : (a < b ? b : a);
        return;
    }
    if (k & 1) even = 0;
    const int64_t t = 1 + k / 2;
    int64_t lo = 1, hi = k;
    V v = *hint == V(0) ? buffer[t] : *hint;
    while (even || (lo + 4 < t && t + 4 < hi)) {
        int64_t i = lo, j = hi;
        for (;;) {
            while (buffer[i] < v) ++i;
            while (buffer[j] > v) --j;
            if (j < i) break;
            if (i < j) std::swap(buffer[i], buffer[j]);
            ++i;
            --j;
        }
        if (j < t && t < i) {
            if (even) {
                V below = buffer[0];
                for (int64_t p = 1; p < t; ++p)
                    if (below < buffer[p]) below = buffer[p];
                v = mean_of_two(below, v);
            }
            *hint = v;
            return;
        }
        if (j < t)
            lo = i;
        else
            hi = j;
        v = buffer[t];
    }
    const int64_t from_below = t - lo + 1, from_above = hi - t + 1;
    *hint = from_below <= from_above ? rank_by_scan(buffer, lo, hi, from_below, true)
                                     : rank_by_scan(buffer, lo, hi, from_above, false);
}

namespace {

template <class V>
bool passes(V v) {
    if constexpr (std::is_floating_point_v<V>)
        return std::isfinite(v);
    else
        return true;
}

// A signed integer that orders finite values as their comparisons do (both zeros equal): the
// magnitude's bits, negated for a negative value. Integers are their own key.
template <class V>
auto order_key(V v) {
    if constexpr (std::is_same_v<V, float>) {
        const int32_t bits = std::bit_cast<int32_t>(v), magnitude = bits & 0x7fffffff;
        return bits < 0 ? -magnitude : magnitude;
    } else if constexpr (std::is_same_v<V, double>) {
        const int64_t bits = std::bit_cast<int64_t>(v), magnitude = bits & 0x7fffffffffffffff;
        return bits < 0 ? -magnitude : magnitude;
    } else {
        return v;
    }
}

// passes() in integer operations on the bits, which the compiler vectorises (isfinite it does not).
template <class V>
bool passes_by_bits(V v) {
    if constexpr (std::is_same_v<V, float>)
        return (std::bit_cast<uint32_t>(v) & 0x7f800000u) != 0x7f800000u;
    else if constexpr (std::is_same_v<V, double>)
        return (std::bit_cast<uint64_t>(v) & 0x7ff0000000000000u) != 0x7ff0000000000000u;
    else
        return true;
}

// A hint that is not finite would steer the partitions outside the buffer: it counts as none.
template <class V>
V usable_hint(V v) {
    return passes(v) ? v : V(0);
}

// The selection buffer with its sentinels, refilled window by window.
template <class T>
struct s_selection {
    using V = typename T::value;
    std::vector<V> values;
    int64_t k = 0;
    explicit s_selection(int64_t capacity) : values(size_t(capacity + 2)) {
        values[0] = std::numeric_limits<V>::lowest();
    }
    void clear() { k = 0; }
    void add(V v) {
        if (passes(v)) values[size_t(++k)] = v;
    }
    // The median into hint, or `fallback` when no value passed the filter.
    V median(V& hint, int32_t even, V fallback) {
        if (k == 0) return fallback;
        values[size_t(k + 1)] = std::numeric_limits<V>::max();
        hint = usable_hint(hint);
        median_select<T>(k, values.data(), &hint, even);
        return hint;
    }
};

struct s_free_block {
    void operator()(void* block) const { mem_free(block); }
};

// The values of x that pass the filter, in their order, at buffer[1 .. k]; returns k.
template <class V>
int64_t gather_passing(const V* x, int64_t n, V* buffer) {
    int64_t k = 0;
    for (int64_t i = 0; i < n; ++i) {
        buffer[k + 1] = x[i];
        k += passes(x[i]) ? 1 : 0;
    }
    return k;
}

// Whether buffer[1 .. k] holds zeros of both signs.
template <class V>
bool zeros_of_both_signs(const V* buffer, int64_t k) {
    bool negative = false, positive = false;
    for (int64_t i = 1; i <= k; ++i)
        if (buffer[i] == V(0)) (std::signbit(buffer[i]) ? negative : positive) = true;
    return negative && positive;
}

// The values of rank t (and t - 1) of a large array, found from a sorted sample: two sample
// values bracket the middle rank, one pass counts the passing values below the lower and packs
// those between the two into buffer[1 ..], and only those are selected among. False when the
// bracket misses (then nothing is known), else count, the value of rank t = 1 + count / 2 and,
// when `average`, the mean of the values of ranks t - 1 and t.
template <class V>
bool median_by_sample(const V* x, int64_t n, V* buffer, bool average, int64_t& count, V& median) {
    constexpr int64_t sample_size = 16384, margin = 256;
    std::vector<V> sample;
    sample.reserve(size_t(sample_size));
    for (int64_t s = 0; s < sample_size; ++s) {
        const V v = x[s * (n / sample_size)];
        if (passes(v)) sample.push_back(v);
    }
    if (sample.size() < size_t(4 * margin)) return false;
    std::sort(sample.begin(), sample.end());
    const int64_t middle = int64_t(sample.size()) / 2;
    const V low = sample[size_t(middle - margin)], high = sample[size_t(middle + margin)];
    // The bracket is tested on order keys: integer compares the compiler turns into vector
    // compares (a branch per comparison would miss half the time on scattered values), and they
    // raise no floating-point condition, so a NaN may pass through them.
    const auto key_low = order_key(low), key_high = order_key(high);
    int64_t below = 0, inside = 0, passing = 0;
    for (int64_t i = 0; i < n; ++i) {
        const bool ok = passes_by_bits(x[i]);
        const auto key = order_key(x[i]);
        below += ok & (key < key_low);
        inside += ok & (key >= key_low) & (key <= key_high);
        passing += ok;
    }
    const int64_t rank = passing / 2;  // t - 1, counted from 0
    average = average && (passing & 1) == 0;
    // With an average the value of rank t - 1 must be packed too.
    if (rank - (average ? 1 : 0) < below || rank >= below + inside) return false;
    // The few values inside, under a branch that is rarely taken.
    V* pack = buffer + 1;
    int64_t packed = 0;
    for (int64_t i = 0; i < n; ++i) {
        const auto key = order_key(x[i]);
        if (passes_by_bits(x[i]) & (key >= key_low) & (key <= key_high)) pack[packed++] = x[i];
    }
    count = passing;
    V* target = pack + (rank - below);
    std::nth_element(pack, target, pack + packed);
    median = *target;
    if (average) median = mean_of_two(*std::max_element(pack, target), median);
    return true;
}

// The whole-array median, found by introselection (from a sample for large arrays); the values
// of the target ranks are the ones the selection with sentinels gives. Only the sign of a zero
// median may depend on the order a selection visits equal values in, so when zeros of both signs
// are present the sentinel selection runs on the values in their first order.
template <class T>
void median_all(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_median_args*>(k->extra);
    const V* x = static_cast<const V*>(k->a);
    const int64_t n = k->count;
    std::unique_ptr<V, s_free_block> block(mem_alloc<V>(size_t(n + 2)));
    V* buffer = block.get();
    V* out = static_cast<V*>(k->b);
    int64_t count = 0;
    V median{};
    const bool sampled = n >= (int64_t(1) << 17) && median_by_sample(x, n, buffer, p.even != 0, count, median);
    if (!sampled) {
        count = gather_passing(x, n, buffer);
        if (count == 0) {
            *out = x[0];
            return;
        }
        const int64_t t = 1 + count / 2;
        V* first = buffer + 1;
        std::nth_element(first, buffer + t, first + count);
        median = buffer[t];
        if (p.even && !(count & 1)) median = mean_of_two(*std::max_element(first, buffer + t), median);
    }
    if constexpr (std::is_floating_point_v<V>) {
        if (median == V(0)) {
            count = gather_passing(x, n, buffer);
            if (zeros_of_both_signs(buffer, count)) {
                buffer[0] = std::numeric_limits<V>::lowest();
                buffer[count + 1] = std::numeric_limits<V>::max();
                median = usable_hint(x[0]);
                median_select<T>(count, buffer, &median, p.even);
            }
        }
    }
    *out = median;
}

template <class T>
void median_dim(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_median_args*>(k->extra);
    const V* x = static_cast<const V*>(k->a);
    V* out = static_cast<V*>(k->b);
    const int64_t inner = p.extent1, len = p.extent2, outer = p.count;
    s_selection<T> s(len);
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t j = 0; j < inner; ++j) {
            const V* line = x + o * inner * len + j;
            s.clear();
            for (int64_t t = 0; t < len; ++t) s.add(line[t * inner]);
            V hint = s.values[size_t(s.k / 2)];
            out[o * inner + j] = s.median(hint, p.even, line[0]);
        }
    }
}

template <class T>
void median_filter1(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_median_args*>(k->extra);
    const V* x = static_cast<const V*>(k->a);
    V* out = static_cast<V*>(k->b);
    const int64_t n = k->count, w = p.width, h = w / 2;
    s_selection<T> s(w);
    V hint = x[0];
    for (int64_t i = 0; i < h; ++i) out[i] = x[i];
    for (int64_t i = h; i < n - h; ++i) {
        s.clear();
        for (int64_t t = 0; t < w; ++t) s.add(x[i - h + t]);
        out[i] = s.median(hint, p.even, x[i - h]);
    }
    for (int64_t i = n - h; i < n; ++i) out[i] = x[i];
}

template <class T>
void median_filter2(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_median_args*>(k->extra);
    const V* x = static_cast<const V*>(k->a);
    V* out = static_cast<V*>(k->b);
    const int64_t nx = p.extent1, ny = p.extent2, w = p.width, h = w / 2;
    s_selection<T> s(w * w);
    V hint = x[0];
    for (int64_t r = 0; r < ny; ++r) {
        const bool inside_rows = r >= h && r < ny - h;
        for (int64_t c = 0; c < nx; ++c) {
            if (!inside_rows || c < h || c >= nx - h) {
                out[r * nx + c] = x[r * nx + c];
                continue;
            }
            s.clear();
            const V* corner = x + (r - h) * nx + (c - h);
            for (int64_t rr = 0; rr < w; ++rr)
                for (int64_t cc = 0; cc < w; ++cc) s.add(corner[rr * nx + cc]);
            out[r * nx + c] = s.median(hint, p.even, corner[0]);
        }
    }
}

#define TL_MEDIAN_TABLE(kernel)                                                            \
    [] {                                                                                   \
        type_kernel_table t{};                                                             \
        t[BYTE] = &kernel<u1>;                                                             \
        t[SBYTE] = &kernel<i1>;                                                            \
        t[FLOAT] = &kernel<f4>;                                                            \
        t[DOUBLE] = &kernel<f8>;                                                           \
        return t;                                                                          \
    }()

// Whether a width fits no window along an extent: then nothing is filtered.
bool fits_no_window(int64_t w, int64_t extent) { return 2 * (w / 2) >= extent; }

}  // namespace

const type_kernel_table median_all_kernels = TL_MEDIAN_TABLE(median_all);
const type_kernel_table median_dim_kernels = TL_MEDIAN_TABLE(median_dim);
const type_kernel_table median_filter1_kernels = TL_MEDIAN_TABLE(median_filter1);
const type_kernel_table median_filter2_kernels = TL_MEDIAN_TABLE(median_filter2);

template void median_select<u1>(int64_t, uint8_t*, uint8_t*, int32_t);
template void median_select<i1>(int64_t, int8_t*, int8_t*, int32_t);
template void median_select<f4>(int64_t, float*, float*, int32_t);
template void median_select<f8>(int64_t, double*, double*, int32_t);

void sf_median(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_MEDIAN");
    c_data& given = *arg.args[0];
    require_defined(given.flags, 1);
    check_array(given, 1);
    check_num_or_string(given, 1);

    s_scoped_cell own, work, result;
    c_data* x = &given;
    const int32_t given_type = given.type();
    if (given_type == STRING) {
        convert_to_type(given, FLOAT, own.cell);
        x = &own.cell;
    } else if (given_type == COMPLEX || given_type == DCOMPLEX) {
        s_scoped_cell source;
        c_data* from = &given;
        if (given.is_temp()) {  // the operator consumes temporaries
            source.cell.move_raw(given);
            from = &source.cell;
        }
        una_abs(op_context(arg.machine), *from, own.cell);
        x = &own.cell;
    }

    int32_t double_flag = -1, even = 0;
    uint32_t dimension = 0;
    const uint32_t m = x->dims->n_dims;
    if (arg.keywords) {
        keyword_flag(keyword_slot(arg, KW_DOUBLE), double_flag);
        keyword_flag(keyword_slot(arg, KW_EVEN), even);
        c_data* dim = keyword_slot(arg, KW_DIMENSION);
        if (arg.n_args == 1 && dim && is_defined(dim)) {
            const uint32_t d = uint32_t(to_i4_strict(*dim, keyword_position(KW_DIMENSION)));
            if (d > m) raise_error_arg(E_INVDIM, keyword_position(KW_DIMENSION));
            dimension = m == 1 ? 0 : d;
        }
    }
    const int64_t n = x->n_elements();
    const int32_t type = x->type();
    int32_t g;
    if (arg.n_args == 2 && (type == BYTE || type == SBYTE))
        g = type;
    else
        g = float_result_type(promote_types(type, FLOAT), double_flag < 0 ? 0 : (double_flag ? 1 : -1));
    if (type != g) {
        convert_to_type(*x, g, work.cell);
        x = &work.cell;
    }

    s_median_args record{};
    record.even = even;
    record.nan = g == FLOAT || g == DOUBLE ? 1 : 0;
    kernel_args k{};
    k.count = n;
    k.a = x->address();
    k.extra = reinterpret_cast<uint64_t>(&record);
    element_kernel kernel = nullptr;
    const c_dims& d = *x->dims;
    if (arg.n_args == 2) {
        const int64_t w = to_i8(*arg.args[1]);
        if (w < 1) raise_error_arg(E_POSNUM, 2);
        if (w & 1) record.even = 0;
        if (m > 2) raise_error_arg(E_INVDIMS, 1);
        const bool no_window = m == 1 ? fits_no_window(w, n)
                                      : fits_no_window(w, d.extent(0)) || fits_no_window(w, d.extent(1));
        if (no_window) {
            if (x == &given)
                convert_to_type(given, g, result.cell);
            else
                result.cell.move(*x);
            arg.result->move(result.cell);
            return;
        }
        record.width = int32_t(w);
        result.cell.make_array(g, d, false);
        if (m == 2) {
            record.extent1 = d.extent(0);
            record.extent2 = d.extent(1);
            kernel = median_filter2_kernels[size_t(g)];
        } else {
            kernel = median_filter1_kernels[size_t(g)];
        }
    } else if (dimension >= 1) {
        const uint32_t axis = dimension - 1;
        record.extent1 = d.stride(axis);
        record.extent2 = d.extent(axis);
        record.count = n / record.extent1 / record.extent2;
        c_dims out_dims;
        out_dims.remove_dim(d, axis);
        result.cell.make_array(g, out_dims, false);
        kernel = median_dim_kernels[size_t(g)];
    } else {
        result.cell.set_scalar_zero(g);
        kernel = median_all_kernels[size_t(g)];
    }
    k.b = result.cell.address();
    kernel(&k);
    arg.result->move(result.cell);
}

}  // namespace tl
