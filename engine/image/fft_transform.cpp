#include "image/fft_transform.h"

#include "core/error.h"

#include <complex>
#include <new>
#include <stdexcept>

#include <pocketfft.hpp>

namespace tl {

namespace {

template <class R>
void transform(const s_fft_layout& layout, bool forward, R* data, R scale, size_t threads) {
    auto* z = reinterpret_cast<std::complex<R>*>(data);
    try {
        pocketfft::c2c<R>(layout.shape, layout.stride, layout.stride, layout.axes, forward, z, z, scale, threads);
    } catch (const std::bad_alloc&) {
        int64_t bytes = int64_t(sizeof(std::complex<R>));
        for (size_t n : layout.shape) bytes *= int64_t(n);
        raise_error_number(E_OOM, bytes);
    } catch (const std::exception& e) {
        raise_error_text(E_POCKET, e.what());
    }
}

}  // namespace

void fft_in_place(const s_fft_layout& layout, bool forward, float* data, float scale, size_t threads) {
    transform(layout, forward, data, scale, threads);
}
void fft_in_place(const s_fft_layout& layout, bool forward, double* data, double scale, size_t threads) {
    transform(layout, forward, data, scale, threads);
}

}  // namespace tl
