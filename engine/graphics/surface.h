// SURFACE: a two-dimensional array as a wire mesh (hidden lines removed), as LEGO blocks or as
// sorted filled cells, inside a box of X, Y and Z axes seen in three dimensions. SHADE_SURF
// shares its set-up, view and axes.
#pragma once

#include "graphics/plot_job.h"

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_surface[];

// The set-up of both routines: arguments, keywords and the job, ready for the device job.
void surface_setup(c_arg& arg, s_plot_job& job, bool shaded);
// Either routine from its arguments to the drawn job (SHADE_SURF when shaded).
void surface_run(c_arg& arg, bool shaded);
// Erase, view, axes; false when NODATA ends the drawing there.
bool surface_begin_core(s_plot_job& job);
// The view matrix of the job's angles over the plot window (or !P.T with T3D).
void surface_view_matrix(const s_plot_job& job, double* m);
// The four grid corners ranked at one common height: rank 0 (nearest) .. 3 as corner numbers.
void surface_corner_ranks(const s_plot_job& job, int32_t* ranks);
// Three-argument form: every cell as a filled quadrilateral, farthest first.
void surface_sorted_cells(s_plot_job& job, int32_t shade);

void sp_surface(c_arg& arg);

}  // namespace tl
