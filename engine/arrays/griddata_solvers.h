// GRIDDATA's interpolation methods as solvers: each gives the value at one output position from
// the data points, which the routine owns.
#pragma once

#include "arrays/griddata_eval.h"
#include "arrays/griddata_models.h"

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;
using kriging_model_fn = kriging_model;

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

namespace tl {

// The bounding boxes of the points' coordinates and values, and the points mapped into the unit
// square: record [xmin, S, ymin, S, fmin, frange], S the larger coordinate range. A zero range
// divides by 1 (the record keeps the true range).
void griddata_normalize(int64_t n, int64_t stride, double* x, double* y, double* f, double record[6]);

struct s_griddata_kriging : s_griddata {
    s_griddata_points p;
    kriging_model_fn model = nullptr;
    double range = 0;
    double sill = 1;
    std::vector<double> coef;  // n weights, then the mean
    void prepare(c_arg& arg);
    double value(double x, double y) const override;
};

struct s_griddata_rbf : s_griddata {
    s_griddata_points p;
    double (*basis)(double) = nullptr;
    double smooth = 0;  // the added term R
    std::vector<double> coef;
    void prepare(c_arg& arg);
    double value(double x, double y) const override;
};

struct s_griddata_min_curv : s_griddata {
    s_griddata_points p;  // normalized copies
    double params[6] = {};
    std::vector<double> coef;
    void prepare(c_arg& arg);
    double value(double x, double y) const override;
};

struct s_griddata_pol_regr : s_griddata {
    s_griddata_points p;  // normalized copies
    double params[6] = {};
    int64_t order1 = 3;
    std::vector<double> coef;
    void prepare(c_arg& arg);
    double value(double x, double y) const override;
};

}  // namespace tl
