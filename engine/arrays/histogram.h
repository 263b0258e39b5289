// HISTOGRAM: counts of the elements of an integer or real array in equal-width bins, with the
// subscripts of each bin's elements on request.
#pragma once

#include "convert/elem_types.h"

#include <cstdint>

namespace tl {

class c_arg;
class c_data;

extern const char* const kw_histogram[];

void sf_histogram(c_arg& arg);

// Counts `count` elements of T at data into hist (nbins elements of R, made here): x counts in
// bin (x - min) / binsize when min <= x <= max and the bin is below nbins. rev, when not null,
// becomes the reverse-index vector: nbins + 1 offsets, then the counted subscripts by bin.
template <class T, class R>
void histogram_kernel(int64_t count, const void* data, typename T::value min, typename T::value max,
                      typename T::value binsize, int64_t nbins, c_data& hist, c_data* rev);

}  // namespace tl
