// The work behind the FOR, FOREACH and CASE instructions, the array constructors and the pointer
// dereference, apart from operand access (the handlers in handlers_loops.h fetch the cells and
// move the instruction pointer).
#pragma once

#include <cstdint>

namespace tl {

class c_data;
class c_machine;

namespace loop_ops {

// FOR start: checks the operands (start 1, variable 2, end 3, step 5), picks the loop type, sets
// the variable, the limit and the step copy, consumes temporary operands, and tells whether the
// body runs at all.
bool for_start(c_data& start_in, c_data& variable_in, c_data& end_in, c_data& limit, c_data* step_in,
               c_data* step_copy);
// The loop type of start and end: the chosen type code (E_RANGE when no integer type holds both).
int32_t for_loop_type(const c_data& start, const c_data& end);
// FOR next: steps the variable; true when the loop goes on.
bool for_next(c_data& variable_in, const c_data& limit);
bool for_next_step(c_data& variable_in, const c_data& limit, const c_data& step);
// The check after a statement that may have changed the loop variable (position 2).
void for_check(c_data& saved, c_data& variable_in);

// FOREACH start: the iterator before the first element.
void foreach_start(c_data& iterator);
// FOREACH next: delivers the next element (and key); true when the body runs again.
bool foreach_next(c_machine& m, c_data& collection_in, c_data& value_in, c_data& iterator, c_data* key_in);

// CASE and SWITCH: true when the selector differs from the item (the next test follows).
bool case_differs(c_machine& m, c_data& selector_in, c_data& item_in);

// [a, b, ...] at a bracket nesting level (1 for [a, b], 2 for [[a, b], [c, d]]): the values
// joined along dimension `level`; !NULL values are left out.
void concatenate_values(uint32_t n, c_data* const* values_in, c_data& result_in, int32_t level);
// [x, y] stored into x, for x a vector in a block of its own and y one defined number whose type
// joins x's into x's: y goes after x's elements, as concatenate_values would put it. False, with
// nothing done, for any other case.
bool append_one_number(c_data& x_in, c_data& y_in, c_data& result_in);
// [start:end] and [start:end:step] from n (2 or 3) operand cells, into the result cell.
void make_range_values(uint32_t n, c_data* const* values_in, c_data& result_in);
// *p as a value: the result refers to the heap variable, or takes its value from a temporary
// pointer that held its only reference.
void dereference(c_machine& m, c_data& pointer_in, c_data& result_in);

}  // namespace loop_ops
}  // namespace tl
