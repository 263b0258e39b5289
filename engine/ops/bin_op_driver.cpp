/*
 * Carries out binary operators on engine cells through one table-driven routine. It tries a short
 * path for plain scalars first, then resolves references, offers object operands to an overload,
 * checks the operator's type table, and goes on to array, text, handle or converted scalar work.
 * The named entries, the lookup by operator id and the machine's entry array all end in that
 * routine and differ in how they find the descriptor. The context lends two scratch cells for
 * converted texts, and finished paths release temporary operands unless one is also the result.
 */
#include "ops/bin_op_driver.h"

#include <cstring>
#include <string>

#include "convert/convert_drivers.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "ops/driver_helpers.h"
#include "ops/float_fn_tables.h"
#include "ops/ishft_kernels.h"
#include "ops/step_list.h"
#include "ops/string_concat.h"

namespace tl {

namespace {

#define TL_BIN_DESC(entry, id, table, features) {#entry, id, &table, features},
// Filled in the order of the entry table but read by operator id, so the rows of that table have
// to stand in id order.
constexpr s_bin_op_desc bin_descs[binary_op_id_count] = {TL_BIN_ENTRY_TABLE(TL_BIN_DESC)};
#undef TL_BIN_DESC

// These four descriptors have no operator id, and their entries pass no_overload = 1, so an object
// operand is never offered to a method through them.
constexpr s_bin_op_desc float_fn_desc{"float_fn", OPID_NONE, &bin_table_float_fn, 0};
constexpr s_bin_op_desc real_fn_desc{"real_fn", OPID_NONE, &bin_table_real_fn, 0};
constexpr s_bin_op_desc ishft_desc{"ishft", OPID_NONE, &bin_table_ishft, 0};
constexpr s_bin_op_desc compare_desc{"compare", OPID_NONE, &bin_table_compare, bin_three_way};

// Masking flags once with both parts tests "is scalar" and "is an object reference" in a single
// comparison.
constexpr uint32_t scalar_object_mask = c_data::SCALAR | c_data::TYPE_MASK;
constexpr uint32_t scalar_object_bits = c_data::SCALAR | OBJREF;

bool is_scalar_object(const c_data& cell) { return (cell.flags & scalar_object_mask) == scalar_object_bits; }
// The null value: low flag byte 0x30 (undefined type with sub-kind 1).
bool is_null_value(const c_data& cell) { return (cell.flags & 0xff) == 0x30; }
bool is_handle_type(int32_t t) { return t == POINTER || t == OBJREF; }

// An operand may be the same cell as the result; that one has to survive, even if it is a
// temporary.
void release_temporaries(c_data* left, c_data* right, const c_data* result) {
    left->undef_temp_unless(result);
    right->undef_temp_unless(result);
}

[[noreturn]] void raise_invalid_types(const c_data& left, const c_data& right) {
    std::string text = type_name(left.flags);
    text += " - ";
    text += type_name(right.flags);
    raise_error_text(E_INVTYPES, text.c_str(), text.size());
}

// Two numeric scalars (codes 0 .. 11): both values brought to the types the kernel reads, the
// element computed by the cell's own kernel, so scalars and arrays agree element for element.
// The result cell keeps its place bits (kept_bits) and becomes a scalar of the result type.
void scalar_compute(const s_bin_op_desc& op, const c_data& left, const c_data& right, c_data& result,
                    uint32_t kept_bits) {
    const int32_t lt = left.type(), rt = right.type();
    const bin_op_record& record = op.table->at(lt, rt);
    if (record.result_type == not_allowed) raise_invalid_types(left, right);
    // Converted values go into these locals, so the operands stay as they were. Where the record
    // asks for a LONG 3 as DOUBLE beside 0.5, a holds 3.0 and an addition leaves 3.5 in out.
    u_cell_payload a{}, b{}, out{};
    const void* pa = &left.value;
    const void* pb = &right.value;
    if (record.left_conv != no_conversion) {
        convert_element(lt, pa, record.left_conv, &a);
        pa = &a;
    }
    if (record.right_conv != no_conversion) {
        convert_element(rt, pb, record.right_conv, &b);
        pb = &b;
    }
    // A scalar runs as an array of one element, hence the count of 1 below.
    element_kernel kernel = record.kernels[array_scalar];
    if (!kernel) raise_error_text(E_INTERN, "operator kernel");
    kernel_args args{};
    args.count = 1;
    args.a = const_cast<void*>(pa);
    args.b = const_cast<void*>(pb);
    args.result = &out;
    kernel(&args);
    store_scalar_result(result, kept_bits, record.result_type, out);
}

// EQ or NE with !NULL on one side (the table refuses such pairs).
bool null_comparison(const c_data& null_side, const c_data& other, bool& equal) {
    (void)null_side;
    // An undefined operand, which includes !NULL itself, equals null. A scalar handle equals null
    // when the hook finds it no longer valid, so this is not just a test for id 0. Numbers, texts
    // and arrays are unequal.
    const int32_t t = other.type();
    if (t == UNDEFINED) equal = true;
    else if (is_handle_type(t) && other.is_scalar()) equal = !op_hooks.handle_valid(t, other.value.handle);
    else equal = false;
    return true;
}

// The converted copy of a STRING scalar operand in `temp`.
c_data* convert_text_operand(c_data* operand, int32_t to, c_data& temp, const c_data* result) {
    // The operand is read before it is released, and the caller goes on with the scratch cell in
    // its place.
    temp.set_scalar_zero(to);
    convert_element(STRING, operand->address(), to, temp.address());
    operand->undef_temp_unless(result);
    return &temp;
}

// The scalar paths of AND and OR for texts and handles; false when the pair has none.
bool pick_path(const s_bin_op_desc& op, int32_t result_type, c_data& left, c_data& right, c_data& result) {
    const bool is_and = (op.features & bin_pick_and) != 0;
    if (result_type == STRING) {
        // AND gives the left text if that is empty and otherwise the right one; OR gives the left
        // text unless it is empty. So "ab" AND "cd" is "cd", and "ab" OR "cd" is "ab".
        const bool left_empty = left.string_object()->empty();
        c_data& chosen = is_and ? (left_empty ? left : right) : (left_empty ? right : left);
        // If the chosen operand is the result cell, the text is already in place and is not copied
        // onto itself.
        if (&chosen != &result) {
            const c_string<32>& s = *chosen.string_object();
            result.set_string(s.text(), s.length());
        }
        return true;
    }
    if (is_handle_type(result_type)) {
        // The same rule as for texts, with a handle id of 0 in the role of the empty text.
        const bool left_null = left.value.handle.id == 0;
        const s_heap_handle h = is_and ? (left_null ? left.value.handle : right.value.handle)
                                       : (left_null ? right.value.handle : left.value.handle);
        // The chosen handle is counted before the result cell lets go of its old one.
        if (result_type == POINTER) result.set_pointer(h.slot, h.id);
        else result.set_objref(h.slot, h.id);
        return true;
    }
    return false;
}

}  // namespace

// Computes left op right into result. A nonzero no_overload skips the method lookup for objects.
// The operands may be references or temporaries; the latter are used up when the operation
// completes.
void bin_driver(s_op_context& cx, const s_bin_op_desc& op, c_data& left_in, c_data& right_in, c_data& result_in,
                int32_t no_overload) {
    c_data* left = &left_in;
    c_data* right = &right_in;
    c_data* result = &result_in;
    // Runs again after each step that changes a cell, because a followed reference can lead to a
    // cell that needs another step. Plain scalars leave from inside the loop.
    for (;;) {
        const uint32_t slow = operand_slow_bits(left->flags, right->flags, result->flags);
        if (slow == 0) {
            // The place bits say where the cell lives and not what it holds, so they are saved
            // across the release and put back with the new value.
            const uint32_t kept = result->flags & c_data::PLACE_MASK;
            result->release();
            scalar_compute(op, *left, *right, *result, kept);
            release_temporaries(left, right, result);
            return;
        }
        if (slow & c_data::REF) {
            follow_references(left, right, result);
            continue;
        }
        if (slow & c_data::ASSOC) {
            // An associative operand is an error, but an associative result is merely emptied,
            // since it is about to be overwritten.
            if (left->is_assoc()) raise_error_arg(E_NOASSOC, 1);
            if (right->is_assoc()) raise_error_arg(E_NOASSOC, 2);
            result->undef();
            continue;
        }
        break;
    }

    if ((op.features & bin_overload) && no_overload == 0 && (is_scalar_object(*left) || is_scalar_object(*right))) {
        // The method may move its caller's cells: the three are read where they are afterwards.
        const c_held_cells held(left, right, result);
        // Zero means that a method has produced the result. Any other answer falls through to the
        // built-in meaning of the operator.
        if (op_hooks.binary_overload(cx.machine, op.op_id, *left, *right, *result) == 0) {
            release_temporaries(left, right, result);
            return;
        }
    }

    const bin_op_record& record = op.table->at(left->type(), right->type());
    if (record.result_type == not_allowed) {
        // The tables refuse pairs with !NULL, so EQ and NE get a second chance here; without a
        // null value on either side the pair is still an error.
        if (op.features & bin_equality) {
            bool equal = false;
            if (is_null_value(*left)) null_comparison(*left, *right, equal);
            else if (is_null_value(*right)) null_comparison(*right, *left, equal);
            else raise_invalid_types(*left, *right);
            const bool value = (op.features & bin_negate) ? !equal : equal;
            result->set_byte(value ? 1 : 0);
            release_temporaries(left, right, result);
            return;
        }
        // Undefined operands are reported first, with their argument number, so that the general
        // message about types is left for two defined operands.
        require_defined(left->flags, 1);
        require_defined(right->flags, 2);
        raise_invalid_types(*left, *right);
    }
    const int32_t result_type = record.result_type;
    // Checked before anything is written, so a result of fixed type keeps its old value when the
    // operation is refused.
    if ((result->flags & c_data::FIXTYPE) && result->type() != result_type) raise_error_arg(E_FIXTYPE, 3);

    // One non-scalar operand is enough to take the array route; the cells are handed over through
    // the context.
    if (!left->is_scalar() || !right->is_scalar()) {
        const uint32_t fixed = result->flags & c_data::FIXED_MASK;
        cx.bin_left = left;
        cx.bin_right = right;
        cx.bin_target = result;
        exec_binary_array(cx, *op.table);
        // The fixed bits were saved above because the array run may set the result's flags anew.
        result->flags |= fixed;
        if (op.features & bin_logical)
            result->flags = (result->flags & ~c_data::SUBKIND_MASK) | (c_data::SUBKIND_LOGICAL << c_data::SUBKIND_SHIFT);
        release_temporaries(left, right, result);
        return;
    }

    if ((result->flags & c_data::FIXSIZE) && !result->is_scalar()) raise_error_arg(E_FIXSIZE, 3);
    const uint32_t kept = result->flags & c_data::PLACE_MASK;
    if (result->is_array()) result->release();

    const int32_t lt = left->type(), rt = right->type();
    if (lt == STRING && rt == STRING) {
        // Turns false when the operator has no text form for this pair; both texts are then
        // converted further down and computed as numbers.
        bool done = true;
        if ((op.features & bin_concat) && result_type == STRING) {
            concat_string_scalars(*left, *right, *result);
        } else if (op.features & bin_equality) {
            const bool equal = string_eq(*left->string_object(), *right->string_object());
            result->set_byte(((op.features & bin_negate) ? !equal : equal) ? 1 : 0);
        } else if (op.features & bin_text_order) {
            const int order = left->string_object()->compare(*right->string_object());
            bool holds = false;
            // The four ordering operators share one feature bit, so the table's address tells them
            // apart. With an order of -1, GE and GT give 0 while LE and the remaining LT give 1.
            if (op.table == &bin_table_ge) holds = order >= 0;
            else if (op.table == &bin_table_gt) holds = order > 0;
            else if (op.table == &bin_table_le) holds = order <= 0;
            else holds = order < 0;
            result->set_byte(holds ? 1 : 0);
        } else if (op.features & bin_three_way) {
            const int order = left->string_object()->compare(*right->string_object());
            result->set_int(int16_t(order > 0 ? 1 : order < 0 ? -1 : 0));
        } else if (op.features & (bin_pick_and | bin_pick_or)) {
            done = pick_path(op, result_type, *left, *right, *result);
        } else {
            done = false;
        }
        if (done) {
            release_temporaries(left, right, result);
            return;
        }
    }
    if (is_handle_type(lt) && lt == rt) {
        if (op.features & bin_equality) {
            // Two handles are equal when their ids match; what they refer to is not compared.
            const bool equal = left->value.handle.id == right->value.handle.id;
            result->set_byte(((op.features & bin_negate) ? !equal : equal) ? 1 : 0);
        } else if (!pick_path(op, result_type, *left, *right, *result)) {
            raise_error_text(E_INTERN, "handle operands");
        }
        release_temporaries(left, right, result);
        return;
    }

    // The target is the conversion named in the record or, without one, the result type. Each side
    // has its own scratch cell, so converting the right text cannot overwrite the left value.
    if (lt == STRING)
        left = convert_text_operand(left, record.left_conv != no_conversion ? record.left_conv : result_type,
                                    cx.una_temp, result);
    if (rt == STRING)
        right = convert_text_operand(right, record.right_conv != no_conversion ? record.right_conv : result_type,
                                     cx.bin_temp, result);
    // This release waits until the texts are converted, because the result cell may itself be one
    // of the text operands.
    result->release();
    scalar_compute(op, *left, *right, *result, kept);
    release_temporaries(left, right, result);
}

#define TL_DEFINE_BIN_ENTRY(entry, id, table, features)                                                  \
    void bin_##entry(s_op_context& cx, c_data& left, c_data& right, c_data& result, int32_t no_overload) { \
        bin_driver(cx, bin_descs[id], left, right, result, no_overload);                                  \
    }
TL_BIN_ENTRY_TABLE(TL_DEFINE_BIN_ENTRY)
#undef TL_DEFINE_BIN_ENTRY

void bin_float_fn(s_op_context& cx, c_data& left, c_data& right, c_data& result) {
    bin_driver(cx, float_fn_desc, left, right, result, 1);
}
void bin_real_fn(s_op_context& cx, c_data& left, c_data& right, c_data& result) {
    bin_driver(cx, real_fn_desc, left, right, result, 1);
}
void bin_ishft(s_op_context& cx, c_data& left, c_data& right, c_data& result) {
    bin_driver(cx, ishft_desc, left, right, result, 1);
}
void bin_compare(s_op_context& cx, c_data& left, c_data& right, c_data& result) {
    bin_driver(cx, compare_desc, left, right, result, 1);
}

const s_bin_op_desc& bin_op_desc(int32_t op_id) {
    // Ids outside 0 to binary_op_id_count - 1 are refused here, which keeps bin_op from indexing
    // past the descriptors.
    if (op_id < 0 || op_id >= binary_op_id_count) raise_error_text(E_INTERN, "binary operator id");
    return bin_descs[op_id];
}

void bin_op(s_op_context& cx, int32_t op_id, c_data& left, c_data& right, c_data& result, int32_t no_overload) {
    bin_driver(cx, bin_op_desc(op_id), left, right, result, no_overload);
}

namespace {
// The same entries in the form the machine calls through pointers: they take the machine, find its
// operator context and return the result cell.
#define TL_MACHINE_BIN_ENTRY(entry, id, table, features)                                                 \
    c_data* machine_bin_##entry(c_machine& machine, c_data& left, c_data& right, c_data& result,         \
                                int32_t no_overload) {                                                    \
        bin_driver(op_context(&machine), bin_descs[id], left, right, result, no_overload);               \
        return &result;                                                                                   \
    }
TL_BIN_ENTRY_TABLE(TL_MACHINE_BIN_ENTRY)
#undef TL_MACHINE_BIN_ENTRY
}  // namespace

#define TL_MACHINE_BIN_POINTER(entry, id, table, features) &machine_bin_##entry,
// Indexed by operator id like bin_descs, and dependent on the same row order of the entry table.
const machine_binary_entry machine_binary_entries[binary_op_id_count] = {TL_BIN_ENTRY_TABLE(TL_MACHINE_BIN_POINTER)};
#undef TL_MACHINE_BIN_POINTER

}  // namespace tl
