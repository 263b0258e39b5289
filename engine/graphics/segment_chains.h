// Loose line segments in device units, such as a contour level's pieces come out of its cells,
// joined end to end into polylines and drawn one path each: a dashed or dotted line then keeps
// its pattern along its length instead of starting it again at every piece.
#pragma once

#include <vector>

namespace tl {

class c_device;
class c_window_clip;

struct s_device_segment {
    double x0, y0, z0, x1, y1, z1;
};

// The segments as chains in drawing order; a segment may be turned round to join its
// neighbour, whose shared end it then starts from exactly.
std::vector<std::vector<s_device_segment>> chain_segments(const std::vector<s_device_segment>& segments);

// Draws each chain of the segments as one path; with a clip, each piece of a chain inside the
// window as a path of its own that goes on in the chain's dash pattern.
void draw_segment_chains(c_device& d, const std::vector<s_device_segment>& segments,
                         const c_window_clip* clip = nullptr);

}  // namespace tl
