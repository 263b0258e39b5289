#include "objects/overload_hooks.h"

#include "exec/machine.h"
#include "objects/heap_services.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"

namespace tl {

namespace {

int no_container_binary(c_machine&, int32_t, c_data&, c_data&, c_data&) { return 1; }
int no_container_unary(c_machine&, int32_t, c_data&, c_data&) { return 1; }

constexpr s_container_overloads default_container_overloads = {no_container_binary, no_container_unary};

struct s_slot_of_op {
    int32_t slot[op_id_count];
};

constexpr s_slot_of_op build_slot_table() {
    s_slot_of_op t{};
    for (int32_t& s : t.slot) s = -1;
#define TL_OVERLOAD_SLOT(name, slot_number, op) \
    if ((op) >= 0) t.slot[(op)] = (slot_number);
    TL_OVERLOAD_BINARY_HOOKS(TL_OVERLOAD_SLOT)
    TL_OVERLOAD_UNARY_HOOKS(TL_OVERLOAD_SLOT)
#undef TL_OVERLOAD_SLOT
    return t;
}
constexpr s_slot_of_op slot_of_op = build_slot_table();

int driver_binary(c_machine* machine, int32_t op_id, c_data& left, c_data& right, c_data& result) {
    if (!machine) return 1;
    const int32_t slot = overload_slot_of_operator(op_id);
    if (slot < 0) return container_overloads.binary(*machine, op_id, left, right, result);
    return overload_binary(*machine, slot, left, right, result);
}

int driver_unary(c_machine* machine, int32_t op_id, c_data& operand, c_data& result) {
    if (!machine) return 1;
    const int32_t slot = overload_slot_of_operator(op_id);
    if (slot < 0) return container_overloads.unary(*machine, op_id, operand, result);
    return overload_unary(*machine, slot, operand, result);
}

}  // namespace

s_container_overloads container_overloads = default_container_overloads;

void restore_container_overloads() { container_overloads = default_container_overloads; }

int32_t overload_slot_of_operator(int32_t op_id) {
    return op_id >= 0 && op_id < op_id_count ? slot_of_op.slot[op_id] : -1;
}

int overload_binary(c_machine& machine, int32_t slot, c_data& left, c_data& right, c_data& result) {
    // The left operand's method first; the right operand's only when the left has none.
    c_data* self = &left;
    int32_t method = machine.find_overload_method(left, slot);
    if (method == 0) {
        method = machine.find_overload_method(right, slot);
        self = &right;
    }
    // The root class's own method does not overload: it is reached by explicit calls only.
    if (method == 0 || method == machine.object_entries[slot]) return 1;
    heap_services.call_function_3(machine, method, *self, left, right, result);
    return 0;
}

int overload_unary(c_machine& machine, int32_t slot, c_data& operand, c_data& result) {
    const int32_t method = machine.find_overload_method(operand, slot);
    if (method == 0 || method == machine.object_entries[slot]) return 1;
    heap_services.call_function_1(machine, method, operand, result);
    return 0;
}

#define TL_OVERLOAD_DEFINE_BINARY(name, slot, op)                                \
    int name(c_machine& machine, c_data& left, c_data& right, c_data& result) { \
        return overload_binary(machine, slot, left, right, result);             \
    }
#define TL_OVERLOAD_DEFINE_UNARY(name, slot, op)                   \
    int name(c_machine& machine, c_data& operand, c_data& result) { \
        return overload_unary(machine, slot, operand, result);      \
    }
TL_OVERLOAD_BINARY_HOOKS(TL_OVERLOAD_DEFINE_BINARY)
TL_OVERLOAD_UNARY_HOOKS(TL_OVERLOAD_DEFINE_UNARY)
#undef TL_OVERLOAD_DEFINE_BINARY
#undef TL_OVERLOAD_DEFINE_UNARY

void install_overload_hooks() {
    op_hooks.binary_overload = driver_binary;
    op_hooks.unary_overload = driver_unary;
}

}  // namespace tl
