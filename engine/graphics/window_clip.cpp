#include "graphics/window_clip.h"

#include "graphics/device.h"

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

constexpr double border_margin = window_border_margin;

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

namespace {

// A place along a segment, given from both ends: t from the start and v = 1 - t from the end,
// each worked out on its own so that the one that is small keeps its precision. A place is
// reached from the end it is nearer to: a cut point next to an end that lies inside the window
// is then exact however far the other end is.
struct s_place {
    double t, v;
    // The key that orders places along the segment from the start.
    bool before(const s_place& o) const {
        const bool near_start = t <= v, o_near_start = o.t <= o.v;
        if (near_start != o_near_start) return near_start;
        return near_start ? t < o.t : v > o.v;
    }
};

// Where the edge's distance, f0 at the start and f1 at the end, passes 0; the halves keep the
// difference finite for ends on opposite sides near the largest doubles.
s_place crossing(double f0, double f1) {
    const double h0 = f0 * 0.5, h1 = f1 * 0.5;
    return {std::clamp(h0 / (h0 - h1), 0.0, 1.0), std::clamp(h1 / (h1 - h0), 0.0, 1.0)};
}

// The point at a place between (a0, b0) and (a1, b1), from the nearer end.
double at_place(const s_place& p, double a0, double a1) {
    const double half = a1 * 0.5 - a0 * 0.5;
    return p.t <= p.v ? a0 + (2 * p.t) * half : a1 - (2 * p.v) * half;
}

bool finite_ends(double x0, double y0, double x1, double y1) {
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
}

}  // namespace

bool c_window_clip::cut_segment(s_segment& s) const {
    s.start_cut = s.end_cut = false;
    // An end at no finite place has no segment to it: the line breaks there.
    if (!finite_ends(s.x0, s.y0, s.x1, s.y1)) return false;
    s_place entry{0, 1}, exit{1, 0};
    int32_t e0 = -1, e1 = -1;
    for (int32_t e = 0; e < edges_; ++e) {
        const double f0 = distance(e, s.x0, s.y0), f1 = distance(e, s.x1, s.y1);
        const bool in0 = within(f0), in1 = within(f1);
        if (!in0 && !in1) return false;
        if (in0 && in1) continue;
        const s_place p = crossing(f0, f1);
        if (!in0 && !p.before(entry)) entry = p, e0 = e;
        if (in0 && !exit.before(p)) exit = p, e1 = e;
    }
    if (e0 < 0 && e1 < 0) return true;
    if (!entry.before(exit)) return false;  // at most a point of it touches the border
    s_segment cut = s;
    if (e0 >= 0) {
        cut.x0 = at_place(entry, s.x0, s.x1), cut.y0 = at_place(entry, s.y0, s.y1), cut.z0 = at_place(entry, s.z0, s.z1);
        snap(e0, cut.x0, cut.y0);
        cut.start_cut = true;
    }
    if (e1 >= 0) {
        cut.x1 = at_place(exit, s.x0, s.x1), cut.y1 = at_place(exit, s.y0, s.y1), cut.z1 = at_place(exit, s.z0, s.z1);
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
    if (z) out.z.assign(z, z + n);
    else out.z.assign(static_cast<size_t>(n), 0.0);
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
                const s_place t = crossing(fp, fc);
                double cx = at_place(t, in.x[p], in.x[i]), cy = at_place(t, in.y[p], in.y[i]);
                snap(e, cx, cy);
                out.x.push_back(cx);
                out.y.push_back(cy);
                out.z.push_back(at_place(t, in.z[p], in.z[i]));
            }
            if (inside_c) {
                out.x.push_back(in.x[i]);
                out.y.push_back(in.y[i]);
                out.z.push_back(in.z[i]);
            }
        }
    }
    // What is left of a polygon that only touches the border has no area: nothing is drawn.
    // Such a rest runs along the border only, and so does any rest that covers the inside a
    // constant number of times, which its signed area then tells. A rest with an edge across the
    // inside always has area next to that edge, also when its signed area is nothing: the
    // parts of a polygon that crosses itself can cancel there (a bow-tie's two lobes), while
    // the even-odd rule fills them both.
    const size_t m = out.x.size();
    if (m >= 3 && crosses_inside(out)) return;
    double area = 0, x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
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

bool c_window_clip::crosses_inside(const s_polygon& p) const {
    const size_t m = p.x.size();
    auto on_border = [&](int32_t e, size_t i) { return distance(e, p.x[i], p.y[i]) >= -border_margin; };
    for (size_t i = 0; i < m; ++i) {
        const size_t j = (i + 1) % m;
        bool along = false;
        for (int32_t e = 0; e < edges_ && !along; ++e) along = on_border(e, i) && on_border(e, j);
        if (!along) return true;
    }
    return false;
}

// The Z device masks a dashed or dotted drawing with its painter as the window device does, so
// that the pattern runs on through the parts outside the window just as there.
bool device_clips_itself(const c_device& device) {
    return device.kind == DEVICE_WIN || (device.kind == DEVICE_Z && device.line_style != 0);
}

}  // namespace tl
