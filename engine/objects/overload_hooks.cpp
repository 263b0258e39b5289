#include "objects/overload_hooks.h"

#include "core/cell_hooks.h"
#include "exec/machine.h"
#include "io/free_format.h"
#include "objects/container_operators.h"
#include "objects/heap.h"
#include "objects/heap_services.h"
#include "ops/op_context.h"
#include "ops/op_ids.h"

namespace tl {

namespace {

int no_container_binary(c_machine&, int32_t, c_data&, c_data&, c_data&) { return 1; }
int no_container_unary(c_machine&, int32_t, c_data&, c_data&) { return 1; }
int no_container_implied_print(c_machine&, c_data&, c_data&, c_data&, int32_t) { return 1; }
int no_container_help(c_machine&, c_data&, c_data&, c_data&) { return 1; }

constexpr s_container_overloads default_container_overloads = {no_container_binary, no_container_unary,
                                                               no_container_implied_print, no_container_help};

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

// What a found method means for an operator: none or the root class's default leave the plain
// operation, LIST's and HASH's own built-ins are answered natively, anything else is called.
enum class e_found { plain, native, call };

e_found classify(const c_machine& machine, int32_t slot, int32_t method) {
    if (method == 0 || method == machine.object_entries[slot]) return e_found::plain;
    // Slots LIST and HASH do not answer have 0 entries, which no found method equals.
    if (method == machine.list_entries[slot] || method == machine.hash_entries[slot]) return e_found::native;
    return e_found::call;
}

int driver_binary(c_machine* machine, int32_t op_id, c_data& left, c_data& right, c_data& result) {
    const int32_t slot = overload_slot_of_operator(op_id);
    if (!machine || slot < 0) return 1;
    return overload_binary(*machine, slot, left, right, result);
}

int driver_unary(c_machine* machine, int32_t op_id, c_data& operand, c_data& result) {
    const int32_t slot = overload_slot_of_operator(op_id);
    if (!machine || slot < 0) return 1;
    return overload_unary(*machine, slot, operand, result);
}

// The truth test and the writers have no executor at hand: the session's own answers.
int cell_istrue(c_data& object, c_data& result) {
    return global_machine ? overload_hook_istrue(*global_machine, object, result) : 1;
}

int writer_print(c_data& object, c_data& result) {
    return global_machine ? overload_hook_print(*global_machine, object, result) : 1;
}

bool writer_live_object(s_heap_handle handle) { return global_heap && global_heap->object_class(handle) != nullptr; }

int writer_implied_print(c_data& object, c_data& name, c_data& result, int32_t flags) {
    return global_machine ? overload_hook_impliedprint(*global_machine, object, name, result, flags) : 1;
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
    switch (classify(machine, slot, method)) {
    case e_found::plain: return 1;  // the root class's own method is reached by explicit calls only
    case e_found::native: return container_overloads.binary(machine, slot, left, right, result);
    case e_found::call: break;
    }
    heap_services.call_function_3(machine, method, *self, left, right, result);
    return 0;
}

int overload_unary(c_machine& machine, int32_t slot, c_data& operand, c_data& result) {
    const int32_t method = machine.find_overload_method(operand, slot);
    switch (classify(machine, slot, method)) {
    case e_found::plain: return 1;
    case e_found::native: return container_overloads.unary(machine, slot, operand, result);
    case e_found::call: break;
    }
    heap_services.call_function_1(machine, method, operand, result);
    return 0;
}

int overload_hook_print(c_machine& machine, c_data& operand, c_data& result) {
    const int32_t slot = OVERLOAD_PRINT;
    const int32_t method = machine.find_overload_method(operand, slot);
    switch (classify(machine, slot, method)) {
    case e_found::plain:
        if (method == 0) return 1;
        // The root class's default prints the object itself.
        result.assign(operand);
        return 0;
    case e_found::native: return container_overloads.unary(machine, slot, operand, result);
    case e_found::call: break;
    }
    heap_services.call_function_1(machine, method, operand, result);
    return 0;
}

int overload_hook_impliedprint(c_machine& machine, c_data& operand, c_data& name, c_data& result, int32_t flags) {
    const int32_t slot = OVERLOAD_IMPLIED_PRINT;
    const int32_t method = machine.find_overload_method(operand, slot);
    switch (classify(machine, slot, method)) {
    case e_found::plain: return 1;
    case e_found::native: return container_overloads.implied_print(machine, operand, name, result, flags);
    case e_found::call: break;
    }
    machine.call_function_2(method, operand, name, result);
    return 0;
}

int overload_hook_help(c_machine& machine, c_data& operand, c_data& name, c_data& result) {
    const int32_t slot = OVERLOAD_HELP;
    const int32_t method = machine.find_overload_method(operand, slot);
    switch (classify(machine, slot, method)) {
    case e_found::plain: return 1;
    case e_found::native: return container_overloads.help(machine, operand, name, result);
    case e_found::call: break;
    }
    machine.call_function_2(method, operand, name, result);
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
    install_container_overloads();
    op_hooks.binary_overload = driver_binary;
    op_hooks.unary_overload = driver_unary;
    cell_hooks.overload_istrue = cell_istrue;
    print_hooks.print = writer_print;
    print_hooks.implied_print = writer_implied_print;
    print_hooks.live_object = writer_live_object;
}

}  // namespace tl
