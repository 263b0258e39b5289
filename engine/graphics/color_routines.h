// TVLCT, which loads or reads colour-table entries (RGB, HSV or HLS), and LOADCT, which loads a
// predefined table or one from a colour-table file and keeps the COLORS common block in step.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_tvlct[];
extern const char* const kw_loadct[];

void sp_tvlct(c_arg& arg);
void sp_loadct(c_arg& arg);

}  // namespace tl
