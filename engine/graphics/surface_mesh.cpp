#include "graphics/surface_mesh.h"

#include "graphics/device.h"
#include "graphics/device_ps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tl {

void surface_horizon_reset(std::vector<int32_t>& table, int32_t width, int32_t height) {
    table.assign(2 * (static_cast<size_t>(width) + 1), 0);
    for (size_t c = 0; c < table.size(); c += 2) {
        table[c] = height + 1;
        table[c + 1] = -1;
    }
}

void surface_row_extent_update(s_surface_horizon& h, int32_t x, int32_t y) {
    bool visible = false;
    if (static_cast<uint32_t>(x) < static_cast<uint32_t>(h.size)) {
        int32_t& low = h.table[2 * static_cast<size_t>(x)];
        int32_t& high = h.table[2 * static_cast<size_t>(x) + 1];
        if (y < low) {
            low = y;
            if (y > high) high = y;
            visible = true;
        } else if (y > high) {
            high = y;
            visible = true;
        }
    }
    if (visible) {
        if (h.run != 1) {
            h.run = 1;
            h.start_x = x;
            h.start_y = y;
        }
        h.end_x = x;
        h.end_y = y;
        return;
    }
    if (h.run == 1) {
        h.run = 0;
        h.segments.push_back({h.start_x, h.start_y, h.end_x, h.end_y});
    }
}

void surface_trace_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, s_surface_horizon& h) {
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int32_t e = 0, x = x0, y = y0;
    surface_row_extent_update(h, x, y);
    if (dy > dx) {
        while (y != y1) {
            e += dx;
            y += sy;
            if (2 * e > dy) x += sx, e -= dy;
            surface_row_extent_update(h, x, y);
        }
    } else {
        while (x != x1) {
            e += dy;
            x += sx;
            if (2 * e > dx) y += sy, e -= dx;
            surface_row_extent_update(h, x, y);
        }
    }
}

namespace {

// Cuts the segment to the box [x_lo, x_hi] x [y_lo, y_hi]; false when nothing of it is left (a
// segment that only touches the box keeps that point). A place along the segment is held both
// as t from the start and as v = 1 - t from the end, each worked out on its own, and a cut point
// is reached from the end nearer to it, so that it is exact however far the other end lies.
bool cut_to_box(double& x0, double& y0, double& x1, double& y1, double x_lo, double x_hi, double y_lo,
                double y_hi) {
    struct s_place {
        double t, v;
        bool before(const s_place& o) const { return t <= v && o.t <= o.v ? t < o.t : v > o.v; }
    };
    s_place entry{0, 1}, exit{1, 0};
    bool entered = false, left = false;
    // How far inside each side the two ends lie (negative: outside).
    const double inside[4][2] = {{x0 - x_lo, x1 - x_lo}, {x_hi - x0, x_hi - x1}, {y0 - y_lo, y1 - y_lo},
                                 {y_hi - y0, y_hi - y1}};
    for (const auto& a : inside) {
        if (a[0] < 0 && a[1] < 0) return false;
        if (a[0] >= 0 && a[1] >= 0) continue;
        // The halves keep the difference finite for ends near the largest doubles.
        const double h0 = a[0] * 0.5, h1 = a[1] * 0.5;
        const s_place p{h0 / (h0 - h1), h1 / (h1 - h0)};
        if (a[0] < 0 && !p.before(entry)) entry = p, entered = true;
        if (a[1] < 0 && !exit.before(p)) exit = p, left = true;
    }
    if (exit.before(entry)) return false;
    const double hx = x1 * 0.5 - x0 * 0.5, hy = y1 * 0.5 - y0 * 0.5, ax = x0, ay = y0, bx = x1, by = y1;
    auto at = [&](const s_place& p, double& x, double& y) {
        if (p.t <= p.v) x = ax + (2 * p.t) * hx, y = ay + (2 * p.t) * hy;
        else x = bx - (2 * p.v) * hx, y = by - (2 * p.v) * hy;
    };
    if (left) at(exit, x1, y1);
    if (entered) at(entry, x0, y0);
    return true;
}

int32_t pixel(double v) { return static_cast<int32_t>(v + 0.499999999999999); }

// Horizon steps per device unit. A line's run starts one step past a corner already drawn; on
// a file device with coarse units (SVG's points) that step would show as a gap at every grid
// node, so the horizon works in steps as fine as the PostScript device's units there.
double horizon_steps_per_unit(const c_device& d) {
    if (!d.scalable || d.resolution <= 0 || d.resolution >= ps_resolution) return 1.0;
    return std::ceil(double(ps_resolution) / double(d.resolution));
}

}  // namespace

void draw_surface_mesh(c_device& d, const s_surface_mesh& m) {
    const double f = horizon_steps_per_unit(d);
    const int32_t w = static_cast<int32_t>(d.x_size * f), hgt = static_cast<int32_t>(d.y_size * f);
    std::vector<int32_t> table;
    surface_horizon_reset(table, w, hgt);
    std::vector<s_surface_segment> segments;
    s_surface_horizon horizon{table, segments, w + 1};
    const int32_t* r = m.ranks;
    const s_cell_order& order = *m.order;
    const int64_t nx = m.nx;
    for (int64_t k = static_cast<int64_t>(order.i.size()) - 1; k >= 0; --k) {
        const int64_t i = order.i[k], j = order.j[k];
        const int32_t flags = order.flags[k];
        double px[4], py[4];
        for (int32_t c = 0; c < 4; ++c) {
            const int64_t ii = i + cell_corner_offsets[c][0], jj = j + cell_corner_offsets[c][1];
            double z = m.z[jj * nx + ii];
            px[c] = m.x[ii];
            py[c] = m.y[jj];
            d.data_to_device(px[c], py[c], z);
            px[c] *= f;
            py[c] *= f;
        }
        if (m.shades) d.set_color(m.shades[j * nx + i], -1);
        const int32_t edges[4][2] = {{r[0], r[1]}, {r[0], r[2]}, {r[1], r[3]}, {r[2], r[3]}};
        const bool wanted[4] = {true, true, (flags & 1) != 0, (flags & 2) != 0};
        for (int32_t e = 0; e < 4; ++e) {
            if (!wanted[e]) continue;
            double x0 = px[edges[e][0]], y0 = py[edges[e][0]], x1 = px[edges[e][1]], y1 = py[edges[e][1]];
            // Off-device and non-finite ends would cost a step per column: clip first.
            if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
            if (!cut_to_box(x0, y0, x1, y1, 0, w, -1, hgt + 1)) continue;
            horizon.run = -1;
            surface_trace_line(pixel(x0), pixel(y0), pixel(x1), pixel(y1), horizon);
            if (horizon.run == 1)
                segments.push_back({horizon.start_x, horizon.start_y, horizon.end_x, horizon.end_y});
            for (const s_surface_segment& s : segments) d.draw_line(s.x0 / f, s.y0 / f, 0, s.x1 / f, s.y1 / f, 0);
            segments.clear();
        }
    }
    if (m.shades) d.set_color(m.color, -1);
}

}  // namespace tl
