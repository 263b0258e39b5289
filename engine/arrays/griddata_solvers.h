// GRIDDATA's interpolation methods as solvers: each gives the value at one output position from
// the data points, which the routine owns.
#pragma once

#include "arrays/griddata_eval.h"

#include <cstdint>
#include <vector>

namespace tl {

// The data points: coordinates at x[i * stride], y[i * stride], values contiguous.
struct s_griddata_points {
    const double* x = nullptr;
    const double* y = nullptr;
    const double* f = nullptr;
    int64_t n = 0;
    int64_t stride = 1;
    double xi(int64_t i) const { return x[i * stride]; }
    double yi(int64_t i) const { return y[i * stride]; }
};

struct s_griddata_invdist : s_griddata {
    s_griddata_points p;
    double power = 2.0;
    double smooth = 0.0;
    double value(double x, double y) const override;
};

struct s_griddata_nearest : s_griddata {
    s_griddata_points p;
    double value(double x, double y) const override;
};

// Linear interpolation over the caller's triangles; MISSING outside all of them.
struct s_griddata_linear : s_griddata {
    s_griddata_points p;
    std::vector<int32_t> triangles;  // three point indices each
    std::vector<double> coef;        // four per triangle
    double missing = 0.0;
    // The coefficients; an index outside the data raises E_RANGE.
    void prepare();
    double value(double x, double y) const override;
};

}  // namespace tl
