// PLOTERR and OPLOTERR: points with vertical error bars, drawn through PLOT, OPLOT and PLOTS.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_ploterr[];

void sp_ploterr(c_arg& arg);
void sp_oploterr(c_arg& arg);

}  // namespace tl
