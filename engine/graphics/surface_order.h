// The order in which the cells of a surface grid are drawn: the grid corners ranked by depth,
// and the cell list that starts at the farthest corner.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

// Corner c of cell (i, j) is grid point (i + offset[c][0], j + offset[c][1]).
inline constexpr int32_t cell_corner_offsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Ranks 0 (nearest) .. 3 (farthest) as corner numbers, from the four depths. The farthest corner
// is always the one opposite the nearest, the two others ordered by depth.
void rank_corners(const double* depth, int32_t* ranks);

// The cells of an nx x ny grid from the farthest corner on; flags bit 1 marks the first cell of
// each inner run, bit 2 every cell of the first inner run.
struct s_cell_order {
    std::vector<int32_t> i, j, flags;
};
void build_cell_order(int64_t nx, int64_t ny, int32_t farthest, int32_t second, s_cell_order& out);

}  // namespace tl
