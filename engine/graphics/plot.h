// PLOT, PLOT_IO, PLOT_OI, PLOT_OO and OPLOT.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_plot[];
extern const char* const kw_oplot[];

void sp_plot(c_arg& arg);
void sp_plot_io(c_arg& arg);
void sp_plot_oi(c_arg& arg);
void sp_plot_oo(c_arg& arg);
void sp_oplot(c_arg& arg);

}  // namespace tl
