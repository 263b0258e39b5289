/*
 * Runs one operator over array operands: the operand types select a table record, the record
 * becomes a short list of kernel steps, and the list goes to the thread pool as one job.
 * exec_binary_array uses a builder chosen by operand shape, which settles the target buffer before
 * it puts array addresses into steps and pushes conversions ahead of the kernel; exec_unary_array
 * builds its steps itself. The working state lives in s_op_context: bin_left, bin_right and
 * bin_target can be redirected on the way, op_temp stands in for a target that cannot be written
 * directly, and scalar_cells hold loaded scalars until the job has run.
 */
#include "ops/step_list.h"

#include "convert/conv_table.h"
#include "convert/convert_drivers.h"
#include "core/error.h"
#include "core/tpool_plan.h"
#include "ops/float_fn_tables.h"

namespace tl {

namespace {

int32_t size_of_type(int32_t type) { return type_table[type].size; }

void* data_of(c_data& cell) { return cell.address(); }

// A missing conversion is raised here, while the list is being built, so no step ever carries a
// null conversion kernel.
element_kernel conversion_kernel(int32_t from, int32_t to) {
    element_kernel k = lookup_conversion(from, to);
    if (!k) raise_error_text(E_INTERN, "operand conversion");
    return k;
}

// A step that converts the elements of an operand of type `from` into scratch block `block`.
// The type is the operand's own: a buffer taken over for the result already carries the result type.
void push_conversion(s_step_list& list, c_data& operand, int32_t from, int32_t to, int32_t block) {
    s_kernel_step& step = list.push();
    step.base_a = data_of(operand);
    step.stride_a = size_of_type(from);
    // A conversion writes through operand b, as the unary kernels do; the scratch block number
    // takes the place of a base address.
    step.scratch_b = block;
    step.kernel = conversion_kernel(from, to);
    // One element size is passed on for the whole job, so the widest converted type wins: FLOAT (4
    // bytes) in one block and DOUBLE (8) in the other would give 8.
    const uint32_t size = uint32_t(size_of_type(to));
    if (size > list.element_size) list.element_size = size;
}

// Operand access of a kernel step: an array read in place, a scalar read with stride 0, or a
// scratch block.
struct s_operand_ref {
    void* base = nullptr;
    int32_t stride = 0;
    // With a block number here the base stays null; tpool_no_scratch means that base and stride
    // give the elements.
    int32_t scratch = tpool_no_scratch;
};
s_operand_ref in_place(c_data& cell, int32_t type) { return {data_of(cell), size_of_type(type), tpool_no_scratch}; }
s_operand_ref scalar_ref(c_data& cell) { return {data_of(cell), 0, tpool_no_scratch}; }
s_operand_ref scratch_ref(int32_t block) { return {nullptr, 0, block}; }

void push_kernel(s_step_list& list, element_kernel kernel, const s_operand_ref& a, const s_operand_ref& b,
                 c_data& target) {
    if (!kernel) raise_error_text(E_INTERN, "operator kernel");
    s_kernel_step& step = list.push();
    step.base_a = a.base;
    step.stride_a = a.stride;
    step.scratch_a = a.scratch;
    step.base_b = b.base;
    step.stride_b = b.stride;
    step.scratch_b = b.scratch;
    step.base_result = data_of(target);
    // Relies on the target already carrying the result type, so it must be settled before the
    // kernel step is pushed.
    step.stride_result = size_of_type(target.type());
    step.kernel = kernel;
}

// The converted copy of a scalar operand, read by the kernels with stride 0.
c_data& load_scalar(s_op_context& cx, c_data& source, int32_t conv) {
    // Steps keep the addresses of these cells, so a cell must not be reused before the job has
    // run; running out of them is an error.
    if (cx.scalar_count >= op_scalar_cell_count) raise_error_text(E_INTERN, "scalar cells");
    c_data& cell = cx.scalar_cells[cx.scalar_count++];
    cell.undef();
    if (conv == no_conversion) {
        cell.assign_scalar(source);
    } else {
        // The cell gets its type first, so that convert_element writes into a value of type conv.
        cell.set_scalar_zero(conv);
        convert_element(source.type(), source.address(), conv, cell.address());
    }
    return cell;
}

// Equal element sizes are required because the result overwrites elements that are still to be
// read. A DOUBLE result in a LONG buffer would store element 1 in bytes 8 to 15, over operand
// elements 2 and 3.
bool buffer_takes(const c_data& cell, int32_t result_type, int64_t bytes) {
    return cell.is_array() && size_of_type(cell.type()) == size_of_type(result_type) &&
           cell.can_reuse_buffer(result_type, bytes);
}

// Settles cx.bin_target for a result of n = s's element count elements of result_type, s the
// operand whose dimensions the result takes (updated when its contents move).
void settle_binary_target(s_op_context& cx, int32_t result_type, c_data*& s) {
    c_data* left = cx.bin_left;
    c_data* right = cx.bin_right;
    c_data* target = cx.bin_target;
    const int64_t bytes = s->n_elements() * size_of_type(result_type);
    bool keep = false;
    if (target == left && left->is_array()) {
        keep = buffer_takes(*left, result_type, bytes);
        if (!keep) {
            // The operand's buffer is still needed as input, so the result is built in op_temp,
            // and exec_binary_array moves it into place after the job.
            cx.op_temp.undef();
            target = &cx.op_temp;
        }
    } else if (target == right && right->is_array()) {
        keep = buffer_takes(*right, result_type, bytes);
        if (!keep) {
            cx.op_temp.undef();
            target = &cx.op_temp;
        }
    } else if (left != target && left != right && left->is_array() && left->is_temp() &&
               buffer_takes(*left, result_type, bytes)) {
        // The temporary's buffer becomes the target's, so s and bin_left must follow it to the new
        // cell. The left != right test matters here: with one cell as both operands, the other
        // pointer would be left on the emptied cell.
        target->move(*left);
        if (s == left) s = target;
        cx.bin_left = target;
        keep = true;
    } else if (right != target && right != left && right->is_array() && right->is_temp() &&
               buffer_takes(*right, result_type, bytes)) {
        target->move(*right);
        if (s == right) s = target;
        cx.bin_right = target;
        keep = true;
    } else if (target->is_array() && target->can_reuse_buffer(result_type, bytes)) {
        // Here the target is neither array operand, so its old elements are not read and element
        // sizes need not match.
        keep = true;
    }
    if (keep) {
        // The reused buffer may have come from the longer operand: 10 elements beside a 4-element
        // s end up with the dimensions of s.
        if (target != s) target->assign_dims(*s->dims);
        // A reused buffer holds a new value: a boolean operand's sub-kind does not pass to it.
        target->flags = (target->flags & ~(c_data::TYPE_MASK | c_data::SUBKIND_MASK)) | uint32_t(result_type);
    } else {
        target->make_array(result_type, *s->dims, true);
    }
    cx.bin_target = target;
}

// Kernels copy handles without counting them: a handle result counts each live handle once.
void count_handle_results(c_data& target) {
    const int32_t type = target.type();
    if (type != POINTER && type != OBJREF) return;
    auto* h = static_cast<s_heap_handle*>(target.address());
    const int64_t n = target.n_elements();
    for (int64_t i = 0; i < n; ++i) {
        if (h[i].id == 0) continue;
        if (type == POINTER) cell_hooks.heap_add_ref_pointer(h[i]);
        else cell_hooks.heap_add_ref_object(h[i]);
    }
}

// The element functions whose every element takes many operations (the C library's
// transcendental functions): split into smaller parts than the cheap operators.
bool costly_function(const una_op_table& table) {
    // Tables are recognised by address. una_table_sqrt is not in the list and is planned like the
    // cheap operators.
    for (const una_op_table* t : {&una_table_alog, &una_table_alog10, &una_table_cos, &una_table_exp,
                                  &una_table_sin, &una_table_tan, &una_table_float_fn, &una_table_real_fn})
        if (&table == t) return true;
    return false;
}

}  // namespace

int32_t element_size_of(uint32_t flags) { return size_of_type(int32_t(flags & c_data::TYPE_MASK)); }

void plan_op_job(int64_t n, int32_t plan_class, int32_t* parts, int64_t* chunk) {
    *parts = 0;
    *chunk = n;
    // Up to and including op_direct_limit elements no plan is made, and the job stays whole with 0
    // parts.
    if (n > op_direct_limit) tpool_plan(plan_class, n, parts, chunk);
}

void run_step_list(s_op_context& cx, const s_step_list& list, int64_t n, int32_t plan_class,
                   uint32_t element_size) {
    if (!cx.pool) cx.pool = default_op_context().pool;
    s_worker_job job{};
    job.count = n;
    job.element_size = element_size;
    job.step_count = list.count;
    // The job only points at the steps, and the callers empty scalar cells and release operands
    // right after this function returns, so they depend on the work being finished when
    // tpool_submit returns.
    job.steps = const_cast<s_kernel_step*>(list.steps);
    plan_op_job(n, plan_class, &job.parts, &job.chunk);
    // A plan of a single part is turned into the same form as no plan: 0 parts and one chunk of n.
    if (job.parts <= 1) {
        job.parts = 0;
        job.chunk = n;
    }
    tpool_submit(*cx.pool, job);
}

void build_steps_array_array(s_op_context& cx, const bin_op_table& table) {
    // Types are read before settling, which can retag an operand's buffer. With LONG + FLOAT into
    // the left buffer, left.type() is FLOAT afterwards while the elements are still LONG.
    const int32_t lt = cx.bin_left->type(), rt = cx.bin_right->type();
    const bin_op_record& record = table.at(lt, rt);
    // The shorter operand sets the element count and the dimensions; at equal counts the left one
    // does.
    c_data* s = cx.bin_right->n_elements() < cx.bin_left->n_elements() ? cx.bin_right : cx.bin_left;
    settle_binary_target(cx, record.result_type, s);
    // Taken only now, because settling may have redirected all three pointers.
    c_data& left = *cx.bin_left;
    c_data& right = *cx.bin_right;
    c_data& target = *cx.bin_target;
    s_step_list& list = *cx.cur_steps;
    const bool lc = record.left_conv != no_conversion, rc = record.right_conv != no_conversion;
    int32_t shape = array_array;
    s_operand_ref a = in_place(left, lt), b = in_place(right, rt);
    if (lc) {
        push_conversion(list, left, lt, record.left_conv, 0);
        a = scratch_ref(0);
    }
    if (rc) {
        push_conversion(list, right, rt, record.right_conv, 1);
        b = scratch_ref(1);
    }
    // An in-place position is used only if the kernel reads the target's elements directly. A
    // converted operand is read from scratch, so its buffer is written as a plain result.
    // push_kernel sets base_result either way, which also serves out-of-place kernels held in
    // in-place positions.
    if (!lc && &target == &left) shape = array_array_into_a;
    else if (!rc && &target == &right) shape = array_array_into_b;
    push_kernel(list, record.kernels[shape], a, b, target);
}

namespace {

// One array operand and one scalar (on the left when scalar_left): the scalar is loaded once,
// converted if the cell says so, and read with stride 0.
void build_steps_one_scalar(s_op_context& cx, const bin_op_table& table, bool scalar_left) {
    const int32_t lt = cx.bin_left->type(), rt = cx.bin_right->type();
    const bin_op_record& record = table.at(lt, rt);
    // The scalar is copied before settling even when no conversion is needed: the target may be
    // the scalar's own cell, which then becomes the result array.
    c_data& scalar = load_scalar(cx, scalar_left ? *cx.bin_left : *cx.bin_right,
                                 scalar_left ? record.left_conv : record.right_conv);
    c_data* s = scalar_left ? cx.bin_right : cx.bin_left;
    settle_binary_target(cx, record.result_type, s);
    c_data& array = scalar_left ? *cx.bin_right : *cx.bin_left;
    const int32_t array_type = scalar_left ? rt : lt;
    const int32_t array_conv = scalar_left ? record.right_conv : record.left_conv;
    c_data& target = *cx.bin_target;
    s_step_list& list = *cx.cur_steps;
    s_operand_ref array_ref;
    int32_t shape = scalar_left ? scalar_array : array_scalar;
    if (array_conv != no_conversion) {
        // Block 0 serves either side, since the scalar never needs a block.
        push_conversion(list, array, array_type, array_conv, 0);
        array_ref = scratch_ref(0);
    } else {
        array_ref = in_place(array, array_type);
        if (&target == &array) shape = scalar_left ? scalar_array_into_b : array_scalar_into_a;
    }
    const s_operand_ref scalar_operand = scalar_ref(scalar);
    push_kernel(list, record.kernels[shape], scalar_left ? scalar_operand : array_ref,
                scalar_left ? array_ref : scalar_operand, target);
}

}  // namespace

void build_steps_array_scalar(s_op_context& cx, const bin_op_table& table) { build_steps_one_scalar(cx, table, false); }

void build_steps_scalar_array(s_op_context& cx, const bin_op_table& table) { build_steps_one_scalar(cx, table, true); }

void exec_binary_array(s_op_context& cx, const bin_op_table& table) {
    // Keeps the caller's cell, as settling may switch bin_target to op_temp.
    cx.bin_result = cx.bin_target;
    cx.bin_steps.clear();
    cx.cur_steps = &cx.bin_steps;
    cx.scalar_count = 0;
    if (cx.bin_left->is_array()) {
        if (cx.bin_right->is_array()) build_steps_array_array(cx, table);
        else build_steps_array_scalar(cx, table);
    } else {
        // At least one operand must be an array: a left operand that is not one leads here without
        // a test of the right.
        build_steps_scalar_array(cx, table);
    }
    c_data& target = *cx.bin_target;
    run_step_list(cx, cx.bin_steps, target.n_elements(), TPOOL_PLAN_BINARY, cx.bin_steps.element_size);
    // Handles are counted before the operands are released below, and before the result moves out
    // of op_temp.
    count_handle_results(target);
    for (int32_t i = 0; i < cx.scalar_count; ++i) cx.scalar_cells[i].undef();
    cx.scalar_count = 0;
    // When the result cell is also an operand, this replaces its contents, which is possible only
    // after the job has read them.
    if (cx.bin_target != cx.bin_result) {
        cx.bin_result->move(*cx.bin_target);
        cx.bin_target = cx.bin_result;
    }
    cx.bin_left->undef_temp_unless(cx.bin_result);
    cx.bin_right->undef_temp_unless(cx.bin_result);
}

void exec_unary_array(s_op_context& cx, const una_op_table& table, c_data& operand, c_data& result) {
    const int32_t type = operand.type();
    const una_op_record& record = table.at(type);
    const int32_t result_type = record.result_type;
    // Read up front, because the sub-kind bits are cleared below and the target may be the operand
    // itself.
    const bool comparison_result = type == BYTE && operand.subkind() == c_data::SUBKIND_LOGICAL;
    c_data* target;
    if (&result != &operand) {
        result.make_array(result_type, *operand.dims, true);
        target = &result;
    } else if (result_type == type) {
        target = &operand;
    } else {
        // A changed type goes through op_temp even at equal element sizes: ALOG of a LONG array in
        // place builds FLOAT elements there, and they move into the operand at the end.
        cx.op_temp.undef();
        cx.op_temp.make_array(result_type, *operand.dims, true);
        target = &cx.op_temp;
    }
    s_step_list& list = cx.una_steps;
    list.clear();
    cx.cur_steps = &list;
    element_kernel kernel = record.kernel();
    if (!kernel) raise_error_text(E_INTERN, "operator kernel");
    s_operand_ref a = in_place(operand, type);
    if (record.conv_type != no_conversion) {
        push_conversion(list, operand, type, record.conv_type, 0);
        a = scratch_ref(0);
    }
    // Unary kernels read through operand a and write through operand b.
    s_kernel_step& step = list.push();
    step.base_a = a.base;
    step.stride_a = a.stride;
    step.scratch_a = a.scratch;
    step.base_b = data_of(*target);
    step.stride_b = size_of_type(result_type);
    step.kernel = kernel;
    run_step_list(cx, list, operand.n_elements(), costly_function(table) ? TPOOL_PLAN_ELEMENT_FN : TPOOL_PLAN_UNARY,
                  list.element_size);
    // The sub-kind does not survive an operator, except that the logical negation of a logical
    // BYTE array is logical again.
    target->flags &= ~c_data::SUBKIND_MASK;
    if (&table == &una_table_log_not && comparison_result)
        target->flags |= c_data::SUBKIND_LOGICAL << c_data::SUBKIND_SHIFT;
    if (target == &cx.op_temp) operand.move(cx.op_temp);
    else operand.undef_temp_unless(&result);
}

}  // namespace tl
