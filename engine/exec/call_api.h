// Calls from native code into language routines. Nothing calls a routine directly: each call takes
// a small call unit (one call instruction and an end instruction) from a pool, points the
// instruction's argument operands at the caller's cells and runs it with c_machine::run. The
// callee binds its arguments as in compiled code, and an error inside it ends at the call unit's
// frame: "% Error: " is printed without a traceback. Outside a running statement the native caller
// then continues with whatever its result cell holds; while a statement runs, the services that
// must not go on with a stale result (overload, property and CLEANUP calls) stop it with a quiet
// error. Errors while building or binding the call reach the caller as c_error.
// The plain pooled calls are c_machine members (call_function, call_procedure, get_property,
// ...); the object, overload and widget services below are functions over the executor.
#pragma once

#include <string_view>

#include <cstdint>

namespace tl {

// The pools, one per kind of pooled call. Each has a depth counter (machine.pool_positions), so a
// call made while another of its kind runs gets a unit of its own.
enum e_call_pool : uint32_t {
    POOL_FUNCTION = 0,
    POOL_PROCEDURE,
    POOL_FUNCTION_1,
    POOL_FUNCTION_2,
    POOL_FUNCTION_3,
    POOL_PROCEDURE_1,
    POOL_FOREACH,
    POOL_CLEANUP,
    POOL_GET_PROPERTY,
    POOL_SET_PROPERTY,
    POOL_UNIT_COUNT,  // pools of call units in machine.call_caches
};

// The widget-call pools (machine.callback_pools[k - POOL_UNIT_COUNT], depth counters after the
// ones above). Their units are rebuilt only when another routine is called through them.
enum e_callback_pool : uint32_t {
    POOL_KILL_NOTIFY = uint32_t(POOL_UNIT_COUNT),  // call_procedure_long
    POOL_SET_VALUE,                      // call_procedure_long_value
    POOL_GET_VALUE,                      // call_function_long
    POOL_CALLBACK_END,
};

class c_data;
class c_exec;
class c_machine;
struct code_unit;

// The binding errors (positional count, keyword names) of a call native code builds, raised
// before its unit runs: they are the native caller's, not errors inside the routine.
void check_call_binding(c_machine& m, int32_t index, int32_t kind, int32_t npos, const char* const* keyword_names,
                        int32_t nkw);

// The arguments a running call instruction hands on to a routine it did not name: its
// positional values (after any the service passes itself), its keywords as written and its
// result. Cells are the caller's, references not followed.
struct s_forwarded_args {
    c_data* const* positional = nullptr;
    int32_t npos = 0;
    const code_unit* call = nullptr;  // keyword names and _EXTRA counts; null without keywords
    c_data* const* keywords = nullptr;
    int32_t nkw = 0;
    c_data* result = nullptr;  // null for a procedure call
};

// One subscript of a bracket overload: kind 0 "*", 1 i, 2 i:*, 3 i:j, 4 i:*:s, 5 i:j:s; the
// values it uses (null for those it has not).
struct s_bracket_subscript {
    int32_t kind = 1;
    c_data* first = nullptr;
    c_data* last = nullptr;
    c_data* stride = nullptr;
};
inline constexpr uint32_t max_bracket_subscripts = 8;

// ---- calls on units of their own, built for one use ----

// Makes an overloaded operator's result a value of its own when the method handed back a
// reference to one of its arguments.
void own_overload_result(c_data& result);
// obj(...) with _OVERLOADFUNCTION: the object, then the call's arguments, keywords and result.
void call_overload_function(c_machine& m, int32_t index, c_data& object, const s_forwarded_args& args);
// obj->M(...) for a class without M, with _OVERLOADMETHOD: the object, M (upper case) as a
// STRING, the call's positional arguments after the object, keywords and result (a procedure
// call's result goes to a cell dropped afterwards).
void call_overload_method(c_machine& m, int32_t index, c_data& object, const char* method,
                          const s_forwarded_args& args);
// CALL_FUNCTION('CLASS', ...) for a class name: creation, INIT with the call's arguments and
// keywords, the object (or the null object when INIT fails) into the call's result.
void create_object_by_call(c_machine& m, std::string_view class_name, const s_forwarded_args& args);
// A user class's subscript method: right side (read) _OVERLOADBRACKETSRIGHTSIDE into
// value_or_result with (SELF, ISRANGE, subscripts); left side (store) _OVERLOADBRACKETSLEFTSIDE
// with (SELF, a reference-free view of the object, value_or_result, ISRANGE, subscripts). ISRANGE
// is a LONG array, 1 per range; a range arrives as LONG64 [start, end or -1, stride or 1].
// At most max_bracket_subscripts (E_SUBMANY).
void call_overload_brackets(c_machine& m, int32_t index, bool right, c_data& object, uint32_t n,
                            const s_bracket_subscript* subscripts, c_data& value_or_result);

// No frame may outlive its unit: the frames from the lowest one naming the unit up are left.
void leave_frames_of(c_machine& m, const c_exec* unit);

// Whether a call unit runs now whose failure fails the statement of the code that called it (an
// overloaded operator, a property access, INIT, CLEANUP): an error inside it is that
// statement's own, which a CATCH of the caller takes.
bool call_unit_fails_caller(const c_exec* unit);

// ---- pooled calls ----

// FOREACH over an object: true while the method's result is not zero.
bool call_overload_foreach(c_machine& m, int32_t index, c_data& object, c_data& value, c_data& key);
// The heap's CLEANUP runner: the procedure with the object reference.
void call_cleanup(c_machine& m, int32_t index, c_data& self);
// Widget calls: the widget id as a LONG, raising the callback-nesting count while they run.
void call_procedure_long(c_machine& m, int32_t index, int32_t id);
void call_procedure_long_value(c_machine& m, int32_t index, int32_t id, c_data& value);
void call_function_long(c_machine& m, int32_t index, int32_t id, c_data& result);
// A widget event handler: the procedure, or the function with its value into result, with the
// event structure alone. 1 when it ran to its end, 0 when an error ended it (already reported).
int32_t call_event_handler(c_machine& m, int32_t index, int32_t kind, c_data& event, c_data* result);

}  // namespace tl
