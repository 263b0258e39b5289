/*
 * Tests numbers for being finite, or for being an infinity or a NaN of a chosen sign, and yields
 * one byte of 0 or 1 per element. The entry point turns strings into floating-point values, packs
 * the keywords into a small bit mode and prepares the result. Integers are answered without
 * looking at their values. Floating-point data goes to a kernel that inspects the bit patterns,
 * either directly on the calling thread or split over the thread pool for large arrays.
 */
#include "numerics/finite.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/scoped_cell.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "numerics/builtin_lookup.h"
#include "ops/driver_helpers.h"
#include "ops/op_context.h"

#include <cstring>

namespace tl {

const char* const kw_finite[] = {"infinity",       "nan",           "sign", "tpool_max_elts",
                                 "tpool_min_elts", "tpool_nothread", nullptr};

namespace {

using routine_args::follow;
using routine_args::keyword;

// These values index kw_finite, so both lists must keep the same order.
enum : int32_t { KW_INFINITY, KW_NAN, KW_SIGN, KW_TPOOL_MAX_ELTS, KW_TPOOL_MIN_ELTS, KW_TPOOL_NOTHREAD };

// Mode bits: 4 infinities, 8 NaNs; with either, 1 asks for the sign bit set, 2 for it clear.
enum : uint32_t { MODE_NEGATIVE = 1, MODE_POSITIVE = 2, MODE_INFINITY = 4, MODE_NAN = 8 };

// Up to this many elements are handled on the calling thread without asking for a plan.
constexpr int64_t direct_limit = 9999;

// The bit layout of one real part.
template <class U>
struct s_real_bits;
template <>
struct s_real_bits<uint32_t> {
    static constexpr uint32_t magnitude = 0x7fffffffu;
    static constexpr uint32_t infinity = 0x7f800000u;
    static constexpr int sign_shift = 31;
};
template <>
struct s_real_bits<uint64_t> {
    static constexpr uint64_t magnitude = 0x7fffffffffffffffull;
    static constexpr uint64_t infinity = 0x7ff0000000000000ull;
    static constexpr int sign_shift = 63;
};

// Whether one real part is what a nonzero mode asks for.
template <class U>
bool part_matches(U bits, uint32_t mode) {
    using B = s_real_bits<U>;
    const U magnitude = bits & B::magnitude;
    // With the sign bit masked off, an infinity equals the all-ones exponent with a zero fraction,
    // and a NaN is anything larger. The float bits 0xffc00000 give magnitude 0x7fc00000, above
    // 0x7f800000, so they are a NaN with the sign bit set.
    const bool kind = (mode & MODE_INFINITY) ? magnitude == B::infinity : magnitude > B::infinity;
    if (!kind) return false;
    const bool negative = (bits >> B::sign_shift) != 0;
    if (mode & MODE_NEGATIVE) return negative;
    if (mode & MODE_POSITIVE) return !negative;
    return true;
}

template <class U>
bool part_finite(U bits) {
    using B = s_real_bits<U>;
    // Infinities and NaNs both have all exponent bits set, so one mask rejects the two. For 1.0f
    // the masked value is 0x3f800000, hence finite.
    return (bits & B::infinity) != B::infinity;
}

// One part of the loop: Parts real words per element (2 for complex values); the mode is read
// through the step's extra word. A complex element is finite when both parts are, and matches a
// nonzero mode when either part does.
template <class U, int Parts>
void finite_worker(const kernel_args* k) {
    const uint32_t mode = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(k->extra));
    const U* in = static_cast<const U*>(k->a);
    uint8_t* out = static_cast<uint8_t*>(k->result);
    for (int64_t i = 0; i < k->count; ++i) {
        // Starts as the neutral value of the operation below: true for the "and" over parts, false
        // for the "or". The complex value (1, NaN) gives 0 in mode 0 and 1 in NaN mode.
        bool hit = mode == 0;
        for (int p = 0; p < Parts; ++p) {
            U bits;
            std::memcpy(&bits, in + i * Parts + p, sizeof bits);
            if (mode == 0) hit = hit && part_finite(bits);
            else hit = hit || part_matches(bits, mode);
        }
        out[i] = hit ? 1 : 0;
    }
}

element_kernel worker_for(int32_t type) {
    switch (type) {
    case FLOAT: return finite_worker<uint32_t, 1>;
    case DOUBLE: return finite_worker<uint64_t, 1>;
    case COMPLEX: return finite_worker<uint32_t, 2>;
    default: return finite_worker<uint64_t, 2>;  // DCOMPLEX
    }
}

void classify(c_arg& arg, c_data& x, uint8_t* out, uint32_t mode, bool no_thread) {
    const int32_t type = x.type();
    const int64_t n = x.n_elements();
    s_kernel_step step{};
    step.base_a = x.address();
    step.base_result = out;
    step.stride_a = type_size(type);
    step.stride_result = 1;
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = worker_for(type);
    // The kernel receives the address of mode, and the job below points at step. Both live in this
    // frame, so they must not be used after classify returns.
    step.extra = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&mode));
    int32_t parts = 0;
    int64_t chunk = 0;
    // When this is skipped, parts stays 0 and the direct call at the end does the work.
    if (n > direct_limit && !no_thread) tpool_plan(TPOOL_PLAN_UNARY + type, n, &parts, &chunk);
    if (parts > 1) {
        s_op_context& cx = op_context(arg.machine);
        // The context's own pool comes first, then the default one; with neither, control falls
        // through to the direct call.
        c_tpool* pool = cx.pool ? cx.pool : default_op_context().pool;
        if (pool) {
            s_worker_job job{};
            job.count = n;
            job.chunk = chunk;
            job.element_size = uint32_t(type_size(type));
            job.step_count = 1;
            job.parts = parts;
            job.steps = &step;
            tpool_submit(*pool, job);
            return;
        }
    }
    kernel_args k{};
    k.count = n;
    k.a = step.base_a;
    k.result = out;
    k.extra = step.extra;
    step.kernel(&k);
}

}  // namespace

void sf_finite(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_FINITE");
    c_data* x = &follow(arg.args[0]);
    require_defined(x->flags, 1);
    check_num_or_string(*x, 1);
    // Holds the converted strings for the rest of the call, since x is redirected to this cell.
    s_scoped_cell converted;
    if (x->type() == STRING) {
        c_data* args[1] = {x};
        call_builtin_function(arg, "sf_float", "FLOAT", 1, args, converted.cell);
        x = &converted.cell;
    }

    uint32_t mode = 0;
    const int32_t which = routine_args::exclusive_keyword_pair(arg, KW_INFINITY, KW_NAN);
    // SIGN is read only when one of the two keywords is in force. INFINITY with SIGN = -1 gives 4
    // | 1 = 5, and a SIGN of 0 accepts either sign.
    if (which != 0) {
        mode = which == 1 ? MODE_INFINITY : MODE_NAN;
        c_data* sign = keyword(arg, KW_SIGN);
        if (sign && sign->is_defined()) {
            // Keywords are passed as negative positions, here -3, while plain arguments count from
            // 1.
            const int32_t s = to_i4_strict(*sign, -(KW_SIGN + 1));
            if (s < 0) mode |= MODE_NEGATIVE;
            else if (s > 0) mode |= MODE_POSITIVE;
        }
    }
    const bool no_thread = routine_args::flag(arg, KW_TPOOL_NOTHREAD);

    s_scoped_cell own;
    // If the result cell is also the input, preparing it would destroy the data before it is read,
    // so the answer is built in a separate cell and moved over at the end.
    c_data& result = arg.result == x ? own.cell : *arg.result;
    if (x->is_array()) result.make_array(BYTE, *x->dims, false);
    else result.set_byte(0);
    uint8_t* out = static_cast<uint8_t*>(result.address());
    const int32_t type = x->type();
    if (type_has(type, TYPE_INTEGER)) {
        // An integer is finite whatever its value. A nonzero mode leaves the result as it was
        // prepared above.
        if (mode == 0) std::memset(out, 1, size_t(x->n_elements()));
    } else {
        classify(arg, *x, out, mode, no_thread);
    }
    if (&result != arg.result) arg.result->move(result);
}

}  // namespace tl
