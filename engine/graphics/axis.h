// AXIS: one more X, Y or Z axis on the current plot, optionally saved into !X, !Y or !Z.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_axis[];

void sp_axis(c_arg& arg);

}  // namespace tl
