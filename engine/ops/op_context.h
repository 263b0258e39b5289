// The operator work area of the executor: the cells that hold converted operands and results
// while one operator runs, the step lists handed to the worker pool, and the services the
// drivers need from the heap and the object classes. The executor owns one; until it does, a
// process-wide default stands in (made on first use, with its own worker pool).
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "core/tpool.h"

namespace tl {

class c_machine;

inline constexpr int32_t op_scalar_cell_count = 32;
inline constexpr uint32_t op_step_capacity = 4;  // at most two conversions and one kernel

// The steps of one array operation. Emptied (count 0) before each operation.
struct s_step_list {
    s_kernel_step steps[op_step_capacity];
    uint32_t count = 0;
    uint32_t element_size = 8;  // the widest element a scratch block of the list holds, at least 8

    void clear() {
        count = 0;
        element_size = 8;
    }
    s_kernel_step& push();
};

struct s_op_context {
    c_tpool* pool = nullptr;
    c_machine* machine = nullptr;  // handed to the overload hooks

    // Binary array operation in progress: operands, the cell the kernels write, the cell that
    // holds the result at the end.
    c_data* bin_left = nullptr;
    c_data* bin_right = nullptr;
    c_data* bin_target = nullptr;
    c_data* bin_result = nullptr;

    c_data una_temp;   // a converted left (or unary) STRING operand
    c_data bin_temp;   // a converted right STRING operand
    c_data op_temp;    // a result that cannot be built in the result cell's own buffer
    c_data scalar_cells[op_scalar_cell_count];  // converted scalar operands of array operations
    int32_t scalar_count = 0;

    s_step_list una_steps;
    s_step_list bin_steps;
    s_step_list* cur_steps = nullptr;

    s_op_context() = default;
    s_op_context(const s_op_context&) = delete;
    s_op_context& operator=(const s_op_context&) = delete;
    ~s_op_context();
};

// What the drivers need from the layers above them.
struct s_op_hooks {
    // The operator work area of an executor; null selects the process-wide default.
    s_op_context* (*context_of)(c_machine* machine);
    // A class overload of a binary operator (by operator id) for scalar object operands: 0 when
    // the method ran and filled the result, nonzero when there is none.
    int (*binary_overload)(c_machine* machine, int32_t op_id, c_data& left, c_data& right, c_data& result);
    // The same for negation, NOT and ~.
    int (*unary_overload)(c_machine* machine, int32_t op_id, c_data& operand, c_data& result);
    // Whether a POINTER or OBJREF handle names a live heap variable.
    bool (*handle_valid)(int32_t type, s_heap_handle handle);
};

extern s_op_hooks op_hooks;
void restore_op_hooks();

// The work area used for an executor (the default one for a null executor).
s_op_context& op_context(c_machine* machine);
// The process-wide default work area; its pool is made on first use with the threads in use.
s_op_context& default_op_context();

}  // namespace tl
