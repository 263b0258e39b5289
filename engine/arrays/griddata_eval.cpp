/*
 * Fills output rows or points by asking the solver for the value at each position, called directly
 * or as one part of a job.
 */
#include "arrays/griddata_eval.h"

namespace tl {

void s_griddata::evaluate_range(int64_t start, int64_t count) const {
    if (grid) {
        // A part writes just its own rows, so parts with separate ranges do not overlap.
        for (int64_t i = start; i < start + count; ++i) {
            double* row = output + i * nx;
            const double y = y_positions[i];
            for (int64_t j = 0; j < nx; ++j) row[j] = value(x_positions[j], y);
        }
        return;
    }
    for (int64_t i = start; i < start + count; ++i) output[i] = value(x_positions[i], y_positions[i]);
}

void griddata_eval_kernel(const kernel_args* args) {
    const auto* solver = reinterpret_cast<const s_griddata*>(args->extra);
    solver->evaluate_range(args->first, args->count);
}

}  // namespace tl
