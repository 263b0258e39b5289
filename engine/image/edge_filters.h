// PREWITT, ROBERTS and SOBEL: gradient magnitudes of a two-dimensional image, formed in a wider
// working type over widened row buffers, with zero borders and a limit on 16- and 32-bit results.
#pragma once

namespace tl {

class c_arg;

void sf_prewitt(c_arg& arg);
void sf_roberts(c_arg& arg);
void sf_sobel(c_arg& arg);

}  // namespace tl
