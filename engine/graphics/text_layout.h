// The one text layout of direct graphics: embedded "!" commands (fonts, levels, new lines,
// saved positions), alignment of the text block on a reference point, fitting into a box.
#pragma once

#include <cstdint>

namespace tl {

class c_device;

// mode: 1 normal through the 3-D transform, 2 normal, else device units. plane 1 draws in the
// x-z plane. e not 0: character height e; e 0 and c + d > 0: fitted into c x d. A negative c or d
// (or e with a width output) only measures. alignment 1..12 (see the layout table).
void draw_text_commands(c_device& device, int32_t mode, int32_t plane, const char* text, double x, double y,
                        double z, double c, double d, double e, int32_t alignment, double angle,
                        double* width_out);

}  // namespace tl
