#include "ops/fused_chain.h"

#include "convert/elem_types.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "ops/arith_kernels.h"
#include "ops/div_mod_kernels.h"

#include <algorithm>

namespace tl {

namespace {

// Cells the fused path reads: defined FLOAT or DOUBLE values that are neither references nor
// associated with a file.
constexpr uint32_t fused_refused = c_data::REF | c_data::ASSOC;

bool plain_real(const c_data& cell, int32_t type) {
    return (cell.flags & fused_refused) == 0 && cell.is_defined() && cell.type() == type;
}

bool same_shape(const c_dims& a, const c_dims& b) {
    if (a.n_dims != b.n_dims || a.count != b.count) return false;
    for (uint32_t k = 0; k < a.n_dims; ++k)
        if (a.extent(k) != b.extent(k)) return false;
    return true;
}

// An operand of the chain: an array of the chain's shape or a scalar.
bool operand_fits(const c_data& cell, int32_t type, const c_dims& shape) {
    if (!plain_real(cell, type)) return false;
    if (cell.is_array()) return same_shape(*cell.dims, shape);
    return cell.is_scalar();
}

// What the block kernel reads: per step the operator, the other operand (array base or scalar)
// and its side.
template <class V>
struct s_fused_plan {
    int32_t count;
    const V* first_left;
    const V* first_right;
    V first_left_value, first_right_value;
    e_fused_op ops[fused_chain_most];
    const V* others[fused_chain_most];
    V other_values[fused_chain_most];
    bool chain_left[fused_chain_most];
    V* out;
};

template <class T>
inline typename T::value apply(e_fused_op op, typename T::value a, typename T::value b) {
    switch (op) {
        case FUSE_ADD: return add_fn<T, T>::apply(a, b);
        case FUSE_SUB: return sub_fn<T, T>::apply(a, b);
        case FUSE_MUL: return mul_fn<T, T>::apply(a, b);
        default: return div_fn<T, T>::apply(a, b);
    }
}

// One operator over a block, with the operator and the operands' forms fixed outside the loop.
template <class T, e_fused_op Op>
void step_block(int64_t n, typename T::value* acc, const typename T::value* a, typename T::value av,
                const typename T::value* b, typename T::value bv) {
    if (a && b)
        for (int64_t i = 0; i < n; ++i) acc[i] = apply<T>(Op, a[i], b[i]);
    else if (a)
        for (int64_t i = 0; i < n; ++i) acc[i] = apply<T>(Op, a[i], bv);
    else if (b)
        for (int64_t i = 0; i < n; ++i) acc[i] = apply<T>(Op, av, b[i]);
    else
        for (int64_t i = 0; i < n; ++i) acc[i] = apply<T>(Op, av, bv);
}

template <class T>
void step_any(e_fused_op op, int64_t n, typename T::value* acc, const typename T::value* a, typename T::value av,
              const typename T::value* b, typename T::value bv) {
    switch (op) {
        case FUSE_ADD: step_block<T, FUSE_ADD>(n, acc, a, av, b, bv); break;
        case FUSE_SUB: step_block<T, FUSE_SUB>(n, acc, a, av, b, bv); break;
        case FUSE_MUL: step_block<T, FUSE_MUL>(n, acc, a, av, b, bv); break;
        default: step_block<T, FUSE_DIV>(n, acc, a, av, b, bv); break;
    }
}

// Elements first .. first + count - 1 of the chain, block by block: the running values stay in
// a block of their own and go to the result once.
template <class T>
void fused_kernel(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_fused_plan<V>*>(k->extra);
    alignas(64) V acc[fused_block];
    for (int64_t done = 0; done < k->count; done += fused_block) {
        const int64_t at = k->first + done;
        const int64_t n = std::min(fused_block, k->count - done);
        step_any<T>(p.ops[0], n, acc, p.first_left ? p.first_left + at : nullptr, p.first_left_value,
                    p.first_right ? p.first_right + at : nullptr, p.first_right_value);
        for (int32_t s = 1; s < p.count; ++s) {
            const V* o = p.others[s] ? p.others[s] + at : nullptr;
            if (p.chain_left[s])
                step_any<T>(p.ops[s], n, acc, acc, V(0), o, p.other_values[s]);
            else
                step_any<T>(p.ops[s], n, acc, o, p.other_values[s], acc, V(0));
        }
        std::copy(acc, acc + n, p.out + at);
    }
}

template <class T>
void run_plan(s_op_context& cx, const s_fused_chain& chain, int32_t count, int64_t n, void* out) {
    using V = typename T::value;
    s_fused_plan<V> plan{};
    plan.count = count;
    auto operand = [](c_data* cell, const V*& base, V& value) {
        if (cell->is_array()) {
            base = static_cast<const V*>(cell->address());
        } else {
            base = nullptr;
            value = *static_cast<const V*>(cell->address());
        }
    };
    operand(chain.first_left, plan.first_left, plan.first_left_value);
    operand(chain.first_right, plan.first_right, plan.first_right_value);
    for (int32_t s = 0; s < count; ++s) plan.ops[s] = chain.ops[s];
    for (int32_t s = 1; s < count; ++s) {
        operand(chain.others[s], plan.others[s], plan.other_values[s]);
        plan.chain_left[s] = chain.chain_left[s];
    }
    plan.out = static_cast<V*>(out);
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = &fused_kernel<T>;
    step.extra = reinterpret_cast<uint64_t>(&plan);
    s_worker_job job{};
    job.count = n;
    job.element_size = 8;
    job.step_count = 1;
    job.steps = &step;
    job.chunk = n;
    if (n > 9999) tpool_plan(TPOOL_PLAN_BINARY, n, &job.parts, &job.chunk);
    if (job.parts <= 1) {
        job.parts = 0;
        job.chunk = n;
    }
    if (!cx.pool) cx.pool = default_op_context().pool;
    tpool_submit(*cx.pool, job);
}

bool buffer_fits(const c_data& cell, int32_t type, int64_t bytes) {
    return cell.is_array() && cell.type() == type && cell.can_reuse_buffer(type, bytes);
}

}  // namespace

bool fused_chain_candidate(const c_data& left, const c_data& right) {
    const int32_t type = left.type();
    if (type != FLOAT && type != DOUBLE) return false;
    return plain_real(left, type) && plain_real(right, type) && (left.is_array() || right.is_array());
}

int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain) {
    if (chain.count < 2 || !fused_chain_candidate(*chain.first_left, *chain.first_right)) return 0;
    const int32_t type = chain.first_left->type();
    const c_data& shaped = chain.first_left->is_array() ? *chain.first_left : *chain.first_right;
    const c_dims& shape = *shaped.dims;
    if (!operand_fits(*chain.first_left, type, shape) || !operand_fits(*chain.first_right, type, shape)) return 0;
    // The longest prefix whose intermediate results are temporaries that no operand of the chain
    // reads, and whose other operands fit.
    int32_t count = 1;
    for (int32_t s = 1; s < chain.count; ++s) {
        c_data* previous = chain.results[s - 1];
        if (!previous->is_temp() || previous == chain.first_left || previous == chain.first_right) break;
        if (!operand_fits(*chain.others[s], type, shape)) break;
        bool read_again = false;
        for (int32_t t = 0; t < s; ++t) read_again = read_again || chain.others[s] == chain.results[t];
        if (read_again) break;
        count = s + 1;
    }
    if (count < 2) return 0;
    c_data* target = chain.results[count - 1];
    // The result takes a plain cell only: no reference, association, destructor or fixed type.
    if ((target->flags & (fused_refused | c_data::FIXED_MASK)) != 0) return 0;
    const int64_t n = shape.count;
    const int64_t bytes = n * int64_t(type == FLOAT ? 4 : 8);
    // Where the values go: the target's own buffer when it is an operand, else a temporary
    // operand's buffer (each element is read before it is written), else a new array.
    c_data* operands[fused_chain_most + 1];
    int32_t n_operands = 0;
    operands[n_operands++] = chain.first_left;
    operands[n_operands++] = chain.first_right;
    for (int32_t s = 1; s < count; ++s) operands[n_operands++] = chain.others[s];
    c_data* into = nullptr;
    for (int32_t i = 0; i < n_operands && !into; ++i)
        if (operands[i] == target) into = target;
    if (into && !buffer_fits(*into, type, bytes)) return 0;
    if (!into)
        for (int32_t i = 0; i < n_operands && !into; ++i)
            if (operands[i]->is_temp() && buffer_fits(*operands[i], type, bytes)) into = operands[i];
    if (!into) {
        target->make_array(type, shape, true);
        into = target;
    }
    if (type == FLOAT)
        run_plan<f4>(cx, chain, count, n, into->address());
    else
        run_plan<f8>(cx, chain, count, n, into->address());
    into->flags &= ~c_data::SUBKIND_MASK;
    if (into != target) target->move(*into);
    // The operators consume the temporaries they read: the operands and every intermediate.
    for (int32_t i = 0; i < n_operands; ++i) operands[i]->undef_temp_unless(target);
    for (int32_t s = 0; s < count - 1; ++s)
        if (chain.results[s] != target) chain.results[s]->undef();
    return count;
}

}  // namespace tl
