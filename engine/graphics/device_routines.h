// SET_PLOT, EMPTY, SET_SHADING and ERASE.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_set_plot[];
extern const char* const kw_set_shading[];
extern const char* const kw_erase[];

void sp_set_plot(c_arg& arg);
void sp_empty(c_arg& arg);
void sp_set_shading(c_arg& arg);
void sp_erase(c_arg& arg);

}  // namespace tl
