// XYOUTS: text strings at positions, through the text layout.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_xyouts[];

void sp_xyouts(c_arg& arg);

}  // namespace tl
