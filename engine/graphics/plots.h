// PLOTS: a polyline or symbols through points, continuing from the last PLOTS when asked.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_plots[];

void sp_plots(c_arg& arg);

}  // namespace tl
