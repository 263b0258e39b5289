// The hidden-line mesh of SURFACE: a floating horizon per device column (lowest and highest row
// drawn so far); each pixel of a new line is visible only below or above it, and every unbroken
// visible run becomes one device line.
#pragma once

#include "graphics/surface_order.h"

#include <cstdint>
#include <vector>

namespace tl {

class c_device;

struct s_surface_segment {
    int32_t x0, y0, x1, y1;
};

struct s_surface_horizon {
    std::vector<int32_t>& table;  // {low, high} per column 0..W
    std::vector<s_surface_segment>& segments;
    int32_t size;  // W + 1
    int32_t run = -1;  // 1 while a visible run is open
    int32_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;
};

// A table for a device W wide and H high: every column {H + 1, -1}.
void surface_horizon_reset(std::vector<int32_t>& table, int32_t width, int32_t height);
// Tests one pixel against its column, widening the horizon and the open run when visible.
void surface_row_extent_update(s_surface_horizon& h, int32_t x, int32_t y);
// Steps from (x0, y0) to (x1, y1), both ends included, testing every pixel in order.
void surface_trace_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, s_surface_horizon& h);

// The mesh inputs: the grid, the cell order and the corner ranks.
struct s_surface_mesh {
    const double* x;
    const double* y;
    const double* z;
    int64_t nx;
    const s_cell_order* order;
    const int32_t* ranks;  // corner numbers of ranks 0 (nearest) .. 3
    const int32_t* shades;  // or null
    int32_t color;
};

// Draws the lines of every cell of the order, nearest first.
void draw_surface_mesh(c_device& d, const s_surface_mesh& mesh);

}  // namespace tl
