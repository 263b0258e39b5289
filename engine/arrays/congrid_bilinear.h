// CONGRID: an array of one to three dimensions resampled to new extents, nearest or
// interpolated. BILINEAR: bilinear interpolation at column and row coordinates.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_congrid[];
extern const char* const kw_bilinear[];

void sf_congrid(c_arg& arg);
void sf_bilinear(c_arg& arg);

}  // namespace tl
