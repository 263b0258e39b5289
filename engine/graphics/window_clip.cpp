#include "graphics/window_clip.h"

#include "graphics/device.h"

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

// How far outside the border, in device units, a point still counts as on it: the window's
// corners and the data at its edges come through different roundings.
constexpr double border_margin = 1e-6;

bool within(double distance) { return distance <= border_margin; }

}  // namespace

void c_window_clip::set_rect(double x0, double y0, double x1, double y1) {
    edge_[0] = {1, 0, std::max(x0, x1)};
    edge_[1] = {-1, 0, -std::min(x0, x1)};
    edge_[2] = {0, 1, std::max(y0, y1)};
    edge_[3] = {0, -1, -std::min(y0, y1)};
    edges_ = 4;
}

void c_window_clip::set_polygon(int32_t n, const double* x, const double* y) {
    edges_ = 0;
    if (n < 3 || n > 4) return;
    // The turning sense from the cross products of consecutive edges, which must all agree.
    double sense = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n, k = (i + 2) % n;
        const double cross = (x[j] - x[i]) * (y[k] - y[j]) - (y[j] - y[i]) * (x[k] - x[j]);
        if (!std::isfinite(cross) || cross == 0) return;
        if (sense == 0) sense = cross > 0 ? 1 : -1;
        else if ((cross > 0) != (sense > 0)) return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        const double dx = x[j] - x[i], dy = y[j] - y[i], length = std::hypot(dx, dy);
        // The outward normal: to the right of a counter-clockwise edge.
        const double a = sense * dy / length, b = -sense * dx / length;
        edge_[i] = {a, b, a * x[i] + b * y[i]};
    }
    edges_ = n;
}

void c_window_clip::snap(int32_t e, double& x, double& y) const {
    const s_edge& g = edge_[e];
    if (g.b == 0 && std::fabs(g.a) == 1) x = g.c * g.a;
    else if (g.a == 0 && std::fabs(g.b) == 1) y = g.c * g.b;
}

bool c_window_clip::inside(double x, double y) const {
    for (int32_t e = 0; e < edges_; ++e)
        if (!within(distance(e, x, y))) return false;
    return true;
}

bool c_window_clip::holds(int64_t n, const double* x, const double* y) const {
    for (int64_t i = 0; i < n; ++i)
        if (!inside(x[i], y[i])) return false;
    return true;
}

bool c_window_clip::cut_segment(s_segment& s) const {
    s.start_cut = s.end_cut = false;
    double t0 = 0, t1 = 1;
    int32_t e0 = -1, e1 = -1;
    for (int32_t e = 0; e < edges_; ++e) {
        const double f0 = distance(e, s.x0, s.y0), f1 = distance(e, s.x1, s.y1);
        const bool in0 = within(f0), in1 = within(f1);
        if (!in0 && !in1) return false;
        if (in0 && in1) continue;
        const double t = std::clamp(f0 / (f0 - f1), 0.0, 1.0);
        if (!in0 && t >= t0) t0 = t, e0 = e;
        if (in0 && t <= t1) t1 = t, e1 = e;
    }
    if (e0 < 0 && e1 < 0) return true;
    if (!(t0 < t1)) return false;  // at most a point of it touches the border
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, dz = s.z1 - s.z0;
    const double x0 = s.x0, y0 = s.y0, z0 = s.z0;
    s_segment cut = s;
    if (e0 >= 0) {
        cut.x0 = x0 + t0 * dx, cut.y0 = y0 + t0 * dy, cut.z0 = z0 + t0 * dz;
        snap(e0, cut.x0, cut.y0);
        cut.start_cut = true;
    }
    if (e1 >= 0) {
        cut.x1 = x0 + t1 * dx, cut.y1 = y0 + t1 * dy, cut.z1 = z0 + t1 * dz;
        snap(e1, cut.x1, cut.y1);
        cut.end_cut = true;
    }
    // What only touches the border (a segment leaving from a point on it) draws nothing.
    if (!(std::hypot(cut.x1 - cut.x0, cut.y1 - cut.y0) > border_margin)) return false;
    s = cut;
    return true;
}

void c_window_clip::cut_polygon(int64_t n, const double* x, const double* y, const double* z,
                                s_polygon& out) const {
    out.x.assign(x, x + n);
    out.y.assign(y, y + n);
    out.z.assign(z, z + n);
    s_polygon in;
    for (int32_t e = 0; e < edges_ && out.x.size() >= 3; ++e) {
        std::swap(in, out);
        out.x.clear(), out.y.clear(), out.z.clear();
        const size_t m = in.x.size();
        for (size_t i = 0; i < m; ++i) {
            const size_t p = (i + m - 1) % m;
            const double fp = distance(e, in.x[p], in.y[p]), fc = distance(e, in.x[i], in.y[i]);
            const bool inside_p = within(fp), inside_c = within(fc);
            if (inside_p != inside_c) {
                const double t = std::clamp(fp / (fp - fc), 0.0, 1.0);
                double cx = in.x[p] + t * (in.x[i] - in.x[p]), cy = in.y[p] + t * (in.y[i] - in.y[p]);
                snap(e, cx, cy);
                out.x.push_back(cx);
                out.y.push_back(cy);
                out.z.push_back(in.z[p] + t * (in.z[i] - in.z[p]));
            }
            if (inside_c) {
                out.x.push_back(in.x[i]);
                out.y.push_back(in.y[i]);
                out.z.push_back(in.z[i]);
            }
        }
    }
    // What is left of a polygon that only touches the border has no area: nothing is drawn.
    double area = 0, x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    const size_t m = out.x.size();
    if (m >= 3) {
        x_lo = x_hi = out.x[0], y_lo = y_hi = out.y[0];
        for (size_t i = 0; i < m; ++i) {
            const size_t j = (i + 1) % m;
            area += out.x[i] * out.y[j] - out.x[j] * out.y[i];
            x_lo = std::min(x_lo, out.x[i]), x_hi = std::max(x_hi, out.x[i]);
            y_lo = std::min(y_lo, out.y[i]), y_hi = std::max(y_hi, out.y[i]);
        }
    }
    const double extent = std::max(x_hi - x_lo, y_hi - y_lo);
    if (m < 3 || !(std::fabs(area) / 2 > border_margin * extent)) out.x.clear(), out.y.clear(), out.z.clear();
}

bool device_clips_itself(const c_device& device) { return device.kind == DEVICE_WIN; }

}  // namespace tl
