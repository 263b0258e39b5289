/*
 * Finds the smallest and largest elements of an array, with the subscripts of their first
 * occurrences, for the whole array or along one dimension. sf_max and sf_min share min_or_max,
 * which reads the keywords and calls minmax_core. The core picks the array to compare, runs a scan
 * directly or on the thread pool, and delivers the values and subscripts. Comparisons are strict
 * and scans go forward, so the earliest of equal elements wins; parts are combined in order to
 * keep this true. When magnitudes or real parts were compared, the subscripts are used to fetch
 * the original elements.
 */
#include "arrays/min_max.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "convert/value_conversions.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"
#include "ops/una_op_driver.h"
#include "session/system_variables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tl {

const char* const kw_max[] = {"absolute", "dimension", "min", "nan", "subscript_min", nullptr};
const char* const kw_min[] = {"absolute", "dimension", "max", "nan", "subscript_max", nullptr};

namespace {

// One set of positions serves both keyword lists, as they differ only in slots 2 and 4, which name
// the opposite extreme and its subscript. Both lists must keep this order.
enum : int32_t { KW_ABSOLUTE = 0, KW_DIMENSION = 1, KW_OTHER = 2, KW_NAN = 3, KW_OTHER_SUBSCRIPT = 4 };

// The NaN that a run without a usable element reports: every fraction bit set.
template <class V>
V empty_run_value() {
    // Integers have no NaN, so an empty run reports zero for them.
    if constexpr (std::is_same_v<V, float>)
        return std::bit_cast<float>(uint32_t(0x7fffffff));
    else if constexpr (std::is_same_v<V, double>)
        return std::bit_cast<double>(uint64_t(0x7fffffffffffffff));
    else
        return V(0);
}

// Floating values compare quietly (a NaN is never an extreme and raises no condition);
// integers by their own type, never through a double.
template <class V>
inline bool quiet_less(V a, V b) {
    if constexpr (std::is_floating_point_v<V>)
        return std::isless(a, b);
    else
        return a < b;
}

// Whether a contiguous block holds an element that beats a current extreme: a test without a
// loop-carried dependence, so that the exact scan runs only over the rare blocks that change
// something. It may answer yes needlessly (an infinity under the NaN flag), never no wrongly.
template <class V, bool Min, bool Max>
inline bool block_may_change(const V* x, int64_t n, V mn, V mx) {
    // The loop has no early exit: OR-ing all the results keeps it free of branches. Plain
    // comparisons raise the invalid condition on a NaN, which is why minmax_scan saves and
    // restores that flag.
    int hit = 0;
    for (int64_t k = 0; k < n; ++k) {
        if constexpr (Min) hit |= x[k] < mn;
        if constexpr (Max) hit |= mx < x[k];
    }
    return hit != 0;
}

// One loop per combination of the extremes sought and the NaN flag; each loop tracks both
// subscripts and the caller writes the ones asked for.
template <class V, bool Min, bool Max, bool Skip>
void exact_scan(int64_t count, const V* x, int64_t stride, int64_t j, V& mn, V& mx, int64_t& imn, int64_t& imx);

template <class V, bool Min, bool Max, bool Skip>
void scan_loop(int64_t count, const V* x, int64_t stride, int64_t j, V& mn, V& mx, int64_t& imn, int64_t& imx) {
    // Blocks are tested only when the elements are contiguous. With count 1000 and j = 1, blocks
    // start at 1, 257 and 513, and the 231 elements from 769 on go to the exact scan below. A
    // block that merely equals an extreme is passed over, which keeps the first occurrence.
    if (stride == 1) {
        constexpr int64_t block = 256;
        for (; count - j >= block; j += block)
            if (block_may_change<V, Min, Max>(x + j, block, mn, mx))
                exact_scan<V, Min, Max, Skip>(j + block, x, 1, j, mn, mx, imn, imx);
    }
    // This takes the tail left by the blocks, or the whole run when the stride is not 1.
    exact_scan<V, Min, Max, Skip>(count, x, stride, j, mn, mx, imn, imx);
}

template <class V, bool Min, bool Max, bool Skip>
void exact_scan(int64_t count, const V* x, int64_t stride, int64_t j, V& mn, V& mx, int64_t& imn, int64_t& imx) {
    // count is the end position of the run, not the number of elements left, and j counts steps of
    // stride rather than array elements.
    for (; j < count; ++j) {
        const V v = x[j * stride];
        if constexpr (Skip) {
            // Without Skip no NaN test is needed, since both comparisons below are false for a
            // NaN.
            if (!std::isfinite(v)) continue;
        }
        if constexpr (Min) {
            if (quiet_less(v, mn)) {
                mn = v;
                imn = j;
                continue;  // just became the minimum: not also the maximum
            }
        }
        if constexpr (Max) {
            if (quiet_less(mx, v)) {
                mx = v;
                imx = j;
            }
        }
    }
}

template <class V, bool Skip>
void scan_variants(bool want_min, bool want_max, int64_t count, const V* x, int64_t stride, int64_t j, V& mn, V& mx,
                   int64_t& imn, int64_t& imx) {
    // Turns the run-time choice into a compiled loop. The last branch assumes the maximum is
    // wanted, so a call asking for neither still scans for it.
    if (want_min && want_max)
        scan_loop<V, true, true, Skip>(count, x, stride, j, mn, mx, imn, imx);
    else if (want_min)
        scan_loop<V, true, false, Skip>(count, x, stride, j, mn, mx, imn, imx);
    else
        scan_loop<V, false, true, Skip>(count, x, stride, j, mn, mx, imn, imx);
}

}  // namespace

template <class T>
void minmax_scan(int64_t count, const void* data, void* min_out, void* max_out, int64_t* min_subscript_out,
                 int64_t* max_subscript_out, int32_t nan, int64_t start, int64_t stride) {
    using V = typename T::value;
    // Positions from here on are relative to start; the outputs convert them back to subscripts of
    // data.
    const V* x = static_cast<const V*>(data) + start;
    V mn = empty_run_value<V>(), mx = mn;
    int64_t imn = 0, imx = 0;
    int64_t j = 0;
    if constexpr (std::is_floating_point_v<V>) {
        // Leading NaN (and with the flag, infinities) are no candidates.
        while (j < count && (std::isnan(x[j * stride]) || (nan && std::isinf(x[j * stride])))) ++j;
    }
    // The block test compares signalling; a NaN in the data must raise no condition.
    std::fexcept_t invalid_before;
    // The invalid flag is saved before the scan and put back afterwards, so a condition raised
    // earlier by other code survives and one raised by the block test does not.
    if constexpr (std::is_floating_point_v<V>) std::fegetexceptflag(&invalid_before, FE_INVALID);
    if (j < count) {
        // The first usable element starts as both extremes, so the minimum never exceeds the
        // maximum and one element cannot replace both.
        mn = mx = x[j * stride];
        imn = imx = j;
        const bool want_min = min_out || min_subscript_out;
        // A call that asks for no output still selects a loop, the one for the maximum.
        const bool want_max = max_out || max_subscript_out || !want_min;
        // For integer types the template argument is false, so the isfinite test is never compiled
        // for them.
        if (std::is_floating_point_v<V> && nan)
            scan_variants<V, std::is_floating_point_v<V>>(want_min, want_max, count, x, stride, j + 1, mn, mx, imn,
                                                          imx);
        else
            scan_variants<V, false>(want_min, want_max, count, x, stride, j + 1, mn, mx, imn, imx);
    } else {
        imn = imx = 0;
    }
    if constexpr (std::is_floating_point_v<V>) std::fesetexceptflag(&invalid_before, FE_INVALID);
    // Only the bytes of the element type are written, so the target may be a wider slot such as a
    // cell payload.
    if (min_out) std::memcpy(min_out, &mn, sizeof mn);
    if (max_out) std::memcpy(max_out, &mx, sizeof mx);
    // The scans took j by value, so it still tells whether a usable element was found; if not, the
    // subscript is start. For start 10, stride 4 and position 2 the subscript is 18.
    if (min_subscript_out) *min_subscript_out = j < count ? start + imn * stride : start;
    if (max_subscript_out) *max_subscript_out = j < count ? start + imx * stride : start;
}

void minmax_scan_string(int64_t count, const void* data, int64_t* min_subscript_out, int64_t* max_subscript_out,
                        int64_t start, int64_t stride) {
    const auto* x = static_cast<const c_string<32>*>(data) + start;
    int64_t imn = 0, imx = 0;
    // Element 0 is the first candidate for both extremes, and texts are compared where they lie,
    // with nothing copied. Later equal texts do not replace it.
    for (int64_t j = 1; j < count; ++j) {
        const c_string<32>& s = x[j * stride];
        if (min_subscript_out && s.compare(x[imn * stride]) < 0) {
            imn = j;
            continue;
        }
        if (max_subscript_out && s.compare(x[imx * stride]) > 0) imx = j;
    }
    if (min_subscript_out) *min_subscript_out = start + imn * stride;
    if (max_subscript_out) *max_subscript_out = start + imx * stride;
}

template <class T>
void minmax_part(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const minmax_job_params*>(k->extra);
    // The slot number comes from the part's first element: with chunk 5000, the part starting at
    // 10000 writes slot 2. Parts write different slots and need no lock.
    const int64_t i = k->first / p.chunk;
    // k->a must be the start of the whole array, because k->first is passed as the scan's start.
    // The subscripts stored are therefore whole-array subscripts already.
    minmax_scan<T>(k->count, k->a, p.part_min_values ? static_cast<V*>(p.part_min_values) + i : nullptr,
                   p.part_max_values ? static_cast<V*>(p.part_max_values) + i : nullptr,
                   p.part_min_subscripts ? p.part_min_subscripts + i : nullptr,
                   p.part_max_subscripts ? p.part_max_subscripts + i : nullptr, p.nan, k->first, 1);
}

void minmax_part_string(const kernel_args* k) {
    const auto& p = *reinterpret_cast<const minmax_job_params*>(k->extra);
    // Strings have no value slots; the caller compares the texts again through these subscripts.
    const int64_t i = k->first / p.chunk;
    minmax_scan_string(k->count, k->a, p.part_min_subscripts ? p.part_min_subscripts + i : nullptr,
                       p.part_max_subscripts ? p.part_max_subscripts + i : nullptr, k->first, 1);
}

namespace {

// Dimension mode with lines side by side (inner > 1): a block of neighbouring lines is scanned
// a row at a time, each line keeping the state of its own scan (its first usable element, then
// strictly smaller or larger ones), so every line finds what its own scan finds while the rows
// are read in order.
struct s_side_scan {
    // The output pointers may be null, in which case that output is not written.
    const void* data;
    void* min_values;
    void* max_values;
    int64_t* min_subscripts;
    int64_t* max_subscripts;
    // n is the elements per line, inner the lines side by side (also the distance between
    // neighbours in one line), and step the elements from one group of lines to the next.
    int64_t n, inner, step;
    int32_t nan;
    int64_t width;  // lines a block, at most side_width
};

// Lines of one block: long runs of each row, with the block's state in the first-level cache.
constexpr int64_t side_width = 1024;
// Blocks are narrowed (to no fewer lines than this) until every worker has one.
constexpr int64_t side_width_least = 64;

// The block width for `outer` groups of `inner` lines side by side on `workers` workers.
int64_t side_block_width(int64_t outer, int64_t inner, int32_t workers) {
    // For one group of 2000 lines and 8 workers, width 1024 gives 2 blocks, 512 gives 4 and 256
    // gives 8, so 256 is used. Halving ends at 64 lines even if some workers are left without a
    // block.
    int64_t width = side_width;
    while (width > side_width_least && outer * ((inner + width - 1) / width) < workers) width /= 2;
    return width;
}

template <class T>
void minmax_side_by_side(const kernel_args* k) {
    using V = typename T::value;
    const s_side_scan& p = *reinterpret_cast<const s_side_scan*>(k->extra);
    const int64_t width = p.width;
    const V* x = static_cast<const V*>(p.data);
    const int64_t blocks = (p.inner + width - 1) / width;
    const bool skip = std::is_floating_point_v<V> && p.nan;
    std::fexcept_t invalid_before;
    if constexpr (std::is_floating_point_v<V>) std::fegetexceptflag(&invalid_before, FE_INVALID);
    // Row numbers as wide as the values, so the vector loop keeps one lane count.
    using I = std::conditional_t<sizeof(V) <= 4, int32_t, int64_t>;
    // These arrays have a fixed size, so p.width must never exceed side_width.
    V mn[side_width], mx[side_width];
    I imn[side_width], imx[side_width];
    bool started[side_width];
    for (int64_t u = k->first; u < k->first + k->count; ++u) {
        const int64_t o = u / blocks, i0 = (u % blocks) * width;
        const int64_t len = std::min(width, p.inner - i0);
        const V* base = x + o * p.step + i0;
        for (int64_t i = 0; i < len; ++i) {
            // A line that never meets a usable element keeps this state and reports the empty-run
            // value with the subscript of its first element, as minmax_scan does.
            mn[i] = mx[i] = empty_run_value<V>();
            imn[i] = imx[i] = 0;
            started[i] = false;
        }
        if (p.n == 0) continue;
        // Lines whose first element is usable (nearly always all of them) start there, and the
        // rest of the block is a loop of selects the vectoriser takes: an element that is not
        // usable compares false both ways, as it does in the line's own scan.
        bool all_started = true;
        // Row 0 seeds the lines. One unusable element here sends the whole block to the general
        // loop further down, since the fast loop has no test for a line that has not started.
        for (int64_t i = 0; i < len; ++i) {
            const V v = base[i];
            bool usable = true;
            if constexpr (std::is_floating_point_v<V>) usable = skip ? std::isfinite(v) : !std::isnan(v);
            if (usable) {
                started[i] = true;
                mn[i] = mx[i] = v;
            }
            all_started = all_started && usable;
        }
        if (p.n > std::numeric_limits<I>::max()) all_started = false;
        I t0 = 1;
        // The argument is only a compile-time tag, so the infinity test is left out of the loop
        // when the NaN flag is off.
        auto fold_rows = [&](auto leave_out_infinities) {
            auto fold = [&](V v, I t, V& lo, I& ilo, V& hi, I& ihi) {
                if constexpr (std::is_floating_point_v<V> && decltype(leave_out_infinities)::value) {
                    // Under the NaN flag an infinity is left out: it becomes a NaN here.
                    v = std::isinf(v) ? std::numeric_limits<V>::quiet_NaN() : v;
                }
                // Both comparisons are made before either extreme changes. They cannot both be
                // true, because lo never exceeds hi.
                const bool lt = quiet_less(v, lo);
                const bool gt = quiet_less(hi, v);
                lo = lt ? v : lo;
                ilo = lt ? t : ilo;
                hi = gt ? v : hi;
                ihi = gt ? t : ihi;
            };
            // Four rows a pass: the lines' state is read and written once for four elements,
            // which each line still takes in row order.
            for (; t0 + 3 < I(p.n); t0 += 4) {
                // With n = 10 the passes take rows 1 to 4 and 5 to 8, and the loop after them
                // takes row 9. Row 0 is already in the state.
                const V* r0 = base + t0 * p.inner;
                const V* r1 = r0 + p.inner;
                const V* r2 = r1 + p.inner;
                const V* r3 = r2 + p.inner;
                for (int64_t i = 0; i < len; ++i) {
                    // Working on local copies spares a store and a reload between the four rows.
                    V lo = mn[i], hi = mx[i];
                    I ilo = imn[i], ihi = imx[i];
                    fold(r0[i], t0, lo, ilo, hi, ihi);
                    fold(r1[i], t0 + 1, lo, ilo, hi, ihi);
                    fold(r2[i], t0 + 2, lo, ilo, hi, ihi);
                    fold(r3[i], t0 + 3, lo, ilo, hi, ihi);
                    mn[i] = lo, mx[i] = hi, imn[i] = ilo, imx[i] = ihi;
                }
            }
            for (; t0 < I(p.n); ++t0) {
                const V* row = base + t0 * p.inner;
                for (int64_t i = 0; i < len; ++i) fold(row[i], t0, mn[i], imn[i], mx[i], imx[i]);
            }
        };
        if (all_started) {
            if (skip)
                fold_rows(std::true_type{});
            else
                fold_rows(std::false_type{});
        }
        // The general loop starts again at row 0. Lines seeded above meet their own first element
        // once more, which changes nothing because the comparisons are strict. A line holding NaN,
        // 5, 3 starts at row 1 with 5 and then takes 3 at row 2 as its minimum.
        for (int64_t t = all_started ? p.n : 0; t < p.n; ++t) {
            const V* row = base + t * p.inner;
            for (int64_t i = 0; i < len; ++i) {
                const V v = row[i];
                if constexpr (std::is_floating_point_v<V>) {
                    if (skip ? !std::isfinite(v) : std::isnan(v)) continue;
                }
                if (!started[i]) {
                    started[i] = true;
                    mn[i] = mx[i] = v;
                    imn[i] = imx[i] = I(t);
                } else if (quiet_less(v, mn[i])) {
                    mn[i] = v;
                    imn[i] = I(t);
                } else if (quiet_less(mx[i], v)) {
                    mx[i] = v;
                    imx[i] = I(t);
                }
            }
        }
        const int64_t at = o * p.inner + i0;
        for (int64_t i = 0; i < len; ++i) {
            const int64_t start = o * p.step + i0 + i;
            if (p.min_values) static_cast<V*>(p.min_values)[at + i] = mn[i];
            if (p.max_values) static_cast<V*>(p.max_values)[at + i] = mx[i];
            if (p.min_subscripts) p.min_subscripts[at + i] = start + int64_t(imn[i]) * p.inner;
            if (p.max_subscripts) p.max_subscripts[at + i] = start + int64_t(imx[i]) * p.inner;
        }
    }
    // Restores the invalid flag once for all the units, covering the comparisons made in between.
    if constexpr (std::is_floating_point_v<V>) std::fesetexceptflag(&invalid_before, FE_INVALID);
}

}  // namespace

// The kernel tables below are built from this list and indexed by type code, so its order must
// match the codes. STRING is not in it and has to be handled before a table is indexed.
#define TL_MINMAX_TYPES(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8)
#define TL_INSTANTIATE(T)                                                                                      \
    template void minmax_scan<T>(int64_t, const void*, void*, void*, int64_t*, int64_t*, int32_t, int64_t, \
                                 int64_t);                                                                     \
    template void minmax_part<T>(const kernel_args*);
// The templates are defined in this source file, so callers elsewhere need these explicit
// instances to link.
TL_MINMAX_TYPES(TL_INSTANTIATE)
#undef TL_INSTANTIATE

namespace {

using scan_fn = void (*)(int64_t, const void*, void*, void*, int64_t*, int64_t*, int32_t, int64_t, int64_t);

// Each entry ends in a comma, so the type list expands straight into an array initialiser.
#define TL_SCAN_ENTRY(T) &minmax_scan<T>,
#define TL_PART_ENTRY(T) &minmax_part<T>,
#define TL_SIDE_ENTRY(T) &minmax_side_by_side<T>,
constexpr std::array<scan_fn, 10> scan_kernels = {TL_MINMAX_TYPES(TL_SCAN_ENTRY)};
constexpr std::array<element_kernel, 10> part_kernels = {TL_MINMAX_TYPES(TL_PART_ENTRY)};
constexpr std::array<element_kernel, 10> side_kernels = {TL_MINMAX_TYPES(TL_SIDE_ENTRY)};
#undef TL_SCAN_ENTRY
#undef TL_PART_ENTRY
#undef TL_SIDE_ENTRY

// The whole array in parts on the pool: each part's first extremes, then the parts combined in
// order, so the subscript is the first occurrence in the whole array.
void scan_in_parts(c_tpool& pool, const c_data& a, int32_t parts, int64_t chunk, bool want_min, bool want_max,
                   int32_t nan, void* min_value, void* max_value, int64_t* min_subscript, int64_t* max_subscript) {
    const int32_t type = a.type();
    const int64_t n = a.n_elements();
    // Each part needs 32 bytes: two subscripts and two value slots of 8 bytes. The caller allows
    // at most 100 parts, which take 3200 bytes; raising that limit beyond 126 would overrun this
    // buffer.
    alignas(64) uint8_t scratch[4032];
    int64_t* part_min = reinterpret_cast<int64_t*>(scratch);
    int64_t* part_max = part_min + parts;
    uint8_t* values = reinterpret_cast<uint8_t*>(part_max + parts);
    minmax_job_params params{};
    params.chunk = chunk;
    params.nan = nan;
    if (want_min) params.part_min_subscripts = part_min;
    if (want_max) params.part_max_subscripts = part_max;
    // For strings the value pointers stay null, and only the subscripts come back from the parts.
    if (type != STRING) {
        if (want_min) params.part_min_values = values;
        // The offset allows 8 bytes a value for any type. Narrower values are packed at the front
        // of their area, since minmax_part indexes it by element type.
        if (want_max) params.part_max_values = values + 8 * parts;
    }
    s_kernel_step step{};
    step.base_a = const_cast<void*>(a.address());
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = type == STRING ? &minmax_part_string : part_kernels[size_t(type)];
    step.extra = reinterpret_cast<uint64_t>(&params);
    s_worker_job job{};
    job.count = n;
    job.chunk = chunk;
    job.element_size = 8;
    job.step_count = 1;
    job.parts = parts;
    job.steps = &step;
    // The parameters and the scratch lie on this stack frame and are read right after the call, so
    // the parts must have finished when it returns.
    tpool_submit(pool, job);

    if (type == STRING) {
        const auto* s = static_cast<const c_string<32>*>(a.address());
        int64_t best_min = part_min[0], best_max = part_max[0];
        for (int32_t i = 1; i < parts; ++i) {
            if (want_min) {
                const int c = s[part_min[i]].compare(s[best_min]);
                // On equal texts the lower subscript is kept, which makes the result the first
                // occurrence.
                if (c < 0 || (c == 0 && part_min[i] < best_min)) best_min = part_min[i];
            }
            if (want_max) {
                const int c = s[part_max[i]].compare(s[best_max]);
                if (c > 0 || (c == 0 && part_max[i] < best_max)) best_max = part_max[i];
            }
        }
        if (want_min) *min_subscript = best_min;
        if (want_max) *max_subscript = best_max;
        return;
    }
    const scan_fn scan = scan_kernels[size_t(type)];
    int64_t which = 0;
    if (want_min) {
        // The parts' values are scanned like an ordinary array, and a part that found only NaN is
        // passed over. Minima 4, 2, 2 at subscripts 10, 120 and 230 give which = 1 and so
        // subscript 120.
        scan(parts, params.part_min_values, min_value, nullptr, &which, nullptr, nan, 0, 1);
        *min_subscript = part_min[which];
    }
    if (want_max) {
        scan(parts, params.part_max_values, nullptr, max_value, nullptr, &which, nan, 0, 1);
        *max_subscript = part_max[which];
    }
}

// Dimension mode: one scan per output element; outputs are independent, so a range of them is
// a unit of work a part can take whole.
struct s_dimension_scan {
    scan_fn scan;
    const void* data;
    uint8_t* min_values;
    uint8_t* max_values;
    int64_t* min_subscripts;
    int64_t* max_subscripts;
    // These lengths count elements, except size, which is the bytes of one element and is used to
    // step through the untyped value outputs.
    int64_t n, inner, step, stride, size;
    int32_t nan;
};

void dimension_scan_kernel(const kernel_args* k) {
    const s_dimension_scan& p = *reinterpret_cast<const s_dimension_scan*>(k->extra);
    for (int64_t at = k->first; at < k->first + k->count; ++at) {
        // The output number splits into a group and a line within it; the line's first element is
        // then o * step + i. Nothing is carried from one output to the next, so any range can run
        // alone.
        const int64_t o = at / p.inner, i = at % p.inner;
        p.scan(p.n, p.data, p.min_values ? p.min_values + at * p.size : nullptr,
               p.max_values ? p.max_values + at * p.size : nullptr, p.min_subscripts ? p.min_subscripts + at : nullptr,
               p.max_subscripts ? p.max_subscripts + at : nullptr, p.nan, o * p.step + i, p.stride);
    }
}

// Units [0, units) of a dimension scan of `elements` elements over the pool when they are many,
// else on the calling thread.
void dimension_scan(c_tpool* pool, element_kernel kernel, const void* params, int64_t units, int64_t elements) {
    int32_t parts = 1;
    int64_t chunk = units;
    // The plan is asked about elements, since they measure the work, while units are what gets
    // shared out.
    if (pool && units > 1) tpool_plan(TPOOL_PLAN_BINARY, elements, &parts, &chunk);
    if (pool && parts > pool->worker_count()) parts = pool->worker_count();
    // A unit is never split, so there can be no more parts than units.
    if (parts > units) parts = int32_t(units);
    kernel_args direct{};
    direct.count = units;
    direct.extra = reinterpret_cast<uint64_t>(params);
    // The value-initialised record leaves first at zero, so the direct call covers all the units.
    if (parts <= 1) {
        kernel(&direct);
        return;
    }
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = kernel;
    step.extra = direct.extra;
    s_worker_job job{};
    job.count = units;
    // The plan's chunk counted elements and is replaced by one in units, rounded up: 10 units in 4
    // parts are taken as 3, 3, 3 and 1.
    job.chunk = (units + parts - 1) / parts;
    job.element_size = 8;
    job.step_count = 1;
    job.parts = parts;
    job.steps = &step;
    tpool_submit(*pool, job);
}

// Texts of the chosen subscripts into value cells (scalars, or elements of STRING arrays).
void copy_text(const c_data& a, int64_t subscript, c_data& out) {
    const auto& s = static_cast<const c_string<32>*>(a.address())[subscript];
    out.set_string(s.text(), s.length());
}

void store_subscript_count(c_data* out, int64_t subscript) {
    // A null cell means that the caller did not ask for this subscript.
    if (out) out->set_count(subscript);
}

// The comparison array: the argument, its absolute values or magnitudes, or its real parts.
// Returns whether the values must be looked up in the argument at the end.
bool comparison_array(s_op_context& cx, c_data& a, bool absolute, c_data& own, c_data*& compare) {
    const int32_t type = a.type();
    compare = &a;
    // Types without a sign equal their absolute values and can be compared as they are; strings
    // are compared as texts.
    if (type == STRING || !(type_has(type, TYPE_SIGNED) || type == COMPLEX || type == DCOMPLEX)) return false;
    if (type == COMPLEX || type == DCOMPLEX) {
        // Complex numbers have no order of their own, so magnitudes or real parts stand in for
        // them. Either way the caller must deliver the complex element itself.
        if (absolute)
            una_abs(cx, a, own);
        else
            convert_to_type(a, type == COMPLEX ? FLOAT : DOUBLE, own);
        compare = &own;
        return true;
    }
    if (!absolute) return false;
    // The magnitudes only decide the position. For -5 and 3 under ABSOLUTE, the maximum is found
    // at 0 and the value returned is -5.
    una_abs(cx, a, own);
    compare = &own;
    return true;
}

}  // namespace

void minmax_core(s_op_context& cx, c_data& array, c_data* min_out, c_data* max_out, c_data* min_subscript_out,
                 c_data* max_subscript_out, uint32_t dimension, int32_t nan, bool absolute) {
    require_defined(array.flags, 0);
    check_num_or_string(array, 0);
    s_scoped_cell as_array, compared, own_min, own_max, own_min_subscript, own_max_subscript;
    c_data* a = &array;
    // A scalar is wrapped as an array so that the code below can rely on dimensions and an element
    // address.
    if (!array.is_array()) {
        set_array_from_scalar(as_array.cell, array);
        a = &as_array.cell;
    } else if (absolute && array.is_temp()) {
        // The absolute-value operator consumes temporaries: the values to look up move here first.
        as_array.cell.move_raw(array);
        a = &as_array.cell;
    }
    if (!min_out && min_subscript_out) min_out = &own_min.cell;
    if (!max_out && max_subscript_out) max_out = &own_max.cell;
    c_data* c = nullptr;
    const bool look_up = comparison_array(cx, *a, absolute, compared.cell, c);
    const int32_t type = c->type();
    // Looking up a value, or copying a text, needs its subscript, so a local cell takes the place
    // of a subscript output the caller left out.
    if (look_up || type == STRING) {
        if (min_out && !min_subscript_out) min_subscript_out = &own_min_subscript.cell;
        if (max_out && !max_subscript_out) max_subscript_out = &own_max_subscript.cell;
    }
    const bool want_min = min_out || min_subscript_out;
    const bool want_max = max_out || max_subscript_out;
    if (!want_min && !want_max) return;
    const c_dims& d = *c->dims;

    // An array of one dimension takes the whole-array path even when a dimension is given, and
    // yields scalars.
    if (dimension != 0 && d.n_dims > 1) {
        if (dimension > d.n_dims) raise_error_arg(E_INVDIM, int32_t(dimension));
        const uint32_t k = dimension - 1;
        c_dims out_dims;
        out_dims.remove_dim(d, k);
        const int64_t outputs = out_dims.count;
        const int64_t n = d.extent(k), stride = d.stride(k);
        // For dimensions 4, 3, 2 and the second dimension, n is 3, inner 4, outer 2 and step 12,
        // giving 8 outputs. Along the first dimension the lines are contiguous, so inner is 1.
        const int64_t inner = k == 0 ? 1 : (k == d.n_dims - 1 ? outputs : stride);
        const int64_t outer = outputs / inner;
        const int64_t step = k == 0 ? n : stride * n;
        if (min_out) min_out->make_array(type, out_dims, false);
        if (max_out) max_out->make_array(type, out_dims, false);
        if (min_subscript_out) min_subscript_out->make_array(LONG64, out_dims, false);
        if (max_subscript_out) max_subscript_out->make_array(LONG64, out_dims, false);
        // Addresses are taken only after make_array has shaped the cells.
        auto* mins = min_subscript_out ? static_cast<int64_t*>(min_subscript_out->address()) : nullptr;
        auto* maxs = max_subscript_out ? static_cast<int64_t*>(max_subscript_out->address()) : nullptr;
        const int64_t size = type_size(type);
        // Lines that lie side by side are read row by row. Scanning them one at a time would jump
        // by the stride for each element.
        if (type != STRING && inner > 1) {
            s_side_scan p{c->address(),
                          min_out ? min_out->address() : nullptr,
                          max_out ? max_out->address() : nullptr,
                          mins,
                          maxs,
                          n,
                          inner,
                          step,
                          nan,
                          side_block_width(outer, inner, cx.pool ? cx.pool->worker_count() : 1)};
            // The units are blocks of lines, counted per group, so a block never crosses from one
            // group into the next.
            dimension_scan(cx.pool, side_kernels[size_t(type)], &p, outer * ((inner + p.width - 1) / p.width),
                           outputs * n);
        } else if (type != STRING) {
            s_dimension_scan p{scan_kernels[size_t(type)],
                               c->address(),
                               min_out ? static_cast<uint8_t*>(min_out->address()) : nullptr,
                               max_out ? static_cast<uint8_t*>(max_out->address()) : nullptr,
                               mins,
                               maxs,
                               n,
                               inner,
                               step,
                               stride,
                               size,
                               nan};
            dimension_scan(cx.pool, &dimension_scan_kernel, &p, outputs, outputs * n);
        }
        // Texts: one scan per output on the calling thread (copying strings allocates).
        for (int64_t o = 0; o < outer && type == STRING; ++o) {
            // Texts are compared by subscript first, and only the winners are copied into the
            // result arrays.
            for (int64_t i = 0; i < inner; ++i) {
                const int64_t at = o * inner + i;
                const int64_t first = o * step + i;
                int64_t smin = 0, smax = 0;
                minmax_scan_string(n, c->address(), want_min ? &smin : nullptr, want_max ? &smax : nullptr, first,
                                   stride);
                if (mins) mins[at] = smin;
                if (maxs) maxs[at] = smax;
                const auto* s = static_cast<const c_string<32>*>(c->address());
                auto out = [](c_data* cell, int64_t e) {
                    return cell ? static_cast<c_string<32>*>(cell->address()) + e : nullptr;
                };
                if (min_out) convert_element(STRING, s + smin, STRING, out(min_out, at));
                if (max_out) convert_element(STRING, s + smax, STRING, out(max_out, at));
            }
        }
        if (look_up) {
            // The comparison values written so far are replaced by the array's own elements, in
            // its own type. The subscript arrays exist at this point because local cells were
            // supplied above where needed.
            if (min_out) {
                min_out->make_array(a->type(), out_dims, false);
                gather_elements(*a, outputs, mins, min_out->address());
            }
            if (max_out) {
                max_out->make_array(a->type(), out_dims, false);
                gather_elements(*a, outputs, maxs, max_out->address());
            }
        }
        return;
    }

    // The whole array.
    const int64_t n = d.count;
    int64_t min_subscript = 0, max_subscript = 0;
    u_cell_payload min_value{}, max_value{};
    int32_t parts = 1;
    int64_t chunk = n;
    // Arrays below 10000 elements stay on the calling thread without asking for a plan. Numeric
    // types each have their own plan entry, reached by adding the type code.
    if (n > 9999) tpool_plan(type == STRING ? TPOOL_PLAN_STRING : TPOOL_PLAN_MINMAX + type, n, &parts, &chunk);
    c_tpool* pool = parts > 1 ? cx.pool : nullptr;
    if (pool && parts > pool->worker_count()) parts = pool->worker_count();
    // The limit of 100 parts belongs to the fixed scratch buffer in scan_in_parts. A larger plan
    // falls through to the single scan, which gives the same answer.
    if (parts > 1 && pool && parts <= 100) {
        scan_in_parts(*pool, *c, parts, chunk, want_min, want_max, nan, &min_value, &max_value, &min_subscript,
                      &max_subscript);
    } else if (type == STRING) {
        minmax_scan_string(n, c->address(), want_min ? &min_subscript : nullptr, want_max ? &max_subscript : nullptr,
                           0, 1);
    } else {
        // The scan writes the raw element bytes into the payloads, and put_number below reads them
        // back by the same type.
        scan_kernels[size_t(type)](n, c->address(), want_min ? &min_value : nullptr, want_max ? &max_value : nullptr,
                                   want_min ? &min_subscript : nullptr, want_max ? &max_subscript : nullptr, nan, 0,
                                   1);
    }
    if (look_up) {
        // The value comes from the original array, so its sign or imaginary part is kept.
        if (min_out) get_element(*a, min_subscript, *min_out);
        if (max_out) get_element(*a, max_subscript, *max_out);
    } else if (type == STRING) {
        if (min_out) copy_text(*c, min_subscript, *min_out);
        if (max_out) copy_text(*c, max_subscript, *max_out);
    } else {
        if (min_out) min_out->put_number(type, 0, min_value);
        if (max_out) max_out->put_number(type, 0, max_value);
    }
    store_subscript_count(min_subscript_out, min_subscript);
    store_subscript_count(max_subscript_out, max_subscript);
}

namespace {

void min_or_max(c_arg& arg, bool is_max) {
    c_routine_name_scope guard(arg, is_max ? "SF_MAX" : "SF_MIN");
    c_data& array = *arg.args[0];
    require_defined(array.flags, 1);
    check_num_or_string(array, 1);
    bool absolute = false;
    int32_t nan = 0;
    uint32_t dimension = 0;
    c_data* other = nullptr;
    c_data* other_subscript = nullptr;
    if (arg.keywords) {
        absolute = keyword_is_set(keyword_slot(arg, KW_ABSOLUTE));
        other = keyword_slot(arg, KW_OTHER);
        // If the keyword names the same cell as the function result, the result wins and the
        // keyword output is dropped.
        if (other == arg.result) other = nullptr;
        other_subscript = keyword_slot(arg, KW_OTHER_SUBSCRIPT);
        if (other_subscript == arg.result) other_subscript = nullptr;
        c_data* dim = keyword_slot(arg, KW_DIMENSION);
        if (dim && is_defined(dim)) {
            const uint32_t d = to_u4_strict(*dim, keyword_position(KW_DIMENSION));
            const uint32_t most = array.is_array() ? array.dims->n_dims : 1;
            if (d > most) raise_error_arg(E_RANGE, keyword_position(KW_DIMENSION));
            // A scalar counts as one dimension. For one dimension the request is reduced to 0, the
            // whole array, so the !C update below still applies.
            dimension = most == 1 ? 0 : d;
        }
        // Integers have no NaN or infinity, so the flag is cleared for them.
        nan = keyword_is_set(keyword_slot(arg, KW_NAN)) && !type_is_integer(array.type()) ? 1 : 0;
    }
    c_data* subscript = nullptr;
    if (arg.n_args >= 2) {
        if (arg.args[1] != arg.result) subscript = arg.args[1];
    } else if (dimension == 0 && arg.session) {
        // !C receives the subscript only when no subscript argument was passed and the whole array
        // is searched; with a dimension there would be many subscripts.
        subscript = system_variables(*arg.session).find("!C");
    }
    s_scoped_cell result;
    s_op_context& cx = op_context(arg.machine);
    // The core takes its outputs as minimum then maximum, so the function result and the opposite
    // extreme trade places between the two calls, and their subscripts with them.
    if (is_max)
        minmax_core(cx, array, other, &result.cell, other_subscript, subscript, dimension, nan, absolute);
    else
        minmax_core(cx, array, &result.cell, other, subscript, other_subscript, dimension, nan, absolute);
    // The result cell is written last, so it may also be the input array.
    arg.result->move(result.cell);
}

}  // namespace

void sf_max(c_arg& arg) { min_or_max(arg, true); }
void sf_min(c_arg& arg) { min_or_max(arg, false); }

}  // namespace tl
