#include "graphics/surface_mesh.h"

#include "graphics/device.h"
#include "graphics/device_ps.h"
#include "graphics/window_clip.h"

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
    // Off-device and non-finite ends would cost a step per column: edges are cut to the columns
    // first, each cut from the end nearer to it, so that it is exact however far the other lies.
    c_window_clip columns;
    columns.set_rect(0, -1, w, hgt + 1);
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
            c_window_clip::s_segment cut{x0, y0, 0, x1, y1, 0};
            if (!columns.cut_segment(cut)) continue;
            x0 = cut.x0, y0 = cut.y0, x1 = cut.x1, y1 = cut.y1;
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
