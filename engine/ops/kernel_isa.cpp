// The build of the hot kernel families that this processor runs, chosen once at start-up.
#include "ops/kernel_loop.h"

namespace tl {

bool cpu_runs_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool kernels_use_avx2 = cpu_runs_avx2();

}  // namespace tl
