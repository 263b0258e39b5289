// FFT: the discrete Fourier transform of an array, forward or inverse, over all dimensions or
// along one, by pocketfft's complex-to-complex transform in place on one complex buffer.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_fft[];

void sf_fft(c_arg& arg);

}  // namespace tl
