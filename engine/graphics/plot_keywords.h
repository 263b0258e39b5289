// Keyword steps every drawing routine shares: the coordinate system and the font kind.
#pragma once

#include "graphics/plot_job.h"

#include <cstdint>

namespace tl {

class c_arg;

// DATA, NORMAL or DEVICE (DATA without any); E_KEYCOMB for more than one.
int32_t plot_coordinate_keywords(c_arg& arg, int32_t data, int32_t normal, int32_t device);

// -1 vector, 0 device, 1 TrueType from a FONT value; with T3D always -1, after the warning
// "using vector fonts for T3D" for a font of 0 or more.
int32_t plot_font_kind(c_arg& arg, int32_t font, int32_t three_d);

}  // namespace tl
