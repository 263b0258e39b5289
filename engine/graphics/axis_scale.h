// One axis's mapping from data to normal coordinates: normal = slope * v + offset, with v the
// data value or its log10 on a logarithmic axis.
#pragma once

#include <cstdint>

namespace tl {

struct s_axis_scale {
    double slope = 1.0;
    double offset = 0.0;
    int32_t log = 0;

    // Data a lands on normal p and b on normal q (an empty range gives slope 0).
    void set(int32_t log_flag, double a, double b, double p, double q);
};

// In place; return the new value. A zero slope gives an infinity or NaN going back.
double axis_data_to_normal(const s_axis_scale& scale, double& v);
double axis_normal_to_data(const s_axis_scale& scale, double& v);

}  // namespace tl
