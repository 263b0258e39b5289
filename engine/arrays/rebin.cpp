/*
 * Resizes an array by whole factors, one dimension at a time, with a single line routine that
 * handles both growing and shrinking. The entry routine pads the old and new extents to equal
 * rank, rejects fractional factors and picks a kernel by type code. With several dimensions, every
 * shrinking step runs before the first growing one, which keeps the intermediate arrays small.
 * Each step reads the previous step's output, and the last one writes straight into the result.
 */
#include "arrays/rebin.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tl {

const char* const kw_rebin[] = {"sample", nullptr};

namespace {

// A computed value stored as an element: integers truncated toward zero and wrapped.
template <class T>
T to_element(double v) {
    // Integers pass through int64_t first: 300.7 stored as uint8_t becomes 300, then 44.
    if constexpr (std::is_floating_point_v<T>) {
        return T(v);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        if (v >= 18446744073709551616.0) return UINT64_MAX;  // a sum rounded past the top
        // From 2^63 up a value no longer fits int64_t and is converted directly; below that the
        // signed step lets negatives wrap, so -1.0 gives 2^64 - 1.
        return v >= 9223372036854775808.0 ? uint64_t(v) : uint64_t(int64_t(v));
    } else {
        // Through 64 bits, so a value outside the narrow range still wraps instead of failing.
        return T(int64_t(v));
    }
}

// One line: n source elements `step` apart into N destination elements `step` apart.
template <class T>
void rebin_line(int64_t n, int64_t big_n, const T* s, T* d, int64_t step, bool sample) {
    // Growing: each source element covers f outputs, and the last f outputs start at index last.
    // With n 3 and big_n 6, f is 2, last is 4 and r is 0.5.
    if (n < big_n) {
        const int64_t f = big_n / n, last = big_n - f;
        const double r = double(n) / double(big_n);
        d[0] = s[0];
        if (sample) {
            for (int64_t j = 1; j < last; ++j) d[j * step] = s[int64_t(double(j) * r) * step];
        } else {
            // Stops one source element early because each segment reads s[k + 1]. {0, 10, 20}
            // grown to 6 gives 0, 5, 10, 15 here. With n 1 the loop does not run at all.
            for (int64_t b = 0; b <= big_n - 2 * f; b += f) {
                const double x = double(b) * r;
                const int64_t k = int64_t(x);
                const double v = double(s[k * step]);
                const double dv = double(s[(k + 1) * step]) - v;
                // Rounding can leave x just under a whole number, which makes k one too low; the
                // fractional term then brings start back to nearly the intended value.
                const double start = (x - double(k)) * dv + v, inc = dv * r;
                // Decided once per segment from its starting value. An integer segment from -3 to
                // 0 with f 2 computes -3 and -1.5 and stores -3 and -2, where truncation would
                // store -1.
                const bool floor_all = std::is_integral_v<T> && start < 0;
                double value = start;
                for (int64_t j = 0; j < f; ++j, value += inc)
                    d[(b + j) * step] = to_element<T>(floor_all ? std::floor(value) : value);
            }
        }
        // The last source element has no successor to interpolate towards, so it is repeated: 20,
        // 20 in the example above. With n 1, last is 0 and this fills the whole line.
        for (int64_t j = last; j < big_n; ++j) d[j * step] = s[(n - 1) * step];
        return;
    }
    // Shrinking: sampling keeps the first element of each group of f, averaging truncates for
    // integers, so {1, 2} becomes 1.
    const int64_t f = n / big_n;
    for (int64_t i = 0; i < big_n; ++i) {
        if (sample) {
            d[i * step] = s[i * f * step];
            continue;
        }
        double sum = 0;
        for (int64_t t = 0; t < f; ++t) sum += double(s[(i * f + t) * step]);
        d[i * step] = to_element<T>(sum / double(f));
    }
}

// final_dim is the dimension processed last: the highest growing one or, if none grows, the
// highest shrinking one. For {4, 2, 3} to {2, 4, 3} it is 1, so dimension 0 shrinks into a buffer
// and dimension 1 grows into destination. At least one extent must differ, or destination is never
// written.
template <class T>
void rebin_nd(uint32_t m, const int64_t* old_extents, const int64_t* new_extents, int64_t* working,
              const T* source, T* destination, bool sample) {
    int32_t final_dim = -1;
    for (uint32_t i = 0; i < m; ++i)
        if (old_extents[i] < new_extents[i]) final_dim = int32_t(i);
    if (final_dim < 0)
        for (uint32_t i = 0; i < m; ++i)
            if (old_extents[i] > new_extents[i]) final_dim = int32_t(i);
    std::vector<T> buffers[2];
    int which = 0;
    const T* current = source;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < m; ++i) {
            const bool shrinking = old_extents[i] > new_extents[i];
            if (old_extents[i] == new_extents[i] || shrinking != (pass == 0)) continue;
            // Taken from working, not old_extents, because dimensions already handled have their
            // new size.
            int64_t inner = 1, outer = 1;
            for (uint32_t k = 0; k < i; ++k) inner *= working[k];
            for (uint32_t k = i + 1; k < m; ++k) outer *= working[k];
            T* out = destination;
            if (int32_t(i) != final_dim) {
                buffers[which].resize(size_t(inner * new_extents[i] * outer));
                out = buffers[which].data();
                // Alternating the buffers keeps the one current points to intact while the next
                // step resizes and fills the other.
                which ^= 1;
            }
            rebin_axis<T>(inner, old_extents[i], outer, new_extents[i], current, out, sample);
            working[i] = new_extents[i];
            current = out;
        }
    }
}

template <class T>
void rebin_kernel(uint32_t m, const int64_t* old_extents, const int64_t* new_extents, int64_t* working,
                  const void* source, void* destination, bool sample) {
    if (m == 1)
        rebin_line<T>(old_extents[0], new_extents[0], static_cast<const T*>(source), static_cast<T*>(destination), 1,
                      sample);
    else
        rebin_nd<T>(m, old_extents, new_extents, working, static_cast<const T*>(source), static_cast<T*>(destination),
                    sample);
}

using rebin_fn = void (*)(uint32_t, const int64_t*, const int64_t*, int64_t*, const void*, void*, bool);

// The order must follow the type codes, since the table is indexed by a.type(); only codes 0 to 9
// have a row.
#define TL_REBIN_TYPES(X) \
    X(uint8_t) X(int8_t) X(uint16_t) X(int16_t) X(uint32_t) X(int32_t) X(float) X(double) X(uint64_t) X(int64_t)
#define TL_REBIN_ROW(T) &rebin_kernel<T>,
constexpr rebin_fn rebin_kernels[10] = {TL_REBIN_TYPES(TL_REBIN_ROW)};
#undef TL_REBIN_TYPES
#undef TL_REBIN_ROW

}  // namespace

// Elements of one line lie inner apart, so each of the inner * outer lines starts at its own
// offset j within slab o.
template <class T>
void rebin_axis(int64_t inner, int64_t old_extent, int64_t outer, int64_t new_extent, const T* source,
                T* destination, bool sample) {
    for (int64_t o = 0; o < outer; ++o)
        for (int64_t j = 0; j < inner; ++j)
            rebin_line<T>(old_extent, new_extent, source + o * inner * old_extent + j,
                          destination + o * inner * new_extent + j, inner, sample);
}

void sf_rebin(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_REBIN");
    c_data& a = *arg.args[0];
    check_array(a, 1);
    check_pod(a, 1);
    c_dims& shape = scratch_dims(arg);
    dims_from_args(shape, arg.n_args - 1, arg.args + 1, false, 2);
    const c_dims& d = *a.dims;
    const uint32_t m = d.n_dims > shape.n_dims ? d.n_dims : shape.n_dims;
    // Missing dimensions count as 1 on either side, so a 4 x 6 array resized to 4 has its second
    // dimension reduced to 1.
    std::vector<int64_t> old_extents(m, 1), new_extents(m, 1);
    for (uint32_t i = 0; i < d.n_dims; ++i) old_extents[i] = d.extent(i);
    for (uint32_t i = 0; i < shape.n_dims; ++i) new_extents[i] = shape.extent(i);
    int32_t sample = 0;
    keyword_flag(keyword_slot(arg, 0), sample);
    bool changed = false;
    for (uint32_t i = 0; i < m; ++i) {
        const int64_t o = old_extents[i], n = new_extents[i];
        if (o == n) continue;
        changed = true;
        // Extents 4 to 8 or 8 to 4 pass, 4 to 6 does not. Dimension i is reported as argument i +
        // 2, after the array itself.
        if ((n > o && n % o != 0) || (n < o && o % n != 0)) raise_error_arg(E_INVDIM, int32_t(i) + 2);
    }
    if (!changed) {
        if (arg.result != &a) {
            if (a.is_temp()) arg.result->move(a);
            else arg.result->assign(a);
        }
        return;
    }
    std::vector<int64_t> working = old_extents;
    s_scoped_cell own;
    // When the result cell is the argument itself, the output is built in a separate cell, because
    // the kernel still reads a's elements while writing.
    c_data& result = arg.result == &a ? own.cell : *arg.result;
    result.make_array(a.type(), shape, true);
    rebin_kernels[a.type()](m, old_extents.data(), new_extents.data(), working.data(), a.address(),
                            result.address(), sample != 0);
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
