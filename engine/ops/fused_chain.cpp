#include "ops/fused_chain.h"

#include "convert/conv_table.h"
#include "convert/convert_drivers.h"
#include "convert/elem_types.h"
#include "core/tpool.h"
#include "core/tpool_plan.h"
#include "core/type_table.h"
#include "ops/float_fn_tables.h"
#include "ops/fused_step_kernels.h"
#include "ops/op_tables.h"
#include "ops/op_type_rules.h"
#include "ops/step_list.h"
#include "ops/una_op_driver.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

// Cells the fused path reads: defined values that are neither references nor associated with a
// file.
constexpr uint32_t fused_refused = c_data::REF | c_data::ASSOC;

// Bytes a block holds per element: the widest type a run holds.
constexpr int64_t fused_element_most = 8;

// A named reference (an argument passed by reference) reads its variable, as the operators follow
// it; a temporary reference is left to them, which consume it.
const c_data& followed(const c_data& cell) {
    const c_data* c = &cell;
    while (c->is_ref() && !c->is_temp() && c->target) c = c->target;
    return *c;
}
c_data* followed(c_data* cell) { return const_cast<c_data*>(&followed(*cell)); }

bool plain_cell(const c_data& cell) { return (cell.flags & fused_refused) == 0 && cell.is_defined(); }

bool plain_array(const c_data& cell) { return plain_cell(cell) && cell.is_array() && fused_type(cell.type()); }

// A scalar operand: any real or integer number, converted as the operator's table says.
bool plain_scalar(const c_data& cell) {
    const int32_t t = cell.type();
    return plain_cell(cell) && cell.is_scalar() && (code_is_integer(t) || code_is_real(t));
}

bool same_shape(const c_dims& a, const c_dims& b) {
    if (a.n_dims != b.n_dims || a.count != b.count) return false;
    for (uint32_t k = 0; k < a.n_dims; ++k)
        if (a.extent(k) != b.extent(k)) return false;
    return true;
}

// An input of the run: an array of the run's shape (the first one read sets it) or a scalar.
bool operand_fits(const c_data& cell, const c_dims*& shape) {
    if (plain_array(cell)) {
        if (!shape) shape = cell.dims;
        return same_shape(*cell.dims, *shape);
    }
    return plain_scalar(cell);
}

// The function's table, for the element functions that have an operator id.
const una_op_table* fn_table(int32_t op_id) {
#define TL_FUSED_FN_TABLE(entry, id, table, overload) \
    if (id >= OPID_ABS && id == op_id) return &table;
    TL_UNA_ENTRY_TABLE(TL_FUSED_FN_TABLE)
#undef TL_FUSED_FN_TABLE
    return nullptr;
}

// ---- the run as taken ----

// An operand as resolved: the result of step `from` (>= 0) held in block `buffer`, else an input;
// its type, and the type the step's table converts it to first (no_conversion for none).
struct s_ref {
    c_data* cell = nullptr;
    int32_t from = -1;
    int32_t buffer = -1;
    int32_t type = UNDEFINED;
    int32_t conv = no_conversion;
};

// A step as taken: its operands, its kernel (for + - * / the record's, by shape at planning), the
// extra word handed to it, the exponent of ^ converted as the table says, the multiply after a
// base-2 logarithm, the type it yields and the block it writes.
struct s_taken {
    e_fused_op op = FUSE_NONE;
    s_ref a, b;
    const bin_op_record* record = nullptr;
    element_kernel kernel = nullptr;
    element_kernel kernel_in_place = nullptr;  // ^ with the base in the block written
    uint64_t extra = 0;
    uint64_t exponent = 0;
    element_kernel post = nullptr;
    u_cell_payload post_value{};
    int32_t type = UNDEFINED;
    int32_t out = -1;
    bool costly = false;
};

// What the block kernel reads per operand: an input array, a converted scalar or a block, and
// the conversion into a scratch block its table asks for.
struct s_block_operand {
    const uint8_t* base = nullptr;
    int64_t size = 0;
    int32_t buffer = -1;
    element_kernel conv = nullptr;
    u_cell_payload value{};
};

struct s_block_step {
    e_fused_op op = FUSE_NONE;
    element_kernel kernel = nullptr;
    uint64_t extra = 0;
    s_block_operand a, b;
    const void* exponent = nullptr;
    element_kernel post = nullptr;
    const void* post_value = nullptr;
    int32_t out = -1;
};

struct s_fused_plan {
    int32_t count = 0;
    s_block_step steps[fused_chain_most];
    int32_t last = -1;
    uint8_t* out = nullptr;
    int64_t out_size = 0;
};

// Elements first .. first + count - 1 of the run, block by block, each step by the kernel its
// operator, function or conversion runs unfused (operands converted first as its table says):
// the running values stay in blocks of their own; the last step writes the result, or its block
// is copied there when a step reads the array the result goes to.
void fused_kernel(const kernel_args* k) {
    const auto& p = *reinterpret_cast<const s_fused_plan*>(k->extra);
    alignas(64) uint8_t blocks[fused_buffers_most][fused_block * fused_element_most];
    alignas(64) uint8_t scratch[2][fused_block * fused_element_most];
    for (int64_t done = 0; done < k->count; done += fused_block) {
        const int64_t at = k->first + done;
        const int64_t n = std::min(fused_block, k->count - done);
        auto args = [&] {
            kernel_args ka{};
            ka.count = n;
            ka.first = at;
            ka.worker = k->worker;
            ka.job = k->job;
            return ka;
        };
        auto operand = [&](const s_block_operand& o, int32_t slot) -> void* {
            void* from = o.buffer >= 0 ? static_cast<void*>(blocks[o.buffer])
                         : o.base      ? static_cast<void*>(const_cast<uint8_t*>(o.base + at * o.size))
                                       : static_cast<void*>(const_cast<u_cell_payload*>(&o.value));
            if (!o.conv) return from;
            kernel_args ka = args();
            ka.a = from;
            ka.b = scratch[slot];
            o.conv(&ka);
            return scratch[slot];
        };
        for (int32_t s = 0; s < p.count; ++s) {
            const s_block_step& st = p.steps[s];
            void* out = st.out >= 0 ? static_cast<void*>(blocks[st.out]) : p.out + at * p.out_size;
            kernel_args ka = args();
            ka.a = operand(st.a, 0);
            ka.extra = st.extra;
            if (st.op == FUSE_FN) {
                ka.b = out;
            } else {
                ka.b = st.op == FUSE_POW ? const_cast<void*>(st.exponent) : operand(st.b, 1);
                ka.result = out;
            }
            st.kernel(&ka);
            if (st.post) {
                kernel_args kp = args();
                kp.a = out;
                kp.b = const_cast<void*>(st.post_value);
                kp.result = out;
                st.post(&kp);
            }
        }
        if (p.last >= 0) std::memcpy(p.out + at * p.out_size, blocks[p.last], size_t(n * p.out_size));
    }
}

// direct: the last step writes the result itself (no step reads the array it goes to).
void run_plan(s_op_context& cx, const s_taken* taken, int32_t count, int64_t n, void* out, bool direct,
              int32_t plan_class) {
    s_fused_plan plan{};
    plan.count = count;
    // A scalar is converted once, as the operator converts it; an array converted block by block.
    auto operand = [](const s_ref& r, s_block_operand& o) {
        o = s_block_operand{};
        o.buffer = r.buffer;
        if (r.from >= 0) {
            if (r.conv != no_conversion) o.conv = lookup_conversion(r.type, r.conv);
            return;
        }
        if (!r.cell) return;
        if (r.cell->is_array()) {
            o.base = static_cast<const uint8_t*>(r.cell->address());
            o.size = type_size(r.type);
            if (r.conv != no_conversion) o.conv = lookup_conversion(r.type, r.conv);
        } else if (r.conv == no_conversion) {
            std::memcpy(&o.value, r.cell->address(), size_t(type_size(r.type)));
        } else {
            convert_element(r.type, r.cell->address(), r.conv, &o.value);
        }
    };
    for (int32_t s = 0; s < count; ++s) {
        const s_taken& t = taken[s];
        s_block_step& st = plan.steps[s];
        st.op = t.op;
        st.out = direct && s == count - 1 ? -1 : t.out;
        st.extra = t.extra;
        st.exponent = &t.exponent;
        st.post = t.post;
        st.post_value = &t.post_value;
        operand(t.a, st.a);
        if (t.op != FUSE_POW && t.op != FUSE_FN) operand(t.b, st.b);
        st.kernel = t.kernel;
        if (t.op == FUSE_POW) {
            if (st.out >= 0 && t.a.buffer == st.out) st.kernel = t.kernel_in_place;
        } else if (t.op != FUSE_FN) {
            // The operator's kernel of the shape: in place where the block written is an
            // operand's and that operand is read as it is.
            const bool a_array = st.a.buffer >= 0 || st.a.base, b_array = st.b.buffer >= 0 || st.b.base;
            const bool into_a = st.out >= 0 && st.a.buffer == st.out && !st.a.conv;
            const bool into_b = st.out >= 0 && st.b.buffer == st.out && !st.b.conv;
            operand_shape shape;
            if (a_array && b_array)
                shape = into_a ? array_array_into_a : into_b ? array_array_into_b : array_array;
            else if (a_array)
                shape = into_a ? array_scalar_into_a : array_scalar;
            else
                shape = into_b ? scalar_array_into_b : scalar_array;
            st.kernel = t.record->kernels[shape];
        }
    }
    plan.last = direct ? -1 : taken[count - 1].out;
    plan.out = static_cast<uint8_t*>(out);
    plan.out_size = type_size(taken[count - 1].type);
    s_kernel_step step{};
    step.scratch_a = step.scratch_b = step.scratch_result = tpool_no_scratch;
    step.kernel = &fused_kernel;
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

// A conversion the table asks for: none, or to a type the run holds whose array conversion
// exists.
bool conversion_fits(int32_t from, int32_t conv) {
    return conv == no_conversion || (fused_type(conv) && lookup_conversion(from, conv) != nullptr);
}

// ^ by an integer scalar: the table's cell must keep the base's type and hold the array-by-scalar
// kernels; the exponent is converted as the table converts it.
bool take_pow(const c_data& exponent, s_taken& t) {
    if (!plain_cell(exponent) || !exponent.is_scalar() || !code_is_integer(exponent.type())) return false;
    const bin_op_record& record = bin_table_pow.at(t.a.type, exponent.type());
    if (record.result_type != t.a.type || record.left_conv != no_conversion) return false;
    t.kernel = record.kernels[array_scalar];
    t.kernel_in_place = record.kernels[array_scalar_into_a];
    if (!t.kernel || !t.kernel_in_place) return false;
    const int32_t to = record.right_conv != no_conversion ? record.right_conv : exponent.type();
    if (!code_is_integer(to)) return false;
    convert_element(exponent.type(), exponent.address(), to, &t.exponent);
    t.type = record.result_type;
    return true;
}

// + - * / of two operands the run holds: the table's cell gives the result type and the
// conversions of either side.
bool take_binary(e_fused_op op, s_taken& t) {
    const bin_op_table* table = op == FUSE_ADD   ? &bin_table_add
                                : op == FUSE_SUB ? &bin_table_sub
                                : op == FUSE_MUL ? &bin_table_mul
                                                 : &bin_table_div;
    const bin_op_record& record = table->at(t.a.type, t.b.type);
    if (!fused_type(record.result_type)) return false;
    if (!conversion_fits(t.a.type, record.left_conv) || !conversion_fits(t.b.type, record.right_conv)) return false;
    for (element_kernel k : record.kernels)
        if (!k) return false;
    t.record = &record;
    t.a.conv = record.left_conv;
    t.b.conv = record.right_conv;
    t.type = record.result_type;
    return true;
}

// A function of an operand the run holds, by its form; the table gives the result type and the
// conversion of the operand.
bool take_fn(const s_fused_fn& fn, s_taken& t) {
    const int32_t from = t.a.type;
    if (fn.form == FUSED_FN_CONVERT) {
        if (!fused_type(fn.to)) return false;
        t.kernel = fn.to == from ? fused_copy_kernel(from) : lookup_conversion(from, fn.to);
        t.type = fn.to;
        return t.kernel != nullptr;
    }
    if (!fn.table) return false;
    const una_op_record& record = fn.table->at(from);
    if (!fused_type(record.result_type) || !conversion_fits(from, record.conv_type)) return false;
    const int32_t in = record.conv_type != no_conversion ? record.conv_type : from;
    t.a.conv = record.conv_type;
    t.type = record.result_type;
    t.costly = fn.costly;
    switch (fn.form) {
        case FUSED_FN_TABLE:
            t.kernel = record.kernel();
            t.extra = record.extra;
            return t.kernel != nullptr;
        case FUSED_FN_SLOT:
            if (in != record.result_type || (in != FLOAT && in != DOUBLE) || !fn.f4 || !fn.f8) return false;
            t.kernel = fused_slot_kernel(in);
            t.extra = in == FLOAT ? reinterpret_cast<uint64_t>(fn.f4) : reinterpret_cast<uint64_t>(fn.f8);
            return true;
        case FUSED_FN_ROUND:
            // Integers are copied by the rounding entries; only reals are rounded here.
            if (record.conv_type != no_conversion || (from != FLOAT && from != DOUBLE) || record.result_type != LONG ||
                !fn.f4 || !fn.f8)
                return false;
            t.kernel = fused_round_kernel(from);
            t.extra = from == FLOAT ? reinterpret_cast<uint64_t>(fn.f4) : reinterpret_cast<uint64_t>(fn.f8);
            return true;
        case FUSED_FN_LOG2: {
            const int32_t rt = record.result_type;
            if (rt != FLOAT && rt != DOUBLE) return false;
            const bin_op_record& mul = bin_table_mul.at(rt, rt);
            t.kernel = record.kernel();
            t.extra = record.extra;
            t.post = mul.kernels[array_scalar_into_a];
            if (rt == FLOAT) t.post_value.f4 = fn.scale_f4;
            else t.post_value.f8 = fn.scale_f8;
            return t.kernel && t.post && mul.result_type == rt;
        }
        default: return false;
    }
}

}  // namespace

bool fused_type(int32_t type) { return (code_is_integer(type) && type != SBYTE) || code_is_real(type); }

bool fused_chain_candidate(const c_data& left_cell, const c_data& right_cell) {
    const c_data& left = followed(left_cell);
    const c_data& right = followed(right_cell);
    const c_data& array = left.is_array() ? left : right;
    const c_data& other = left.is_array() ? right : left;
    return plain_array(array) && (plain_array(other) || plain_scalar(other));
}

bool fused_pow_candidate(const c_data& base_cell, const c_data& exponent_cell) {
    const c_data& base = followed(base_cell);
    const c_data& exponent = followed(exponent_cell);
    return plain_array(base) && plain_cell(exponent) && exponent.is_scalar() && code_is_integer(exponent.type());
}

bool fused_fn_candidate(const c_data& operand_cell) { return plain_array(followed(operand_cell)); }

int32_t fused_chain_run(s_op_context& cx, s_fused_chain& chain) {
    if (chain.count < 2 || chain.count > fused_chain_most || !chain.steps[0].left) return 0;
    const c_dims* shape = nullptr;
    s_taken taken[fused_chain_most];
    s_fused_fn by_id[fused_chain_most];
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
            r = s_ref{cell, -1, -1, UNDEFINED, no_conversion};
            for (int32_t u = s - 1; u >= 0; --u)
                if (chain.steps[u].result == cell) {
                    if (consumed[u]) return false;
                    r.from = u;
                    r.buffer = taken[u].out;
                    r.type = taken[u].type;
                    return true;
                }
            cell = followed(cell);
            r.cell = cell;
            r.type = cell->type();
            return operand_fits(*cell, shape);
        };
        if (!resolve(step.left, t.a)) break;
        if (step.op == FUSE_POW) {
            c_data* exponent = followed(step.right);
            if (!is_array_ref(t.a) || !take_pow(*exponent, t)) break;
            t.b = s_ref{exponent, -1, -1, exponent->type(), no_conversion};
        } else if (step.op == FUSE_FN) {
            const s_fused_fn* fn = step.kernel;
            if (!fn) {
                by_id[s].table = fn_table(step.fn);
                by_id[s].costly = step.fn != OPID_ABS && step.fn != OPID_SQRT;
                fn = &by_id[s];
            }
            if (!is_array_ref(t.a) || !take_fn(*fn, t)) break;
        } else {
            if (!resolve(step.right, t.b)) break;
            if (!is_array_ref(t.a) && !is_array_ref(t.b)) break;
            if (!take_binary(step.op, t)) break;
        }
        // The block written: an operand's block when the kernel may write over it (each element
        // is read before it is written: the operand is converted into scratch first, or has the
        // result's type), else a free one.
        auto reusable = [&](const s_ref& r) {
            return r.from >= 0 && (r.conv != no_conversion || r.type == t.type);
        };
        int32_t out = reusable(t.a) ? t.a.buffer : t.op != FUSE_FN && reusable(t.b) ? t.b.buffer : -1;
        if (out < 0) {
            for (int32_t q = 0; q < fused_buffers_most && out < 0; ++q)
                if (!buffer_busy[q]) out = q;
            if (out < 0) break;
        }
        if (t.a.from >= 0) {
            consumed[t.a.from] = true;
            buffer_busy[t.a.buffer] = false;
        }
        if (t.op != FUSE_FN && t.b.from >= 0) {
            consumed[t.b.from] = true;
            buffer_busy[t.b.buffer] = false;
        }
        buffer_busy[out] = true;
        t.out = out;
        if (t.costly) costly = true;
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
    const int32_t type = taken[count - 1].type;
    const int64_t n = shape->count;
    const int64_t bytes = n * int64_t(type_size(type));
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
        if (taken[s].op != FUSE_FN) note_input(taken[s].b);
    }
    // Where the values go: the target's own buffer when it is an input, else a temporary input
    // array's buffer of the result's type (each element is read before it is written), else a
    // new array.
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
    bool read = false;
    for (int32_t i = 0; i < n_inputs; ++i) read = read || inputs[i] == into;
    run_plan(cx, taken, count, n, into->address(), !read, plan_class);
    into->flags &= ~c_data::SUBKIND_MASK;
    if (into != target) target->move(*into);
    // The operators consume the temporaries they read: the inputs and every intermediate.
    for (int32_t i = 0; i < n_inputs; ++i) inputs[i]->undef_temp_unless(target);
    for (int32_t s = 0; s < count - 1; ++s)
        if (chain.steps[s].result != target) chain.steps[s].result->undef();
    return count;
}

}  // namespace tl
