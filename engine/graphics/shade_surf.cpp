/*
 * Paints the filled cells of a surface once surface_begin_core has set the view and drawn the
 * axes. With Z alone the grid is regular, so the order of the cells follows from the ranks of its
 * corners; with X and Y given, surface_sorted_cells sorts them by depth.
 */
#include "graphics/shade_surf.h"

#include "core/data_cell.h"
#include "core/dims.h"
#include "core/error.h"
#include "graphics/cell_polygon.h"
#include "graphics/device.h"
#include "graphics/graphics_frame.h"
#include "graphics/surface.h"
#include "graphics/surface_order.h"

namespace tl {

void s_plot_job::draw_shade_surf() {
    c_device& d = *device;
    if (!surface_begin_core(*this)) return;
    if (argument_count == 1) {
        const c_data& zc = cells[CELL_Z];
        const int64_t nx = zc.dims->extent(0), ny = zc.dims->n_dims > 1 ? zc.dims->extent(1) : 1;
        int32_t ranks[4];
        surface_corner_ranks(*this, ranks);
        s_cell_order order;
        // ranks[3] is the farthest corner and ranks[2] the next, which fixes where the painting
        // starts and how it proceeds.
        build_cell_order(nx, ny, ranks[3], ranks[2], order);
        const double* x = static_cast<const double*>(cells[CELL_X].address());
        const double* y = static_cast<const double*>(cells[CELL_Y].address());
        const double* z = static_cast<const double*>(zc.address());
        const c_data& sh = cells[CELL_SHADES];
        const int32_t* shades = sh.is_defined() ? static_cast<const int32_t*>(sh.address()) : nullptr;
        for (size_t k = 0; k < order.i.size(); ++k) {
            const int64_t i = order.i[k], j = order.j[k];
            const double cx[4] = {x[i], x[i + 1], x[i + 1], x[i]}, cy[4] = {y[j], y[j], y[j + 1], y[j + 1]};
            const double cz[4] = {z[j * nx + i], z[j * nx + i + 1], z[(j + 1) * nx + i + 1], z[(j + 1) * nx + i]};
            // A cell takes the shade of its (i, j) grid point; -1 means that no colour is given.
            draw_cell_polygon(d, CELL_POINTS_DATA, 4, cx, cy, cz, 1, shades ? shades[j * nx + i] : -1);
        }
    } else {
        surface_sorted_cells(*this, 1);
    }
    d.set_transform(nullptr);
}

void sp_shade_surf(c_arg& arg) { surface_run(arg, true); }

}  // namespace tl
