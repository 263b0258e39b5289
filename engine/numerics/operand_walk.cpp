/*
 * Prepares operands for an elementwise loop: push gathers the common length, shape and result
 * type, data hands out typed pointers with steps, and make_result allocates the output. All
 * operands must be pushed before make_result, and finish then moves the target into the result.
 */
#include "numerics/operand_walk.h"

#include "convert/cell_access.h"
#include "core/error.h"

namespace tl {

template <int32_t N>
void s_operand_walk<N>::push(c_data& operand) {
    if (count_pushed >= N) raise_error_text(E_INTERN, "operand walk");
    const int32_t i = count_pushed++;
    operands[i] = &operand;
    if (operand.type() == DOUBLE) result_type = DOUBLE;
    if (operand.is_array()) {
        steps[i] = 1;
        // The strict comparison lets the first of equally long arrays supply the shape. shape
        // points into the operand, which must stay alive until make_result.
        if (operand.n_elements() < count) {
            count = operand.n_elements();
            shape = operand.dims;
        }
    } else {
        // A zero step makes the loop reread the one scalar element.
        steps[i] = 0;
    }
}

template <int32_t N>
const void* s_operand_walk<N>::data(int32_t i, int32_t type, int32_t& step) {
    step = steps[i];
    return data_as_type(*operands[i], type, scratch[i], 0);
}

template <int32_t N>
void* s_operand_walk<N>::make_result() {
    if (shape) target->make_array(result_type, *shape, false);
    else target->set_scalar_zero(result_type);
    return target->address();
}

template <int32_t N>
void s_operand_walk<N>::finish(c_data& result) {
    result.move(*target);
}

template <int32_t N>
void s_operand_walk<N>::release() {
    scratch_result.undef();
    for (c_byte_buffer& b : scratch) b.release();
}

template struct s_operand_walk<2>;
template struct s_operand_walk<3>;

}  // namespace tl
