// The set-up the routines with a box of axes share (SURFACE, SHADE_SURF, CONTOUR): colours,
// characters, titles, position, line style, T3D and font, and the three axis records.
#pragma once

#include "graphics/plot_axis_setup.h"
#include "graphics/plot_job.h"

#include <cstdint>

namespace tl {

class c_arg;
class c_session;

// Keyword slots in the routine's sorted list.
struct s_plot_setup_slots {
    int32_t background, charsize, charthick, color, data, device, normal, font, isotropic, linestyle, nodata,
        noerase, position, subtitle, t3d, thick, ticklen, title;
    int32_t logs[3], types[2];
    s_axis_keyword_slots axes[3];
};

struct s_plot_setup {
    bool logs[3];
    bool range_given[3];
    double ranges[3][2];
    bool noerase;
    int32_t font;
};

void plot_common_setup(c_arg& arg, c_session& s, c_device& d, s_plot_job& job, const s_plot_setup_slots& k,
                       s_plot_setup& out);

// The tick values of the three axes from the data ranges, the TICK_GET outputs, the panel step,
// the copy of !P.T and the font kind.
void plot_finish_setup(c_arg& arg, c_session& s, s_plot_job& job, const s_plot_setup_slots& k, s_plot_setup& setup,
                       double data_ranges[3][2]);

}  // namespace tl
