// SMOOTH: boxcar means of a numeric array over odd widths per dimension, with edge completion
// (mirror, truncate, wrap, zero) or edge elements left as they are, and /NAN means of the finite
// values only.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_smooth[];

void sf_smooth(c_arg& arg);

enum : uint32_t {
    SMOOTH_NAN = 1,
    SMOOTH_EDGE_MIRROR = 2,
    SMOOTH_EDGE_TRUNCATE = 4,
    SMOOTH_EDGE_WRAP = 8,
    SMOOTH_EDGE_ZERO = 16,
    SMOOTH_EDGES = 0x1e,
};

// One smoothed dimension: its width (odd), extent (2 or more) and stride in elements.
struct s_smooth_dim {
    int64_t width;
    int64_t extent;
    int64_t stride;
};

}  // namespace tl
