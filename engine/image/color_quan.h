// COLOR_QUAN: a true-colour image to at most 256 indexed colours, by median cut over the image's
// own colours or by a fixed colour cube, with Floyd-Steinberg error diffusion by default.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_color_quan[];  // COLORS, CUBE, DITHER

void sf_color_quan(c_arg& arg);

}  // namespace tl
