// The plot window as a cutting shape in device units: lines and polygons of PLOT, OPLOT and
// CONTOUR are cut to it before they reach a device that does not clip by itself. Points on the
// border (within a rounding margin) count as inside, and whatever lies inside reaches the device
// unchanged, so a plot whose data stay inside draws exactly what it drew without cutting.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_device;

// How far outside the border, in device units, a point still counts as on it: the window's
// corners and the data at its edges come through different roundings. What reaches no farther
// than this into the window only touches the border.
constexpr double window_border_margin = 1e-6;

class c_window_clip {
public:
    // The axis-parallel rectangle with corners (x0, y0) and (x1, y1), in either order.
    void set_rect(double x0, double y0, double x1, double y1);
    // A convex polygon of three or four corners in either turning sense (the window through a
    // 3-D transform); any other shape cuts nothing.
    void set_polygon(int32_t n, const double* x, const double* y);
    void off() { edges_ = 0; }
    bool active() const { return edges_ > 0; }

    bool inside(double x, double y) const;

    // A segment cut to the window: false when nothing of it is inside, it only touches the
    // border or an end is not finite; else the ends that lay outside moved onto the border, z
    // along, and start_cut / end_cut telling which moved. Each cut point is reached from the
    // end nearer to it, so it is exact however far outside the other end lies.
    struct s_segment {
        double x0, y0, z0, x1, y1, z1;
        bool start_cut = false, end_cut = false;
    };
    bool cut_segment(s_segment& s) const;

    // Whether all n points lie inside.
    bool holds(int64_t n, const double* x, const double* y) const;
    // The part of the polygon inside the window, z along (0 for a null z); empty when nothing of
    // it is inside or what is left has no area.
    struct s_polygon {
        std::vector<double> x, y, z;
    };
    void cut_polygon(int64_t n, const double* x, const double* y, const double* z, s_polygon& out) const;

private:
    // Inside is a x + b y <= c for every edge, (a, b) of length 1; axis-parallel edges keep
    // their border exactly so that cut points land on it.
    struct s_edge {
        double a, b, c;
    };
    double distance(int32_t e, double x, double y) const { return edge_[e].a * x + edge_[e].b * y - edge_[e].c; }
    // Whether an edge of the polygon, whose corners all lie inside, leaves the border.
    bool crosses_inside(const s_polygon& p) const;
    void snap(int32_t e, double& x, double& y) const;
    s_edge edge_[4] = {};
    int32_t edges_ = 0;
};

// Whether the device clips to the window by itself (the window device's painter does, and the
// Z device's for a dashed or dotted line style): its clip_rect and clip_polygon then mask.
bool device_clips_itself(const c_device& device);

}  // namespace tl
