// REBIN: numeric arrays resized by whole factors, each dimension on its own: interpolated or
// repeated when it grows, averaged or sampled when it shrinks.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_rebin[];

void sf_rebin(c_arg& arg);

// One dimension of an inner x old x outer array resampled to inner x new x outer.
template <class T>
void rebin_axis(int64_t inner, int64_t old_extent, int64_t outer, int64_t new_extent, const T* source,
                T* destination, bool sample);

}  // namespace tl
