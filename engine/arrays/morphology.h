// DILATE and ERODE: binary and grey-scale morphology of one- to three-dimensional images under a
// structuring element, computed where the whole window lies inside the image.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_morphology[];

void sf_dilate(c_arg& arg);
void sf_erode(c_arg& arg);

// Positions x of one dimension whose window lies inside: 0 <= x < n, x - o >= 0 and
// x - o + m <= n, for any 64-bit origin o. Empty when first > last.
struct s_box_range {
    int64_t first;
    int64_t last;
};
s_box_range box_range(int64_t n, int64_t m, int64_t origin);

}  // namespace tl
