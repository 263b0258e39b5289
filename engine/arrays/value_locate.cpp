#include "arrays/value_locate.h"

#include "arrays/routine_frame.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/engine_string.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/type_table.h"
#include "numerics/builtin_lookup.h"
#include "ops/driver_helpers.h"

#include <cmath>
#include <limits>

namespace tl {

const char* const kw_value_locate[] = {"l64", nullptr};

namespace {

// The comparisons of one element type; strings by their byte order.
template <class V>
struct locate_order {
    static bool less(const V& a, const V& b) {
        if constexpr (std::is_floating_point_v<V>)
            return std::isless(a, b);  // quiet: a NaN answers false and raises nothing
        else
            return a < b;
    }
    static bool less_equal(const V& a, const V& b) {
        if constexpr (std::is_floating_point_v<V>)
            return std::islessequal(a, b);
        else
            return a <= b;
    }
};
template <>
struct locate_order<c_string<32>> {
    static bool less(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) < 0; }
    static bool less_equal(const c_string<32>& a, const c_string<32>& b) { return a.compare(b) <= 0; }
};

template <class V>
int64_t locate(const V* v, int64_t n, const V& x) {
    using O = locate_order<V>;
    const V& first = v[0];
    const V& last = v[n - 1];
    int64_t lo = 0, hi = n - 1;
    if (O::less_equal(first, last)) {
        if (O::less(x, first)) return -1;
        if (O::less_equal(last, x)) return n - 1;
        while (hi - lo > 1) {
            const int64_t mid = (lo + hi) / 2;
            if (O::less(x, v[mid]))
                hi = mid;
            else
                lo = mid;
        }
    } else {
        if (O::less_equal(first, x)) return -1;
        if (O::less(x, last)) return n - 1;
        while (hi - lo > 1) {
            const int64_t mid = (lo + hi) / 2;
            if (O::less_equal(v[mid], x))
                hi = mid;
            else
                lo = mid;
        }
    }
    return lo;
}

template <class V>
void locate_part(const kernel_args* k) {
    const auto& p = *reinterpret_cast<const value_locate_params*>(k->extra);
    const V* vector = static_cast<const V*>(p.vector);
    constexpr int64_t block = 1000;
    const bool convert = p.value_type != p.vector_type;
    const auto* values = static_cast<const uint8_t*>(p.values);
    for (int64_t start = k->first; start < k->first + k->count; start += block) {
        const int64_t count = std::min(block, k->first + k->count - start);
        const V* x = reinterpret_cast<const V*>(values + start * p.value_size);
        // Texts are searched only among texts (numbers become texts first): no scratch for them.
        std::conditional_t<std::is_arithmetic_v<V>, V, char> scratch[block];
        if constexpr (std::is_arithmetic_v<V>) {
            if (convert) {
                convert_elements(count, int32_t(p.value_type), values + start * p.value_size,
                                 int32_t(p.vector_type), scratch);
                x = scratch;
            }
        }
        for (int64_t i = 0; i < count; ++i) {
            const int64_t at = locate(vector, p.n, x[i]);
            if (p.result_type == LONG)
                static_cast<int32_t*>(p.results)[start + i] = int32_t(at);
            else
                static_cast<int64_t*>(p.results)[start + i] = at;
        }
    }
}

template <class T>
void value_locate_kernel(const kernel_args* k) {
    locate_part<typename T::value>(k);
}

}  // namespace

template <class T>
int64_t value_locate(const typename T::value* v, int64_t n, typename T::value x) {
    return locate(v, n, x);
}

#define TL_LOCATE_TYPES(X) X(u1) X(i1) X(u2) X(i2) X(u4) X(i4) X(f4) X(f8) X(u8) X(i8)
#define TL_INSTANTIATE(T) template int64_t value_locate<T>(const T::value*, int64_t, T::value);
TL_LOCATE_TYPES(TL_INSTANTIATE)
#undef TL_INSTANTIATE

const type_kernel_table value_locate_kernels = [] {
    type_kernel_table t{};
#define TL_ENTRY(T) t[T::code] = &value_locate_kernel<T>;
    TL_LOCATE_TYPES(TL_ENTRY)
#undef TL_ENTRY
    t[STRING] = &locate_part<c_string<32>>;
    return t;
}();

void sf_value_locate(c_arg& arg) {
    c_routine_name_scope guard(arg, "SF_VALUE_LOCATE");
    c_data& vector = *arg.args[0];
    c_data& given = *arg.args[1];
    require_defined(vector.flags, 1);
    check_num_or_string(vector, 1);
    require_defined(given.flags, 2);
    check_num_or_string(given, 2);
    if (vector.type() == COMPLEX || vector.type() == DCOMPLEX) raise_error_arg(E_INVTYPE, 1);
    if (given.type() == COMPLEX || given.type() == DCOMPLEX) raise_error_arg(E_INVTYPE, 2);
    s_scoped_cell texts, result;
    c_data* values = &given;
    if (vector.type() == STRING && given.type() != STRING) {
        c_data* args[1] = {&given};
        call_builtin_function(arg, "sf_string", "STRING", 1, args, texts.cell);
        values = &texts.cell;
    }
    const int64_t n = vector.n_elements(), m = values->n_elements();
    const bool l64 = arg.keywords && keyword_is_set(keyword_slot(arg, 0));
    // Subscripts past 2^31 - 1 need 64 bits, as do counts of values past it.
    const int64_t most = std::numeric_limits<int32_t>::max();
    const int32_t result_type = l64 || m > most || n > most ? LONG64 : LONG;
    if (values->is_array())
        result.cell.make_array(result_type, *values->dims, false);
    else if (result_type == LONG)
        result.cell.set_long(0);
    else
        result.cell.set_long64(0);

    value_locate_params params{};
    params.value_type = uint32_t(values->type());
    params.vector_type = uint32_t(vector.type());
    params.result_type = uint32_t(result_type);
    params.vector = vector.address();
    params.n = n;
    params.value_size = type_size(values->type());
    params.values = values->address();
    params.results = result.cell.address();

    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = value_locate_kernels[size_t(vector.type())];
    step.extra = reinterpret_cast<uint64_t>(&params);
    s_worker_job job{};
    job.count = m;
    job.chunk = m;
    job.element_size = 8;
    job.step_count = 1;
    job.steps = &step;
    // Split when the searches are long: cost per value about 3 ln(n + 1) + 1 comparisons.
    const int64_t cost = int64_t(3.0 * std::log(double(n) + 1.0) + 1.0);
    c_tpool& pool = frame_pool(arg);
    if (m > 0 && m * cost > 200000 && pool.worker_count() > 1) {
        const int64_t wanted = (m * cost + 199999) / 200000;
        const int64_t parts = std::min<int64_t>(pool.worker_count(), wanted);
        int64_t chunk = (m + parts - 1) / parts;
        chunk = (chunk + 63) / 64 * 64;
        job.chunk = chunk;
        job.parts = int32_t((m + chunk - 1) / chunk);
    }
    if (m > 0) tpool_submit(pool, job);
    arg.result->move(result.cell);
}

}  // namespace tl
