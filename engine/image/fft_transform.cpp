#include "image/fft_transform.h"

#include "core/error.h"
#include "core/sanitizers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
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

#include <sys/mman.h>

namespace tl {
// The page offset of the data being transformed. pocketfft's work arrays start half a page away
// from it: a work array at the data's own page offset makes each pass's stores alias its loads
// (4 KiB apart), which costs a quarter of the time on large power-of-two lengths.
inline std::atomic<uintptr_t> pocketfft_data_phase{0};
constexpr uintptr_t pocketfft_page = 4096;

// Kept just below each pointer handed to pocketfft: the block's start and, for a mapping, its length.
struct s_pocketfft_block {
    void* start;
    size_t mapped;
};
constexpr size_t pocketfft_huge_page = size_t(2) << 20;
#if TL_ADDRESS_SANITIZER
constexpr bool pocketfft_maps = false;  // leaks and overruns still show
#else
constexpr bool pocketfft_maps = true;
#endif

// pocketfft's aligned allocations. Large ones are mapped on huge pages (a work array is faulted in
// on every transform) at the offset above; small ones come from the C library, their sizes rounded
// up to whole alignments as it wants.
inline void* pocketfft_aligned_alloc(size_t alignment, size_t size) {
    if (pocketfft_maps && size >= pocketfft_huge_page) {
        const uintptr_t phase = (pocketfft_data_phase.load(std::memory_order_relaxed) + pocketfft_page / 2) %
                                pocketfft_page / alignment * alignment;
        const uintptr_t lead = phase < sizeof(s_pocketfft_block) ? phase + pocketfft_page : phase;
        const size_t length = (size + lead + pocketfft_huge_page - 1) / pocketfft_huge_page * pocketfft_huge_page;
        void* raw = mmap(nullptr, length + pocketfft_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (first + pocketfft_huge_page - 1) & ~uintptr_t(pocketfft_huge_page - 1);
        if (aligned != first) munmap(raw, aligned - first);
        const size_t after = pocketfft_huge_page - (aligned - first);
        if (after) munmap(reinterpret_cast<void*>(aligned + length), after);
        madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        auto* data = reinterpret_cast<char*>(aligned) + lead;
        reinterpret_cast<s_pocketfft_block*>(data)[-1] = {reinterpret_cast<void*>(aligned), length};
        return data;
    }
    const size_t lead = (sizeof(s_pocketfft_block) + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, (size + lead + alignment - 1) / alignment * alignment);
    if (!block) return nullptr;
    auto* data = static_cast<char*>(block) + lead;
    reinterpret_cast<s_pocketfft_block*>(data)[-1] = {block, 0};
    return data;
}
inline void pocketfft_free(void* data) {
    if (!data) return;
    const s_pocketfft_block block = static_cast<s_pocketfft_block*>(data)[-1];
    if (block.mapped) munmap(block.start, block.mapped);
    else std::free(block.start);
}
}  // namespace tl
#define aligned_alloc(alignment, size) ::tl::pocketfft_aligned_alloc(alignment, size)
#define free(data) ::tl::pocketfft_free(data)
#include <pocketfft.hpp>
#undef aligned_alloc
#undef free

namespace tl {

namespace {

template <class R>
void transform(const s_fft_layout& layout, bool forward, R* data, R scale, size_t threads) {
    auto* z = reinterpret_cast<std::complex<R>*>(data);
    pocketfft_data_phase.store(reinterpret_cast<uintptr_t>(data) % pocketfft_page, std::memory_order_relaxed);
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
