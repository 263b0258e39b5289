// GRIDDATA's evaluation step: a solver (one class per interpolation method) gives the value at
// one position; evaluate_range fills a range of output rows (grid mode) or points, and
// griddata_eval_kernel runs that range as one part of a worker-pool job.
#pragma once

#include "core/kernel_args.h"

#include <cstdint>

namespace tl {

struct s_griddata {
    const double* x_positions = nullptr;  // grid: the nx column positions; points: each point's x
    const double* y_positions = nullptr;  // grid: the row positions; points: each point's y
    double* output = nullptr;             // grid: rows of nx values; points: one value each
    int64_t nx = 0;
    int32_t grid = 0;                     // non-zero: a regular grid

    virtual ~s_griddata() = default;
    virtual double value(double x, double y) const = 0;

    // Rows (or points) start .. start + count - 1.
    void evaluate_range(int64_t start, int64_t count) const;
};

// Word 0 the part's row count, word 1 its first row, word 10 the solver.
void griddata_eval_kernel(const kernel_args* args);

}  // namespace tl
