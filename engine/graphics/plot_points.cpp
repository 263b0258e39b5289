#include "graphics/plot_points.h"

#include "core/error.h"
#include "graphics/device.h"
#include "graphics/device_range.h"
#include "graphics/device_sysvars.h"
#include "graphics/plot_job.h"
#include "graphics/plot_symbol.h"
#include "graphics/window_clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl {

namespace {

// A point before the map to device units.
struct s_source_point {
    double x, y, z;
    // Not so for a point the source does not know (the last one of a line continued).
    bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

// A segment from a to b, both beyond the device range, cut to the window where the points were
// given and then taken to device units as c: false when nothing of it is inside. The device
// window, when there is one, then only checks what is left.
bool cut_outside_ends(const s_point_source& s, const s_source_point& a, const s_source_point& b,
                      const c_window_clip* clip, c_window_clip::s_segment& c) {
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (!box_chord(s.window, x0, y0, x1, y1)) return false;
    // z along, by the place on the segment (the same z at both ends in a plot).
    const bool by_x = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    auto z_at = [&](double x, double y) {
        if (a.z == b.z) return a.z;
        const double t = by_x ? (x - a.x) / (b.x - a.x) : (y - a.y) / (b.y - a.y);
        return a.z + t * (b.z - a.z);
    };
    double z0 = z_at(x0, y0), z1 = z_at(x1, y1);
    source_to_device(s, x0, y0, z0);
    source_to_device(s, x1, y1, z1);
    c = {x0, y0, z0, x1, y1, z1};
    if (clip && !clip->cut_segment(c)) return false;
    if (!(std::hypot(c.x1 - c.x0, c.y1 - c.y0) > window_border_margin)) return false;
    c.start_cut = c.end_cut = true;
    return true;
}

}  // namespace

s_point_source point_source_map(const c_device& d, int32_t coordinates) {
    s_point_source s{nullptr, nullptr, nullptr, {}, {1, 1, 1}, {0, 0, 0}, &d};
    for (int32_t a = 0; a < 3; ++a) {
        if (coordinates == COORD_DATA) s.slope[a] = d.scales[a].slope, s.offset[a] = d.scales[a].offset;
        // Device units go to normal ones and back through the device's own map.
        else if (coordinates == COORD_DEVICE && a < 2) {
            const double size = a == 0 ? d.x_size : d.y_size;
            s.slope[a] = 1 / (size - 1), s.offset[a] = -0.499 / (size - 1);
        }
    }
    return s;
}

double source_units(const c_device& d, int32_t coordinates, int32_t axis, double v) {
    return coordinates == COORD_DATA && d.scales[axis].log ? std::log10(v) : v;
}

void source_to_device(const s_point_source& s, double& x, double& y, double& z) {
    x = s.slope[0] * x + s.offset[0];
    y = s.slope[1] * y + s.offset[1];
    z = s.slope[2] * z + s.offset[2];
    s.device->normal_to_device(x, y, z);
}

bool plot_window_box(const c_device& d, bool normal, s_box& box) {
    const double* xc = sysvar_doubles(*d.session, "!X", "CRANGE");
    const double* yc = sysvar_doubles(*d.session, "!Y", "CRANGE");
    if (xc[0] == xc[1] || yc[0] == yc[1]) return false;
    double x0 = xc[0], x1 = xc[1], y0 = yc[0], y1 = yc[1];
    if (normal) {
        const s_axis_scale &sx = d.scales[0], &sy = d.scales[1];
        x0 = sx.slope * x0 + sx.offset, x1 = sx.slope * x1 + sx.offset;
        y0 = sy.slope * y0 + sy.offset, y1 = sy.slope * y1 + sy.offset;
    }
    box = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    return true;
}

bool set_device_square_window(s_point_source& s) {
    const c_device& d = *s.device;
    if (d.transform_active || d.x_size < 2 || d.y_size < 2) return false;
    const double half = device_range_limit / 2;
    double lo[2], hi[2];
    const int32_t sizes[2] = {d.x_size, d.y_size};
    for (int32_t a = 0; a < 2; ++a) {
        if (!(s.slope[a] != 0) || !std::isfinite(s.slope[a])) return false;
        // Device units to normal ones (the half pixel put on by the map is left out: the square
        // need not be exact), then to the source.
        const double u0 = (-half / (sizes[a] - 1) - s.offset[a]) / s.slope[a];
        const double u1 = (half / (sizes[a] - 1) - s.offset[a]) / s.slope[a];
        lo[a] = std::min(u0, u1), hi[a] = std::max(u0, u1);
    }
    s.window = {lo[0], lo[1], hi[0], hi[1]};
    return std::isfinite(lo[0]) && std::isfinite(lo[1]) && std::isfinite(hi[0]) && std::isfinite(hi[1]);
}

void draw_device_points(c_device& d, const s_point_drawing& p) {
    const double *x = p.x, *y = p.y, *z = p.z;
    int64_t n = std::max<int64_t>(1, p.nsum);
    if (p.count < 1) return;
    std::vector<uint32_t> bad(p.count / 32 + 1, 0);
    for (int64_t i = 0; i < p.count; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) bad[i / 32] |= 1u << (i % 32);
    auto is_bad = [&](int64_t i) { return (bad[i / 32] >> (i % 32) & 1) != 0; };
    int64_t last = n * (p.count / n - 1);
    bool colored = p.n_colors > 1;
    // A colour index past the end takes the last colour.
    auto color_of = [&](int64_t i) { return p.colors[std::min(i, p.n_colors - 1)]; };
    bool open = false;
    auto begin = [&](int64_t i) {
        if (colored) {
            if (open) d.path_end();
            d.set_color(color_of(i), -1);
            d.path_begin();
            open = true;
            return;
        }
        if (!open) d.path_begin();
        open = true;
    };
    auto end = [&] {
        if (open) d.path_end();
        open = false;
    };
    const s_point_source* const source = p.source;
    auto source_point = [&](int64_t i) {
        return source ? s_source_point{source->x[i], source->y[i], source->z[i]} : s_source_point{};
    };
    // The segment cut to the window. In device units each cut is reached from the end nearer to
    // it, exact within a small part of a device unit while that end lies in the device range; a
    // segment between two ends farther out is cut where the points were given.
    auto cut = [&](c_window_clip::s_segment& c, const s_source_point& a, const s_source_point& b) {
        if (source && !in_device_range(c.x0, c.y0) && !in_device_range(c.x1, c.y1) && a.finite() && b.finite())
            return cut_outside_ends(*source, a, b, p.clip, c);
        return !p.clip || p.clip->cut_segment(c);
    };
    // Device units along the curve since its dash pattern began, the parts cut away included.
    double along = 0;
    // One segment, cut to the window: a cut end breaks the path, a segment wholly outside is a
    // gap; `open_path` opens the path for what is drawn. A segment whose start was cut follows
    // one that left the window or missed it, so its path is already broken; the piece it opens
    // goes on in the pattern where the uncut curve stands.
    auto segment = [&](const auto& open_path, double x0, double y0, double z0, double x1, double y1, double z1,
                       const s_source_point& a, const s_source_point& b) {
        c_window_clip::s_segment c{x0, y0, z0, x1, y1, z1};
        const double length = std::hypot(x1 - x0, y1 - y0);
        if (!cut(c, a, b)) {
            end();
            along += length;
            return;
        }
        const double phase = along + std::hypot(c.x0 - x0, c.y0 - y0);
        if (!open && phase > 0) d.set_dash_phase(phase);
        open_path();
        d.draw_line(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1);
        if (c.end_cut) end();
        along += length;
    };
    if ((p.psym <= 0 || p.psym == 10) && colored && p.count / n - 1 > p.n_colors)
        raise_error_number(E_INVSIZE, p.n_colors);
    if (p.psym <= 0) {
        for (int64_t i = 0; i < last; i += n) {
            if (!is_bad(i) && !is_bad(i + n)) {
                // A segment of its own colour is a path of its own.
                if (colored) along = 0;
                segment([&] { begin(i); }, x[i], y[i], z[i], x[i + n], y[i + n], z[i + n], source_point(i),
                        source_point(i + n));
            } else {
                end();
                along = 0;
            }
        }
        end();
    } else if (p.psym == 10) {
        double prev = x[0], ys = 0, zs = 0;
        s_source_point source_prev = source_point(0), source_closing{};
        bool closing = false;
        for (int64_t i = 0; i < last; i += n) {
            int64_t j = i + n;
            if (!is_bad(i) && !is_bad(j)) {
                double mid = (x[i] + x[j]) * 0.5;
                const s_source_point si = source_point(i), sj = source_point(j);
                const s_source_point source_mid_i{(si.x + sj.x) * 0.5, si.y, si.z};
                const s_source_point source_mid_j{source_mid_i.x, sj.y, sj.z};
                if (colored) along = 0;
                segment([&] { begin(i); }, prev, y[i], z[i], mid, y[i], z[i], {source_prev.x, si.y, si.z},
                        source_mid_i);
                segment([&] { if (!open) begin(i); }, mid, y[i], z[i], mid, y[j], z[j], source_mid_i, source_mid_j);
                if (i >= 1) {
                    ys = y[j], zs = z[j];
                    source_closing = sj;
                    closing = true;
                }
                prev = mid;
                source_prev = source_mid_i;
            } else {
                end();
                along = 0;
            }
        }
        if (closing && !is_bad(last)) {
            auto open_path = [&] {
                if (!open) d.path_begin();
                open = true;
            };
            const s_source_point source_last = source_point(last);
            segment(open_path, prev, ys, zs, x[last], ys, zs, {source_prev.x, source_closing.y, source_closing.z},
                    {source_last.x, source_closing.y, source_closing.z});
        }
        end();
    }
    if (p.psym == 0 || p.psym == 10) return;
    int32_t symbol = p.psym < 0 ? -p.psym : p.psym;
    if (colored && p.count - p.first_symbol > p.n_colors) raise_error_number(E_INVSIZE, p.n_colors);
    int64_t step = p.symbol_at_every_point ? 1 : n;
    int64_t stop = p.symbol_at_every_point ? p.count - 1 : last;
    for (int64_t i = p.first_symbol; i <= stop; i += step) {
        if (is_bad(i) || (p.clip && !p.clip->inside(x[i], y[i]))) continue;
        if (colored) d.set_color(color_of(i), -1);
        draw_plot_symbol(d, x[i], y[i], z[i], p.symbol_size, symbol);
    }
}

}  // namespace tl
