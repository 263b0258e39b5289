/*
 * Keeps line ends, polygon corners and single coordinates within the square of device_range_limit.
 * Each test tries the cheap case first: input already inside comes back as given, and only the
 * rest goes through c_window_clip. The two polygon entry points share fit_polygon and differ in
 * the clip and the inside test they hand it.
 */
#include "graphics/device_range.h"

#include <cmath>

namespace tl {

namespace {

const c_window_clip& range_box() {
    // Built on the first call and shared by later ones; it is const, so callers can only read it.
    static const c_window_clip box = [] {
        c_window_clip c;
        c.set_rect(-device_range_limit, -device_range_limit, device_range_limit, device_range_limit);
        return c;
    }();
    return box;
}

// Quiet comparisons: a NaN is out of range without raising the invalid-operation flag.
bool in_range(double v) { return std::isgreaterequal(v, -device_range_limit) && std::islessequal(v, device_range_limit); }

}  // namespace

bool in_device_range(double x, double y) { return in_range(x) && in_range(y); }

bool cut_to_device_range(double& x0, double& y0, double& x1, double& y1) {
    if (in_range(x0) && in_range(y0) && in_range(x1) && in_range(y1)) return true;
    c_window_clip::s_segment s{x0, y0, 0, x1, y1, 0};
    // On false the caller's four coordinates are still the ones passed in.
    if (!range_box().cut_segment(s)) return false;
    x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
    return true;
}

namespace {

// The polygon as it is when inside_at holds for every corner, else its part inside the clip.
template <typename t_inside>
bool fit_polygon(const c_window_clip& clip, const t_inside& inside_at, int64_t n, const double* x, const double* y,
                 s_device_polygon& out) {
    bool inside = true;
    // The loop runs on after a corner falls outside, because a later corner that is not finite
    // must still reject the whole polygon. With n = 0 it is skipped, and the result is true with
    // out.n = 0.
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        inside = inside && inside_at(x[i], y[i]);
    }
    if (inside) {
        // Nothing is copied here: out borrows the caller's arrays, which must live as long as out
        // is read.
        out.n = n, out.x = x, out.y = y;
        return true;
    }
    clip.cut_polygon(n, x, y, nullptr, out.cut);
    out.n = static_cast<int64_t>(out.cut.x.size());
    // These point into out's own cut, so a copy of out would still point at the first object's
    // corners.
    out.x = out.cut.x.data(), out.y = out.cut.y.data();
    return out.n > 0;
}

}  // namespace

bool fit_to_device_range(int64_t n, const double* x, const double* y, s_device_polygon& out) {
    return fit_polygon(range_box(), in_device_range, n, x, y, out);
}

bool fit_to_clip(const c_window_clip& clip, int64_t n, const double* x, const double* y, s_device_polygon& out) {
    return fit_polygon(clip, [&](double px, double py) { return clip.inside(px, py); }, n, x, y, out);
}

double clamp_to_device_range(double v) {
    // NaN fails both comparisons below and would be returned as it is, so it is caught first. An
    // infinity needs no such test and ends at the limit of its sign.
    if (std::isnan(v)) return 0;
    return v < -device_range_limit ? -device_range_limit : (v > device_range_limit ? device_range_limit : v);
}

}  // namespace tl
