// Whether the data a read of a classic-format variable takes lie inside the file. The library
// reads what lies past the end of a cut-short file as zeros and reports nothing, so the reading
// routines ask first. The variables' file offsets come from the file's own header, their shapes
// and the record size from the library; both are kept per open file while the file and the
// library's count of variables stay the same, so a read costs a stat.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl {

// The elements start + k * stride (k below count, per dimension in the library's order) of the
// variable: error 94 naming the file when the last of them ends past the end of the file. Files
// of other formats, empty selections and headers that cannot be read pass.
void ncdf_require_data_in_file(int32_t ncid, int32_t varid, const size_t* start, const size_t* count,
                               const ptrdiff_t* stride);

}  // namespace tl
