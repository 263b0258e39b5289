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

// The slots table of a routine whose keyword enumerators are PREFIX##name (CONTOUR's CK_...,
// SURFACE's SK_...): every routine with a box of axes names the same keywords. Z has no margin.
#define TL_PLOT_SETUP_SLOTS(P)                                                                                      \
    {P##background, P##charsize, P##charthick, P##color, P##data, P##device, P##normal, P##font, P##isotropic,      \
     P##linestyle, P##nodata, P##noerase, P##position, P##subtitle, P##t3d, P##thick, P##ticklen, P##title,          \
     {P##xlog, P##ylog, P##zlog}, {P##xtype, P##ytype},                                                             \
     {{P##xmargin, P##xcharsize, P##xgridstyle, P##xminor, P##xrange, P##xstyle, P##xthick, P##xtick_get,           \
       P##xtickformat, P##xticklen, P##xtickname, P##xticks, P##xtickv, P##xtitle},                                  \
      {P##ymargin, P##ycharsize, P##ygridstyle, P##yminor, P##yrange, P##ystyle, P##ythick, P##ytick_get,            \
       P##ytickformat, P##yticklen, P##ytickname, P##yticks, P##ytickv, P##ytitle},                                  \
      {-1, P##zcharsize, P##zgridstyle, P##zminor, P##zrange, P##zstyle, P##zthick, P##ztick_get, P##ztickformat,    \
       P##zticklen, P##ztickname, P##zticks, P##ztickv, P##ztitle}}}

struct s_plot_setup {
    bool logs[3];
    bool range_given[3];
    double ranges[3][2];
    bool noerase;
    int32_t font;
};

// The keyword pieces PLOT reads in its own order: FONT (-1 or 0; E_RANGE outside -1..1), CHARSIZE
// over !P.CHARSIZE over 1, POSITION over !P.POSITION and !P.REGION, TITLE and SUBTITLE over !P's.
int32_t plot_font_keyword(c_arg& arg, c_session& s, int32_t slot);
double plot_charsize_keyword(c_arg& arg, c_session& s, int32_t slot);
void plot_position_keyword(c_arg& arg, c_session& s, s_plot_job& job, int32_t slot);
void plot_title_keywords(c_arg& arg, c_session& s, s_plot_job& job, int32_t title, int32_t subtitle);

void plot_common_setup(c_arg& arg, c_session& s, c_device& d, s_plot_job& job, const s_plot_setup_slots& k,
                       s_plot_setup& out);

// The tick values of the three axes from the data ranges, the TICK_GET outputs, the panel step,
// the copy of !P.T and the font kind.
void plot_finish_setup(c_arg& arg, c_session& s, s_plot_job& job, const s_plot_setup_slots& k, s_plot_setup& setup,
                       double data_ranges[3][2]);

// The values of a keyword as a vector of the given type.
void plot_vector_copy(const c_data& v, int32_t type, c_data& out);
// Least and greatest finite value of v; [0, 1] when there is none.
void plot_finite_range(const double* v, int64_t n, double* range);
// The grid's own X and Y without coordinate arguments: the indices 0..n-1 (from 1 on a log axis),
// whose ranges are one wide for a single point.
void plot_index_coordinates(s_plot_job& job, const s_plot_setup& setup, int64_t nx, int64_t ny,
                            double ranges[3][2]);

}  // namespace tl
