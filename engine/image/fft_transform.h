// The complex-to-complex transform in place, with pocketfft's bookkeeping vectors (strides in
// bytes). Failures come back as errors: E_OOM for memory, E_POCKET with the library's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl {

struct s_fft_layout {
    std::vector<size_t> shape;
    std::vector<ptrdiff_t> stride;  // bytes, used for input and output alike
    std::vector<size_t> axes;
};

void fft_in_place(const s_fft_layout& layout, bool forward, float* data, float scale, size_t threads);
void fft_in_place(const s_fft_layout& layout, bool forward, double* data, double scale, size_t threads);

}  // namespace tl
