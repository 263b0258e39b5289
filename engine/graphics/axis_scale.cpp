/*
 * Fits and applies a straight-line map whose log flag makes both directions work on log10 of the
 * data value.
 */
#include "graphics/axis_scale.h"

#include <cmath>

namespace tl {

void s_axis_scale::set(int32_t log_flag, double a, double b, double p, double q) {
    log = log_flag;
    if (log) {
        a = std::log10(a);
        b = std::log10(b);
    }
    slope = a == b ? 0.0 : (q - p) / (b - a);
    // With slope 0 the offset is p, so each finite value lands on p.
    offset = p - a * slope;
}

double axis_data_to_normal(const s_axis_scale& scale, double& v) {
    v = scale.slope * (scale.log ? std::log10(v) : v) + scale.offset;
    return v;
}

double axis_normal_to_data(const s_axis_scale& scale, double& v) {
    v = (v - scale.offset) / scale.slope;
    if (scale.log) v = std::pow(10.0, v);
    return v;
}

}  // namespace tl
