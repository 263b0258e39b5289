#include "graphics/segment_chains.h"

#include "graphics/device.h"
#include "graphics/window_clip.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace tl {

namespace {

// Ends that round to the same 1/64 device unit are one point: the cells on either side of an
// edge may compute its crossing through different roundings. Rounded without raising any
// floating-point exception, so far-off ends (without clipping) cost no warning.
double on_grid(double v) { return std::fabs(v) < 1e15 ? std::nearbyint(v * 64) + 0.0 : v; }

uint64_t end_key(double x, double y) {
    const auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    return bits(on_grid(x)) * 0x9E3779B97F4A7C15ull ^ bits(on_grid(y));
}

s_device_segment reversed(const s_device_segment& s) { return {s.x1, s.y1, s.z1, s.x0, s.y0, s.z0}; }

}  // namespace

std::vector<std::vector<s_device_segment>> chain_segments(const std::vector<s_device_segment>& segments) {
    std::unordered_multimap<uint64_t, size_t> ends;
    ends.reserve(2 * segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        ends.emplace(end_key(segments[i].x0, segments[i].y0), i);
        ends.emplace(end_key(segments[i].x1, segments[i].y1), i);
    }
    std::vector<bool> used(segments.size(), false);
    // An unused segment with an end at (x, y), turned to start there; false when there is none.
    auto take_from = [&](double x, double y, s_device_segment& next) {
        const uint64_t key = end_key(x, y);
        auto [first, last] = ends.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const size_t i = it->second;
            if (used[i]) continue;
            const s_device_segment& s = segments[i];
            if (end_key(s.x0, s.y0) == key) next = s;
            else if (end_key(s.x1, s.y1) == key) next = reversed(s);
            else continue;
            used[i] = true;
            next.x0 = x, next.y0 = y;
            return true;
        }
        return false;
    };
    std::vector<std::vector<s_device_segment>> chains;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        std::deque<s_device_segment> chain{segments[i]};
        s_device_segment next;
        while (take_from(chain.back().x1, chain.back().y1, next)) chain.push_back(next);
        while (take_from(chain.front().x0, chain.front().y0, next)) chain.push_front(reversed(next));
        chains.emplace_back(chain.begin(), chain.end());
    }
    return chains;
}

void draw_segment_chains(c_device& d, const std::vector<s_device_segment>& segments, const c_window_clip* clip) {
    for (const std::vector<s_device_segment>& chain : chain_segments(segments)) {
        if (!clip) {
            d.path_begin();
            for (const s_device_segment& s : chain) d.draw_line(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
            d.path_end();
            continue;
        }
        // Cut to the window: a path for each piece inside, in the pattern where the uncut chain
        // stands (device units along it, the parts cut away included).
        bool open = false;
        double along = 0;
        for (const s_device_segment& s : chain) {
            c_window_clip::s_segment c{s.x0, s.y0, s.z0, s.x1, s.y1, s.z1};
            const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
            if (!clip->cut_segment(c)) {
                if (open) d.path_end();
                open = false;
                along += length;
                continue;
            }
            if (!open) {
                const double phase = along + std::hypot(c.x0 - s.x0, c.y0 - s.y0);
                if (phase > 0) d.set_dash_phase(phase);
                d.path_begin();
                open = true;
            }
            d.draw_line(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1);
            if (c.end_cut) {
                d.path_end();
                open = false;
            }
            along += length;
        }
        if (open) d.path_end();
    }
}

}  // namespace tl
