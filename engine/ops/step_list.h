// The array path of every operator: choose the buffer that takes the result, build the list of
// conversion and kernel steps, and run it as one job on the worker pool (split over threads
// above 9999 elements, in cache-sized blocks when the list has more than one step).
#pragma once

#include <cstdint>

#include "core/data_cell.h"
#include "core/tpool.h"
#include "ops/op_context.h"
#include "ops/op_tables.h"

namespace tl {

// Elements up to which a job runs as one part on the calling thread.
inline constexpr int64_t op_direct_limit = 9999;

// The element size of the type code held in a flags word.
int32_t element_size_of(uint32_t flags);

// operand is an array allowed by the table; result may be operand. On return result holds an
// array of the record's result type with operand's dimensions.
void exec_unary_array(s_op_context& cx, const una_op_table& table, c_data& operand, c_data& result);

// Operands and result come from cx.bin_left, bin_right and bin_target; at least one operand is
// an array and the pair is allowed. On return the entry's bin_target holds the result.
void exec_binary_array(s_op_context& cx, const bin_op_table& table);

// The three step builders of exec_binary_array: fill cx.cur_steps and settle cx.bin_target.
void build_steps_array_array(s_op_context& cx, const bin_op_table& table);
void build_steps_array_scalar(s_op_context& cx, const bin_op_table& table);
void build_steps_scalar_array(s_op_context& cx, const bin_op_table& table);

// Runs a step list over n elements with the planning class (16 unary, 32 binary). The block
// length follows element_size, the widest element a scratch block holds (at least 8).
void run_step_list(s_op_context& cx, const s_step_list& list, int64_t n, int32_t plan_class,
                   uint32_t element_size);

// The plan a job of n elements gets: parts 0 means one part on the calling thread.
void plan_op_job(int64_t n, int32_t plan_class, int32_t* parts, int64_t* chunk);

}  // namespace tl
