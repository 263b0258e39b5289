// HANNING: the generalised Hanning window of N points, or the N1 x N2 product of two windows.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_hanning[];

void sf_hanning(c_arg& arg);

}  // namespace tl
