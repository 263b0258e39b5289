// The axis set-up every routine with axes shares: the per-axis keywords over the !X, !Y, !Z
// defaults into an axis record, the TICK_GET outputs, and the keyword readers it uses.
#pragma once

#include "graphics/plot_job.h"

#include <string>

namespace tl {

class c_arg;
class c_session;

// Keyword slots of one axis in the routine's sorted list; margin -1 when the axis has none.
struct s_axis_keyword_slots {
    int32_t margin, charsize, gridstyle, minor, range, style, thick, tick_get, tickformat, ticklen, tickname, ticks,
        tickv, title;
};

struct s_axis_setup_common {
    double charsize;  // CHARSIZE, multiplied into every axis's size
    double charthick;
    bool ticklen_given;  // TICKLEN sets all three axes
    double all_ticklen;
    double p_ticklen, p_thick;
    bool style_from_sysvar;  // !X.STYLE and !Y.STYLE are the defaults (PLOT; not AXIS)
};

// Fills record r (axis a) from the keywords and the system variable; range receives the requested
// range (keyword, else the system variable's RANGE) and the result tells whether one was requested.
bool plot_axis_from_keywords(c_arg& arg, c_session& s, s_plot_axis& r, int32_t a, const s_axis_keyword_slots& k,
                             const s_axis_setup_common& common, double* range);
// The variable receives the tick values (DOUBLE vector); without ticks it becomes undefined.
void plot_store_tick_get(const s_plot_axis& axis, c_data* target);
// The panel step: the erase flag, the job's !P.MULTI copy, !P.MULTI[0] counted down.
void plot_panel_step(c_session& s, s_plot_job& job, bool erase_wanted);
// Resets the three records and links each to the device and the other two.
void plot_link_axes(s_plot_job& job, c_device& d);

int32_t kw_index_arg(int32_t k);
int32_t read_long(c_arg& arg, int32_t k, int32_t fallback);
double read_double(c_arg& arg, int32_t k, double fallback);
// E_RANGE (plain) for a given value outside lo..hi.
int32_t read_ranged(c_arg& arg, int32_t k, int32_t fallback, int32_t lo, int32_t hi);
std::string text_of(c_data& v);
// A two-element array keyword as DOUBLE (E_ARRAY, E_SIZE); false when absent.
bool read_pair(c_arg& arg, int32_t k, double* out);

}  // namespace tl
