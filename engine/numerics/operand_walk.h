// Walking two or three scalar-or-array operands in step: each converted into a scratch buffer of
// the type asked for, and a result shaped like the shortest array operand (a scalar when none is
// an array). Longer arrays contribute only their first elements.
#pragma once

#include "core/byte_buffer.h"
#include "core/data_cell.h"

#include <cstdint>

namespace tl {

template <int32_t N>
struct s_operand_walk {
    c_data* operands[N] = {};
    int32_t steps[N] = {};
    c_byte_buffer scratch[N] = {};
    int32_t count_pushed = 0;
    int32_t result_type = FLOAT;
    const c_dims* shape = nullptr;  // the shortest array operand's dimensions
    int64_t count = INT64_MAX;
    c_data scratch_result;
    c_data* target = &scratch_result;

    // The result is built in the scratch cell and moved out by finish(), so an error in the
    // element loop leaves no partial result and an operand that is the result cell is never
    // overwritten while it is read.
    s_operand_walk() = default;
    s_operand_walk(const s_operand_walk&) = delete;
    s_operand_walk& operator=(const s_operand_walk&) = delete;
    ~s_operand_walk() { release(); }

    // A DOUBLE operand makes the result DOUBLE.
    void push(c_data& operand);
    // Operand i's elements as `type` (its own data when the types agree); step 1 for an array, 0
    // for a scalar.
    const void* data(int32_t i, int32_t type, int32_t& step);
    // The scratch cell as an array of the result type with the shape source's dimensions, or a zero
    // scalar; returns its data.
    void* make_result();
    int64_t elements() const { return shape ? count : 1; }
    // Moves the finished result into the frame's result cell.
    void finish(c_data& result);
    void release();
};

using s_operand_pair = s_operand_walk<2>;
using s_operand_triple = s_operand_walk<3>;

extern template struct s_operand_walk<2>;
extern template struct s_operand_walk<3>;

}  // namespace tl
