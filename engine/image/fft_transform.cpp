#include "image/fft_transform.h"

#include "core/error.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tl {
// pocketfft asks aligned_alloc for sizes that are not multiples of the alignment, which the C
// library leaves undefined: the size is rounded up. Every header the library uses is in above,
// so only its own calls see the macro.
inline void* pocketfft_aligned_alloc(size_t alignment, size_t size) {
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
}  // namespace tl
#define aligned_alloc(alignment, size) ::tl::pocketfft_aligned_alloc(alignment, size)
#include <pocketfft.hpp>
#undef aligned_alloc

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
