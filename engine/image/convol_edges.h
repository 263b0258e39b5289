// Where a CONVOL footprint position lands: an element of the data, or a marker saying what an
// outside position contributes. Each rule folds once, which covers every position a kernel no
// longer than the data (plus one) can reach.
#pragma once

#include <cstdint>

#include "image/convol_modes.h"

namespace tl {

// Markers for a position outside the data.
inline constexpr int64_t convol_outside = -1;           // no EDGE_* keyword: the output is the border value
inline constexpr int64_t convol_outside_constant = -2;  // the edge constant
inline constexpr int64_t convol_outside_zero = -6;      // zero

// Coordinate i of a dimension of length n >= 1.
inline int64_t convol_edge_index(convol_edge code, int64_t i, int64_t n) {
    switch (code) {
    case CONVOL_EDGE_MIRROR:
        if (i < 0) return -i - 1;
        return i < n ? i : 2 * n - i - 1;
    case CONVOL_EDGE_TRUNCATE:
        if (i < 0) return 0;
        return i < n ? i : n - 1;
    case CONVOL_EDGE_WRAP:
        if (i < 0) return i + n;
        return i < n ? i : i - n;
    default:
        // One unsigned comparison puts every negative i outside too.
        if (uint64_t(i) < uint64_t(n)) return i;
        return code == CONVOL_EDGE_CONSTANT ? convol_outside_constant
               : code == CONVOL_EDGE_ZERO   ? convol_outside_zero
                                            : convol_outside;
    }
}

// Position (x, y) of an nx x ny array as a linear index; x decides first.
inline int64_t convol_index_2d(convol_edge code, int64_t x, int64_t nx, int64_t y, int64_t ny) {
    const int64_t ix = convol_edge_index(code, x, nx);
    if (ix < 0) return ix;
    const int64_t iy = convol_edge_index(code, y, ny);
    if (iy < 0) return iy;
    return ix + nx * iy;
}

// A position of n dimensions through shape: n extents, then n strides in elements. The lowest
// outside dimension decides the marker.
inline int64_t convol_index_nd(convol_edge code, int32_t n, const int64_t* position, const int64_t* shape) {
    int64_t sum = 0;
    for (int32_t d = 0; d < n; ++d) {
        const int64_t m = convol_edge_index(code, position[d], shape[d]);
        if (m < 0) return m;
        sum += m * shape[n + d];
    }
    return sum;
}

}  // namespace tl
