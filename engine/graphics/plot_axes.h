// The axes of a plot on the device: window and scales, the write-back into !X, !Y, !Z, clipping,
// and the box of axes with ticks, labels and titles.
#pragma once

#include "graphics/plot_job.h"

namespace tl {

// The start of a plot's drawing: the erase when asked, a plain thin pen in the job's colour, its
// 3-D transform (or none) and its font on the file devices.
void plot_start_drawing(s_plot_job& job, bool erase);
void plot_region_from_margins(s_plot_job& job, double* region);
void plot_axis_ranges(s_plot_job& job);
void plot_store_axis_sysvars(s_plot_job& job, int32_t axis, double lo, double hi);
void plot_axis_scale_from_sysvars(s_plot_job& job, int32_t axis);
void plot_clip_to_window(s_plot_job& job);
void plot_clip_off(s_plot_job& job);
void plot_draw_axes(s_plot_job& job, int32_t mode);
// One axis at the data position b (and v for Z), z value zv.
void plot_axis_ticks(s_plot_axis& axis, double b, double v, double zv);
// The label text of tick i.
std::string plot_tick_label(const s_plot_axis& axis, int32_t i);

}  // namespace tl
