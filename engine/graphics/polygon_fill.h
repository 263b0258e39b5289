// POLYFILL fills a polygon on the current device through the plot job; POLYFILLV returns the
// subscripts (or runs) of the raster pixels inside a polygon, by its own integer scan converter.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

class c_arg;

extern const char* const kw_polyfill[];

// Pixels inside the polygon of n integer vertices on an sx x sy raster, scan line by scan line:
// subscripts x + sx y, or (run length, first subscript) pairs. E_NEVER for an odd span count,
// E_RANGE for a subscript past a LONG; the caller checks the vertices are on the raster.
void polygon_scan_fill(const int32_t* x, const int32_t* y, int64_t n, int32_t sx, int32_t sy, bool runs,
                       std::vector<int32_t>& out);

void sp_polyfill(c_arg& arg);
void sf_polyfillv(c_arg& arg);

}  // namespace tl
