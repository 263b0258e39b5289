#include "ops/fused_chain.h"

#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "ops/float_fn_tables.h"
#include "ops/op_tables.h"
#include "ops/op_type_rules.h"
#include "ops/step_list.h"
#include "ops/una_op_driver.h"

#include <algorithm>

namespace tl {

namespace {

// Cells the fused path reads: defined values that are neither references nor associated with a
// file.
constexpr uint32_t fused_refused = c_data::REF | c_data::ASSOC;

// A named reference (an argument passed by reference) reads its variable, as the operators follow
// it; a temporary reference is left to them, which consume it.
const c_data& followed(const c_data& cell) {
    const c_data* c = &cell;
    while (c->is_ref() && !c->is_temp() && c->target) c = c->target;
    return *c;
}
c_data* followed(c_data* cell) { return const_cast<c_data*>(&followed(*cell)); }

bool plain_cell(const c_data& cell) { return (cell.flags & fused_refused) == 0 && cell.is_defined(); }

bool plain_real(const c_data& cell, int32_t type) { return plain_cell(cell) && cell.type() == type; }

bool same_shape(const c_dims& a, const c_dims& b) {
    if (a.n_dims != b.n_dims || a.count != b.count) return false;
    for (uint32_t k = 0; k < a.n_dims; ++k)
        if (a.extent(k) != b.extent(k)) return false;
    return true;
}

// An input of the run: an array of the run's shape (the first one read sets it) or a scalar.
bool operand_fits(const c_data& cell, int32_t type, const c_dims*& shape) {
    if (!plain_real(cell, type)) return false;
    if (cell.is_array()) {
        if (!shape) shape = cell.dims;
        return same_shape(*cell.dims, *shape);
    }
    return cell.is_scalar();
}

// A scalar of another number type, which the operators' tables may convert to the run's type.
bool other_scalar_fits(const c_data& cell, int32_t type) {
    const int32_t t = cell.type();
    return plain_cell(cell) && cell.is_scalar() && t != type && (code_is_integer(t) || code_is_real(t));
}

// The function's table, for the element functions that have an operator id.
const una_op_table* fn_table(int32_t op_id) {
#define TL_FUSED_FN_TABLE(entry, id, table, overload) \
    if (id >= OPID_ABS && id == op_id) return &table;
    TL_UNA_ENTRY_TABLE(TL_FUSED_FN_TABLE)
#undef TL_FUSED_FN_TABLE
    return nullptr;
}

// The functions whose elements take many operations, planned as their own kernels are.
bool costly_fn(int32_t op_id) { return op_id != OPID_ABS && op_id != OPID_SQRT; }

// An operand as resolved: the result of step `from` (>= 0) held in block `buffer`, else an input.
struct s_ref {
    c_data* cell = nullptr;
    int32_t from = -1;
    int32_t buffer = -1;
};

// A step as taken: its operands, the kernels of ^ and the functions (the tables' own), the
// exponent converted as the table says, and the block it writes.
struct s_taken {
    e_fused_op op = FUSE_NONE;
    s_ref a, b;
    const bin_op_record* record = nullptr;  // + - * /
    element_kernel kernel = nullptr;
    element_kernel kernel_in_place = nullptr;  // ^ with the base in the block written
    uint64_t exponent = 0;
    int32_t out = -1;
};

// What the block kernel reads per step: the kernel, where its operands come from (an input
// array, a scalar or a block) and the block it writes.
template <class V>
struct s_block_step {
    e_fused_op op;
    element_kernel kernel;
    const V* a;
    V a_value;
    int32_t a_buffer;
    const V* b;
    V b_value;
    int32_t b_buffer;
    const void* exponent;
    int32_t out;
};

template <class V>
struct s_fused_plan {
    int32_t count;
    s_block_step<V> steps[fused_chain_most];
    int32_t last;
    V* out;
};

// Elements first .. first + count - 1 of the run, block by block, each step by the kernel its
// operator or function runs unfused: the running values stay in blocks of their own and the last
// goes to the result once.
template <class T>
void fused_kernel(const kernel_args* k) {
    using V = typename T::value;
    const auto& p = *reinterpret_cast<const s_fused_plan<V>*>(k->extra);
    alignas(64) V blocks[fused_buffers_most][fused_block];
    for (int64_t done = 0; done < k->count; done += fused_block) {
        const int64_t at = k->first + done;
        const int64_t n = std::min(fused_block, k->count - done);
        for (int32_t s = 0; s < p.count; ++s) {
            const s_block_step<V>& st = p.steps[s];
            V* out = blocks[st.out];
            const V* a = st.a_buffer >= 0 ? blocks[st.a_buffer] : st.a ? st.a + at : &st.a_value;
            const V* b = st.b_buffer >= 0 ? blocks[st.b_buffer] : st.b ? st.b + at : &st.b_value;
            kernel_args ka{};
            ka.count = n;
            ka.first = at;
            ka.a = const_cast<V*>(a);
            if (st.op == FUSE_FN) {
                ka.b = out;
            } else {
                ka.b = st.op == FUSE_POW ? const_cast<void*>(st.exponent) : const_cast<V*>(b);
                ka.result = out;
            }
            ka.worker = k->worker;
            ka.job = k->job;
            st.kernel(&ka);
        }
        std::copy(blocks[p.last], blocks[p.last] + n, p.out + at);
    }
}

template <class T>
void run_plan(s_op_context& cx, const s_taken* taken, int32_t count, int64_t n, void* out, int32_t plan_class) {
    using V = typename T::value;
    s_fused_plan<V> plan{};
    plan.count = count;
    constexpr int32_t type = sizeof(V) == 4 ? FLOAT : DOUBLE;
    // A scalar of another type is converted as the operator converts it.
    auto operand = [](const s_ref& r, const V*& base, V& value, int32_t& buffer) {
        buffer = r.buffer;
        base = nullptr;
        value = V(0);
        if (!r.cell || r.from >= 0) return;
        if (r.cell->is_array()) base = static_cast<const V*>(r.cell->address());
        else if (r.cell->type() == type) value = *static_cast<const V*>(r.cell->address());
        else convert_element(r.cell->type(), r.cell->address(), type, &value);
    };
    for (int32_t s = 0; s < count; ++s) {
        const s_taken& t = taken[s];
        s_block_step<V>& st = plan.steps[s];
        st.op = t.op;
        st.out = t.out;
        st.exponent = &t.exponent;
        operand(t.a, st.a, st.a_value, st.a_buffer);
        if (t.op == FUSE_POW || t.op == FUSE_FN) {
            st.b = nullptr;
            st.b_value = V(0);
            st.b_buffer = -1;
        } else {
            operand(t.b, st.b, st.b_value, st.b_buffer);
        }
        st.kernel = t.kernel;
        if (t.op == FUSE_POW) {
            if (t.a.buffer == t.out) st.kernel = t.kernel_in_place;
        } else if (t.op != FUSE_FN) {
            // The operator's kernel of the shape: in place where the block written is an operand's.
            const bool a_array = st.a_buffer >= 0 || st.a, b_array = st.b_buffer >= 0 || st.b;
            operand_shape shape;
            if (a_array && b_array)
                shape = st.a_buffer == t.out ? array_array_into_a : st.b_buffer == t.out ? array_array_into_b : array_array;
            else if (a_array)
                shape = st.a_buffer == t.out ? array_scalar_into_a : array_scalar;
            else
                shape = st.b_buffer == t.out ? scalar_array_into_b : scalar_array;
            st.kernel = t.record->kernels[shape];
        }
    }
    plan.last = taken[count - 1].out;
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
    plan_op_job(n, plan_class, &job.parts, &job.chunk);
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

bool is_array_ref(const s_ref& r) { return r.from >= 0 || r.cell->is_array(); }

// ^ of the run's type by an integer scalar: the table's cell must keep the base's type and hold
// the array-by-scalar kernels; the exponent is converted as the table converts it.
bool take_pow(int32_t type, const c_data& exponent, s_taken& t) {
    if (!plain_cell(exponent) || !exponent.is_scalar() || !code_is_integer(exponent.type())) return false;
    const bin_op_record& record = bin_table_pow.at(type, exponent.type());
    if (record.result_type != type || record.left_conv != no_conversion) return false;
    t.kernel = record.kernels[array_scalar];
    t.kernel_in_place = record.kernels[array_scalar_into_a];
    if (!t.kernel || !t.kernel_in_place) return false;
    const int32_t to = record.right_conv != no_conversion ? record.right_conv : exponent.type();
    if (!code_is_integer(to)) return false;
    convert_element(exponent.type(), exponent.address(), to, &t.exponent);
    return true;
}

// + - * / of values of the run's type, or of one and a scalar of another type: the table's cell
// keeps the run's type and converts nothing but that scalar, to the run's type.
bool take_binary(int32_t type, e_fused_op op, s_taken& t) {
    const bin_op_table* table = op == FUSE_ADD   ? &bin_table_add
                                : op == FUSE_SUB ? &bin_table_sub
                                : op == FUSE_MUL ? &bin_table_mul
                                                 : &bin_table_div;
    const int32_t lt = t.a.from >= 0 ? type : t.a.cell->type();
    const int32_t rt = t.b.from >= 0 ? type : t.b.cell->type();
    const bin_op_record& record = table->at(lt, rt);
    auto side_fits = [type](int32_t side, int32_t conv) {
        return side == type ? conv == no_conversion : conv == type;
    };
    if (record.result_type != type || !side_fits(lt, record.left_conv) || !side_fits(rt, record.right_conv))
        return false;
    for (element_kernel k : record.kernels)
        if (!k) return false;
    t.record = &record;
    return true;
}

// A function of the run's type: its table keeps the type and converts nothing.
bool take_fn(int32_t type, int32_t op_id, s_taken& t) {
    const una_op_table* table = fn_table(op_id);
    if (!table) return false;
    const una_op_record& record = table->at(type);
    if (record.result_type != type || record.conv_type != no_conversion || !record.kernel()) return false;
    t.kernel = record.kernel();
    return true;
}

}  // namespace

bool fused_chain_candidate(const c_data& left_cell, const c_data& right_cell) {
    const c_data& left = followed(left_cell);
    const c_data& right = followed(right_cell);
    const c_data& array = left.is_array() ? left : right;
    const c_data& other = left.is_array() ? right : left;
    const int32_t type = array.type();
    if ((type != FLOAT && type != DOUBLE) || !array.is_array() || !plain_real(array, type)) return false;
    return plain_real(other, type) || other_scalar_fits(other, type);
}

bool fused_pow_candidate(const c_data& base_cell, const c_data& exponent_cell) {
    const c_data& base = followed(base_cell);
    const c_data& exponent = followed(exponent_cell);
    const int32_t type = base.type();
    return (type == FLOAT || type == DOUBLE) && plain_real(base, type) && base.is_array() && plain_cell(exponent) &&
           exponent.is_scalar() && code_is_integer(exponent.type());
}

bool fused_fn_candidate(const c_data& operand_cell) {
    const c_data& operand = followed(operand_cell);
    const int32_t type = operand.type();
    return (type == FLOAT || type == DOUBLE) && plain_real(operand, type) && operand.is_array();
}

int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain) {
    if (chain.count < 2 || chain.count > fused_chain_most || !chain.steps[0].left) return 0;
    // The run's type: the first step's array operand's.
    const s_fused_step& first = chain.steps[0];
    const bool left_array = followed(*first.left).is_array() || !first.right;
    const int32_t type = followed(left_array ? *first.left : *first.right).type();
    if (type != FLOAT && type != DOUBLE) return 0;
    const c_dims* shape = nullptr;
    s_taken taken[fused_chain_most];
    bool consumed[fused_chain_most] = {};
    bool buffer_busy[fused_buffers_most] = {};
    bool costly = false, costly_taken = false;
    int32_t count = 0;  // the longest prefix taken so far
    for (int32_t s = 0; s < chain.count; ++s) {
        const s_fused_step& step = chain.steps[s];
        s_taken& t = taken[s];
        t.op = step.op;
        const bool binary = step.op >= FUSE_ADD && step.op <= FUSE_DIV;
        if (!binary && step.op != FUSE_POW && step.op != FUSE_FN) break;
        if (!step.left || !step.result || (step.op != FUSE_FN && !step.right)) break;
        if (step.result->flags & fused_refused) break;
        // An operand that is an earlier step's result reads its value, once.
        auto resolve = [&](c_data* cell, s_ref& r) {
            r = s_ref{cell, -1, -1};
            for (int32_t u = s - 1; u >= 0; --u)
                if (chain.steps[u].result == cell) {
                    if (consumed[u]) return false;
                    r.from = u;
                    r.buffer = taken[u].out;
                    return true;
                }
            cell = followed(cell);
            r.cell = cell;
            return operand_fits(*cell, type, shape) || other_scalar_fits(*cell, type);
        };
        if (!resolve(step.left, t.a)) break;
        if (step.op == FUSE_POW) {
            c_data* exponent = followed(step.right);
            if (!is_array_ref(t.a) || !take_pow(type, *exponent, t)) break;
            t.b = s_ref{exponent, -1, -1};
        } else if (step.op == FUSE_FN) {
            if (!is_array_ref(t.a) || !take_fn(type, step.fn, t)) break;
        } else {
            if (!resolve(step.right, t.b)) break;
            if (!is_array_ref(t.a) && !is_array_ref(t.b)) break;
            if (!take_binary(type, step.op, t)) break;
        }
        // The block written: an operand's block when it reads one (each element is read before
        // it is written), else a free one.
        int32_t out = t.a.from >= 0 ? t.a.buffer : t.b.from >= 0 ? t.b.buffer : -1;
        if (out < 0) {
            for (int32_t q = 0; q < fused_buffers_most && out < 0; ++q)
                if (!buffer_busy[q]) out = q;
            if (out < 0) break;
        }
        if (t.a.from >= 0) consumed[t.a.from] = true;
        if (t.b.from >= 0) {
            consumed[t.b.from] = true;
            if (t.b.buffer != out) buffer_busy[t.b.buffer] = false;
        }
        buffer_busy[out] = true;
        t.out = out;
        if (step.op == FUSE_FN && costly_fn(step.fn)) costly = true;
        // A prefix ending here: every earlier result read within it, and a result cell that
        // takes a plain value (no reference, association, destructor or fixed type).
        bool all_read = true;
        for (int32_t u = 0; u < s; ++u) all_read = all_read && consumed[u];
        if (s >= 1 && all_read && (step.result->flags & (fused_refused | c_data::FIXED_MASK)) == 0) {
            count = s + 1;
            costly_taken = costly;
        }
        // A named result ends the run: later steps read it as the variable.
        if (!step.result->is_temp()) break;
    }
    if (count < 2 || !shape) return 0;
    c_data* target = chain.steps[count - 1].result;
    const int64_t n = shape->count;
    const int64_t bytes = n * int64_t(type == FLOAT ? 4 : 8);
    // The inputs, each once.
    c_data* inputs[2 * fused_chain_most];
    int32_t n_inputs = 0;
    auto note_input = [&](const s_ref& r) {
        if (!r.cell || r.from >= 0) return;
        for (int32_t i = 0; i < n_inputs; ++i)
            if (inputs[i] == r.cell) return;
        inputs[n_inputs++] = r.cell;
    };
    for (int32_t s = 0; s < count; ++s) {
        note_input(taken[s].a);
        note_input(taken[s].b);
    }
    // Where the values go: the target's own buffer when it is an input, else a temporary input
    // array's buffer (each element is read before it is written), else a new array.
    c_data* into = nullptr;
    for (int32_t i = 0; i < n_inputs && !into; ++i)
        if (inputs[i] == target) into = target;
    if (into && !buffer_fits(*into, type, bytes)) return 0;
    if (!into)
        for (int32_t i = 0; i < n_inputs && !into; ++i)
            if (inputs[i]->is_temp() && buffer_fits(*inputs[i], type, bytes)) into = inputs[i];
    if (!into) {
        target->make_array(type, *shape, true);
        into = target;
    }
    const int32_t plan_class = costly_taken ? TPOOL_PLAN_ELEMENT_FN : TPOOL_PLAN_BINARY;
    if (type == FLOAT)
        run_plan<f4>(cx, taken, count, n, into->address(), plan_class);
    else
        run_plan<f8>(cx, taken, count, n, into->address(), plan_class);
    into->flags &= ~c_data::SUBKIND_MASK;
    if (into != target) target->move(*into);
    // The operators consume the temporaries they read: the inputs and every intermediate.
    for (int32_t i = 0; i < n_inputs; ++i) inputs[i]->undef_temp_unless(target);
    for (int32_t s = 0; s < count - 1; ++s)
        if (chain.steps[s].result != target) chain.steps[s].result->undef();
    return count;
}

}  // namespace tl
