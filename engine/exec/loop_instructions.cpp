#include "exec/loop_instructions.h"

#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/held_cells.h"
#include "core/scoped_cell.h"
#include "core/type_table.h"
#include "exec/call_api.h"
#include "exec/machine.h"
#include "objects/container_foreach.h"
#include "ops/bin_op_driver.h"
#include "ops/driver_helpers.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace tl::loop_ops {

namespace {

inline c_data& follow(c_data& cell) { return cell.is_ref() ? *follow_reference(&cell) : cell; }

// Calls f.template operator()<T>() with the C++ type of an integer or real type code; false for
// any other code.
template <class F>
bool with_ordered_type(int32_t type, F&& f) {
    switch (type) {
    case BYTE: f.template operator()<uint8_t>(); return true;
    case SBYTE: f.template operator()<int8_t>(); return true;
    case UINT: f.template operator()<uint16_t>(); return true;
    case INT: f.template operator()<int16_t>(); return true;
    case ULONG: f.template operator()<uint32_t>(); return true;
    case LONG: f.template operator()<int32_t>(); return true;
    case FLOAT: f.template operator()<float>(); return true;
    case DOUBLE: f.template operator()<double>(); return true;
    case ULONG64: f.template operator()<uint64_t>(); return true;
    case LONG64: f.template operator()<int64_t>(); return true;
    default: return false;
    }
}

template <typename T>
T& payload(c_data& c) {
    return *static_cast<T*>(c.address());
}
template <typename T>
T payload(const c_data& c) {
    return *static_cast<const T*>(c.address());
}

// An integer value as a sign and 64 bits (a negative value in two's complement).
struct s_wide {
    bool negative;
    uint64_t bits;
};

s_wide integer_value(const c_data& c) {
    s_wide w{false, 0};
    with_ordered_type(c.type(), [&]<typename T>() {
        const T v = payload<T>(c);
        if constexpr (std::is_integral_v<T>) {
            w.negative = std::is_signed_v<T> && v < 0;
            w.bits = static_cast<uint64_t>(v);
        }
    });
    return w;
}

struct s_int_range {
    int32_t type;
    bool is_signed;
    int64_t low;
    uint64_t high;
};

// The integer type codes 0 to 9 in code order, with their ranges.
constexpr s_int_range int_ranges[] = {
    {BYTE, false, 0, 255u},
    {SBYTE, true, -128, 127u},
    {UINT, false, 0, 65535u},
    {INT, true, -32768, 32767u},
    {ULONG, false, 0, 4294967295u},
    {LONG, true, -2147483647 - 1, 2147483647u},
    {ULONG64, false, 0, std::numeric_limits<uint64_t>::max()},
    {LONG64, true, std::numeric_limits<int64_t>::min(), uint64_t(std::numeric_limits<int64_t>::max())},
};

const s_int_range& range_of(int32_t type) {
    for (const s_int_range& r : int_ranges)
        if (r.type == type) return r;
    raise_error(E_NEVER);
}

bool holds(const s_int_range& r, s_wide v) {
    if (v.negative) return r.is_signed && int64_t(v.bits) >= r.low;
    return v.bits <= r.high;
}

// The first type of a family that holds both values, else -1.
int32_t first_holding(std::initializer_list<int32_t> family, s_wide a, s_wide b) {
    for (int32_t t : family)
        if (holds(range_of(t), a) && holds(range_of(t), b)) return t;
    return -1;
}

bool is_integer_type(int32_t t) { return t >= 0 && t < UNDEFINED && type_has(t, TYPE_INTEGER); }

// The value of a scalar converted into a fresh zero scalar of a type.
void store_as(c_data& target, int32_t type, const c_data& value) {
    target.set_scalar_zero(type);
    convert_element(value.type(), value.address(), type, target.address());
}

// A negative FOR step: signed integers and reals below zero; unsigned steps never are.
// The increment is kept in the loop variable's width with its own signedness, so an unsigned
// increment such as 200B stays positive (FOR i = 0B, 250B, 200B runs for 0 and 200) and a
// negative one such as -5 stays negative in a BYTE loop.
int32_t step_copy_type(int32_t loop_type, const c_data& step) {
    if (!is_integer_type(loop_type) || !is_integer_type(step.type())) return loop_type;
    const bool loop_signed = type_has(loop_type, TYPE_SIGNED);
    const bool step_signed = type_has(step.type(), TYPE_SIGNED);
    if (loop_signed == step_signed) return loop_type;
    return step_signed ? loop_type + 1 : loop_type - 1;  // the other member of the pair
}

bool step_is_negative(const c_data& step) {
    bool negative = false;
    if (!with_ordered_type(step.type(), [&]<typename T>() {
            if constexpr (std::is_signed_v<T>) negative = payload<T>(step) < T(0);
        }))
        raise_error_arg(E_INVTYPE, 5);
    return negative;
}

template <typename T>
bool compare_in(const c_data& a, const c_data& b, bool less) {
    const T x = payload<T>(a), y = payload<T>(b);
    return less ? x < y : x > y;
}

// The variable of a running loop must still be a scalar of the limit's type. The compiled checks
// keep it so, but a change the compiler cannot see (a common block, EXECUTE) reaches the step.
void require_loop_pair(const c_data& variable, const c_data& limit) {
    if (variable.type() != limit.type()) raise_error_arg_text(E_FORVAR, 1, "type changed");
    if (!variable.is_scalar()) raise_error_arg_text(E_FORVAR, 1, "structure changed");
}

}  // namespace

int32_t for_loop_type(const c_data& start, const c_data& end) {
    const int32_t s = start.type(), e = end.type();
    if (is_integer_type(s) && is_integer_type(e)) {
        const s_wide a = integer_value(start), b = integer_value(end);
        if (holds(range_of(s), a) && holds(range_of(s), b)) return s;
        int32_t t = -1;
        if (type_has(s, TYPE_SIGNED)) t = first_holding({SBYTE, INT, LONG, LONG64}, a, b);
        if (t < 0) t = first_holding({BYTE, UINT, ULONG, ULONG64}, a, b);
        if (t < 0) raise_error(E_RANGE);
        return promote_types(t, s);
    }
    if ((e == FLOAT || e == DOUBLE) && is_integer_type(s)) {
        const double v = e == FLOAT ? double(end.value.f4) : end.value.f8;
        const s_int_range& r = range_of(s);
        const bool outside = v < double(r.low) || v > double(r.high);
        return outside ? e : s;
    }
    return s;
}

bool for_start(c_data& start_in, c_data& variable_in, c_data& end_in, c_data& limit, c_data* step_in,
               c_data* step_copy) {
    c_data& start = follow(start_in);
    c_data& variable = follow(variable_in);
    if (variable.storage_kind() == STORAGE_SYSVAR) raise_error_arg(E_NOSYS2, 2);
    check_true_scalar(start, 1);
    check_pod(start, 1);
    c_data& end = follow(end_in);
    if (end.is_assoc()) raise_error_arg(E_NOASSOC, 3);
    check_true_scalar(end, 3);
    c_data* step = nullptr;
    if (step_in) {
        step = &follow(*step_in);
        if (step->is_assoc()) raise_error_arg(E_NOASSOC, 5);
        check_true_scalar(*step, 5);
    }
    const bool negative = step && step_is_negative(*step);
    const int32_t type = for_loop_type(start, end);

    // The operands may be the loop variable itself (FOR i = i, 10).
    s_scoped_cell start_copy, end_copy, step_value;
    start_copy.cell.assign(start);
    end_copy.cell.assign(end);
    if (step) step_value.cell.assign(*step);
    store_as(variable, type, start_copy.cell);
    store_as(limit, type, end_copy.cell);
    if (step) store_as(*step_copy, step_copy_type(type, *step), step_value.cell);
    start_in.undef_temp();
    end_in.undef_temp();
    if (step_in) step_in->undef_temp();

    bool skip = false;
    with_ordered_type(type, [&]<typename T>() { skip = compare_in<T>(variable, limit, negative); });
    return !skip;
}

bool for_next(c_data& variable_in, const c_data& limit) {
    c_data& variable = follow(variable_in);
    require_loop_pair(variable, limit);
    bool more = false;
    if (!with_ordered_type(variable.type(), [&]<typename T>() {
            T& v = payload<T>(variable);
            const T end = payload<T>(limit);
            if constexpr (std::is_integral_v<T>) {
                // The old value decides, so a limit at the type's largest value still ends.
                const T old = v;
                v = static_cast<T>(static_cast<uint64_t>(old) + 1u);
                more = old < end;
            } else {
                v = v + T(1);
                more = v <= end;
            }
        }))
        raise_error(E_NEVER);
    return more;
}

bool for_next_step(c_data& variable_in, const c_data& limit, const c_data& step) {
    c_data& variable = follow(variable_in);
    require_loop_pair(variable, limit);
    bool more = false;
    if (!with_ordered_type(variable.type(), [&]<typename T>() {
            T& v = payload<T>(variable);
            const T end = payload<T>(limit);
            const T s = payload<T>(step);
            if constexpr (std::is_integral_v<T>) {
                using S = std::make_signed_t<T>;
                const T old = v;
                const T next = static_cast<T>(static_cast<uint64_t>(old) + static_cast<uint64_t>(s));
                v = next;
                // The step is read with its own signedness in the variable's width; a wrap ends
                // the loop.
                const bool down = type_has(step.type(), TYPE_SIGNED) ? static_cast<S>(s) <= 0 : s == 0;
                if (down)
                    more = next >= end && next <= old;
                else
                    more = next <= end && next >= old;
            } else {
                v = v + s;
                more = s > T(0) ? v <= end : v >= end;
            }
        }))
        raise_error(E_NEVER);
    return more;
}

void for_check(c_data& saved, c_data& variable_in) {
    c_data& variable = follow(variable_in);
    if (variable.type() != saved.type()) raise_error_arg_text(E_FORVAR, 2, "type changed");
    if (!variable.is_scalar()) raise_error_arg_text(E_FORVAR, 2, "structure changed");
    saved.undef_temp();
}

// ---- FOREACH ----

namespace {

constexpr int64_t iterator_before_first = -1;
constexpr int64_t iterator_last_pass = -2;

// The class's own _OVERLOADFOREACH, or 0; native is set for LIST and HASH objects, which the
// containers walk natively (plain object references are one-element collections).
int32_t foreach_overload(c_machine& m, c_data& collection, bool& native) {
    native = false;
    if (!collection.is_scalar() || collection.type() != OBJREF) return 0;
    int32_t plain = 1;
    const int32_t method = m.overload_for_operator(collection, OVERLOAD_FOREACH, plain);
    native = plain == 0;
    return method;
}

// The iterator as FOREACH start leaves it.
bool fresh_iterator(const c_data& iterator) {
    return iterator.is_scalar() && iterator.type() == LONG64 && iterator.value.i8 == iterator_before_first &&
           iterator.value.words[1] == 0;
}

// The iterator after a step that failed: the next step ends the loop, whatever walks it.
constexpr uint64_t failed_step_mark = 2;
void mark_failed_step(c_data& iterator) {
    iterator.set_long64(iterator_last_pass);
    iterator.value.words[1] = failed_step_mark;
}
bool after_failed_step(const c_data& iterator) {
    return iterator.is_scalar() && iterator.type() == LONG64 && iterator.value.i8 == iterator_last_pass &&
           iterator.value.words[1] == failed_step_mark;
}

// One step through the class's method: the iterator cell carries the method's key state, which
// starts undefined; the key variable, when given, receives it.
bool overload_step(c_machine& m, int32_t method, c_data& collection_in, c_data& collection, c_data& value_in,
                   c_data& iterator_in, c_data* key_in) {
    // The method changes the state through its argument, so it is passed as a variable.
    s_scoped_cell state;
    state.cell.set_storage_kind(STORAGE_LOCAL);
    if (!fresh_iterator(iterator_in)) state.cell.assign(iterator_in);
    s_scoped_cell object;
    object.cell.assign(collection);  // the value variable may be the collection itself
    // The method may move its caller's cells: the loop's own are read where they are afterwards.
    c_data* loop_collection = &collection_in;
    c_data* iterator = &iterator_in;
    bool more = false;
    {
        const c_held_cells held(loop_collection, iterator, key_in);
        try {
            more = call_overload_foreach(m, method, object.cell, follow(value_in), state.cell);
        } catch (...) {
            mark_failed_step(*iterator);
            throw;
        }
    }
    iterator->assign(state.cell);
    // The state the method left must never read as a fresh start or as the end.
    if (fresh_iterator(*iterator)) iterator->value.words[1] = 1;
    if (after_failed_step(*iterator)) iterator->value.words[1] = 0;
    if (key_in) follow(*key_in).assign(state.cell);
    if (!more) loop_collection->undef_temp();
    return more;
}

// One step over a LIST or HASH. When the value or key variable is the collection, the step reads
// from a reference of its own and is the last one.
bool container_step(c_data& collection_in, c_data& collection, c_data& value, c_data& iterator, c_data* key) {
    const bool overwrites_collection = &value == &collection || key == &collection;
    s_scoped_cell held;
    c_data* walked = &collection;
    if (overwrites_collection) {
        held.cell.assign(collection);
        walked = &held.cell;
    }
    if (container_foreach_step(*walked, value, iterator, key) != FOREACH_MORE) {
        collection_in.undef_temp();
        return false;
    }
    if (overwrites_collection) iterator.set_long64(iterator_last_pass);
    return true;
}

}  // namespace

void foreach_start(c_data& iterator) {
    iterator.set_long64(iterator_before_first);
    iterator.value.words[1] = 0;
}

namespace {

// A step over an array, a scalar, a LIST or a HASH.
bool plain_step(c_data& collection_in, c_data& collection, bool native, c_data& value_in, c_data& iterator,
                c_data* key_in) {
    if (iterator.value.i8 == iterator_last_pass) {
        collection_in.undef_temp();
        return false;
    }
    if (collection.is_assoc()) raise_error_arg(E_NOASSOC, 1);
    if (!collection.is_defined()) raise_error_arg(E_UNDEF, 1);

    c_data& value = follow(value_in);
    c_data* key = key_in ? &follow(*key_in) : nullptr;
    if (native) return container_step(collection_in, collection, value, iterator, key);
    const int64_t i = iterator.value.i8 + 1;
    const int64_t n = collection.n_elements();
    if (i >= n) {
        if (key && key != &value && collection.is_array()) key->set_long64(n);
        collection_in.undef_temp();
        return false;
    }

    // Built aside first: the value or key variable may be the collection itself.
    s_scoped_cell element;
    if (collection.is_array())
        get_element(collection, i, element.cell);
    else
        element.cell.assign(collection);
    const bool overwrites_collection = &value == &collection || key == &collection;
    if (key && key != &value) key->set_long64(i);
    value.move(element.cell);
    iterator.value.i8 = overwrites_collection ? iterator_last_pass : i;
    return true;
}

}  // namespace

// A step that fails is the last: a CATCH whose handler goes on with the loop (CONTINUE) ends it
// rather than failing the same step for ever.
bool foreach_next(c_machine& m, c_data& collection_in, c_data& value_in, c_data& iterator, c_data* key_in) {
    if (after_failed_step(iterator)) {
        collection_in.undef_temp();
        return false;
    }
    c_data& collection = follow(collection_in);
    int32_t method = 0;
    try {
        bool native = false;
        method = foreach_overload(m, collection, native);
        if (!method) return plain_step(collection_in, collection, native, value_in, iterator, key_in);
    } catch (...) {
        mark_failed_step(iterator);
        throw;
    }
    return overload_step(m, method, collection_in, collection, value_in, iterator, key_in);
}

// ---- CASE and SWITCH ----

bool case_differs(c_machine& m, c_data& selector_in, c_data& item_in) {
    c_data& selector = follow(selector_in);
    if (selector.is_assoc()) raise_error_arg(E_NOASSOC, 1);
    c_data& item = follow(item_in);
    if (item.is_assoc()) raise_error_arg(E_NOASSOC, 2);

    // A temporary selector is compared from a cell of no storage kind, so the operator leaves it
    // for the next item's test.
    s_scoped_cell kept;
    c_data* compared = &selector;
    if (selector.is_temp()) {
        kept.cell.move(selector);
        compared = &kept.cell;
    }
    c_data& truth = m.scratch2[0];
    struct s_restore {
        c_data& selector;
        c_data& kept;
        c_data* compared;
        c_data& truth;
        ~s_restore() {
            if (compared == &kept) selector.move(kept);
            truth.undef();
        }
    } restore{selector, kept.cell, compared, truth};
    machine_binary_entries[OP_NE](m, *compared, item, truth, 0);
    const void* first = truth.is_defined() ? truth.address() : nullptr;
    return first && *static_cast<const uint8_t*>(first) != 0;
}

}  // namespace tl::loop_ops
