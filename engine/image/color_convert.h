// COLOR_CONVERT: colours between RGB and the HLS, HSV, YUV, YCbCr and YPbPr models, for a
// three-channel image or for three separate channel arrays.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_color_convert[];

void sp_color_convert(c_arg& arg);

}  // namespace tl
