// Calls from native code into language routines. Nothing calls a routine directly: each call takes
// a small call unit (one call instruction and an end instruction) from a pool, points the
// instruction's argument operands at the caller's cells and runs it with c_machine::run. The
// callee binds its arguments as in compiled code, and an error inside it ends at the call unit's
// frame: "% Error: " is printed without a traceback and the native caller continues with whatever
// its result cell holds. Errors while building the call reach the caller as c_error.
// The entries are c_machine members (call_function, call_procedure, get_property, ...).
#pragma once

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

}  // namespace tl
