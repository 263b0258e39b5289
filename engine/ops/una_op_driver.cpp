#include "ops/una_op_driver.h"

#include "convert/convert_drivers.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "ops/driver_helpers.h"
#include "ops/float_fn_tables.h"
#include "ops/step_list.h"

namespace tl {

namespace {

#define TL_UNA_DESC(entry, id, table, overload) {#entry, id, &table, overload},
constexpr s_una_op_desc una_descs[] = {TL_UNA_ENTRY_TABLE(TL_UNA_DESC)};
#undef TL_UNA_DESC
constexpr int32_t una_desc_count = int32_t(sizeof(una_descs) / sizeof(una_descs[0]));

bool is_scalar_object(const c_data& cell) {
    return (cell.flags & (c_data::SCALAR | c_data::TYPE_MASK)) == (c_data::SCALAR | OBJREF);
}

// One element through the record's kernel; the result cell keeps its place bits.
void una_scalar_compute(const una_op_table& table, const c_data& operand, c_data& result, uint32_t kept_bits) {
    const int32_t type = operand.type();
    const una_op_record& record = table.at(type);
    element_kernel kernel = record.kernel();
    if (!kernel) raise_error_text(E_INTERN, "operator kernel");
    u_cell_payload in{}, out{};
    const void* source = operand.address();
    if (record.conv_type != no_conversion) {
        convert_element(type, source, record.conv_type, &in);
        source = &in;
    }
    kernel_args args{};
    args.count = 1;
    args.a = const_cast<void*>(source);
    args.b = &out;
    kernel(&args);
    store_scalar_result(result, kept_bits, record.result_type, out);
}

}  // namespace

void una_driver(s_op_context& cx, const s_una_op_desc& op, c_data& operand_in, c_data& result_in, int32_t no_overload) {
    c_data* operand = &operand_in;
    c_data* result = &result_in;
    while (operand->is_ref() || result->is_ref()) follow_references(operand, result);

    if (op.overload && no_overload == 0 && is_scalar_object(*operand)) {
        // The method may move its caller's cells: both are read where they are afterwards.
        const c_held_cells held(operand, result);
        if (op_hooks.unary_overload(cx.machine, op.op_id, *operand, *result) == 0) {
            operand->undef_temp_unless(result);
            return;
        }
    }
    const una_op_table& table = *op.table;
    const una_op_record& record = table.at(operand->type());
    const int32_t result_type = record.result_type;
    if (result_type == not_allowed) {
        require_defined(operand->flags, 1);
        raise_error_arg_text(E_INVTYPE, 1, type_name(operand->flags));
    }
    // A fixed result cell is refused before anything is written, on every path.
    if ((result->flags & c_data::FIXTYPE) && result->type() != result_type) raise_error_arg(E_FIXTYPE, 2);

    if (((operand->flags | result->flags) & c_data::DTOR) == 0 && operand->is_scalar() &&
        !(result->flags & c_data::FIXSIZE && !result->is_scalar())) {
        const uint32_t kept = result->flags & c_data::PLACE_MASK;
        una_scalar_compute(table, *operand, *result, kept);
        operand->undef_temp_unless(result);
        return;
    }
    if (!operand->is_scalar()) {
        const uint32_t fixed = result->flags & c_data::FIXED_MASK;
        exec_unary_array(cx, table, *operand, *result);
        result->flags |= fixed;
        return;
    }
    if ((result->flags & c_data::FIXSIZE) && !result->is_scalar()) raise_error_arg(E_FIXSIZE, 2);

    const uint32_t kept = result->flags & c_data::PLACE_MASK;
    if (operand->type() == STRING) {
        if (&table == &una_table_log_not) {
            const bool filled = !operand->string_object()->empty();
            cx.una_temp.set_byte(filled ? 1 : 0);
        } else {
            const int32_t to = record.conv_type != no_conversion ? record.conv_type : result_type;
            cx.una_temp.set_scalar_zero(to);
            convert_element(STRING, operand->address(), to, cx.una_temp.address());
        }
        operand->undef_temp_unless(result);
        operand = &cx.una_temp;
    } else if (operand == result && result_type != operand->type()) {
        cx.una_temp.move(*operand);
        operand = &cx.una_temp;
    }
    result->release();
    una_scalar_compute(table, *operand, *result, kept);
    if (operand == &cx.una_temp) cx.una_temp.undef();
    else operand->undef_temp_unless(result);
}

#define TL_DEFINE_UNA_ENTRY(entry, id, table, overload)                                     \
    void una_##entry(s_op_context& cx, c_data& operand, c_data& result, int32_t no_overload) { \
        static constexpr s_una_op_desc desc{#entry, id, &table, overload};                 \
        una_driver(cx, desc, operand, result, no_overload);                                 \
    }
TL_UNA_ENTRY_TABLE(TL_DEFINE_UNA_ENTRY)
#undef TL_DEFINE_UNA_ENTRY

void una_op(s_op_context& cx, int32_t op_id, c_data& operand, c_data& result, int32_t no_overload) {
    for (int32_t i = 0; i < una_desc_count; ++i)
        if (una_descs[i].op_id == op_id && op_id != OPID_NONE) {
            una_driver(cx, una_descs[i], operand, result, no_overload);
            return;
        }
    raise_error_text(E_INTERN, "unary operator id");
}

}  // namespace tl
