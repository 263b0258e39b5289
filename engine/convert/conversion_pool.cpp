#include "convert/conversion_pool.h"

#include "core/tpool.h"

namespace tl {
namespace {

c_tpool* installed_pool = nullptr;

c_tpool& own_pool() {
    // Conversion jobs are single parts, so one worker record (the calling thread) suffices.
    static c_tpool pool;
    static const bool ready = (pool.init(1, 0, 32, nullptr, 0), true);
    (void)ready;
    return pool;
}

}  // namespace

c_tpool& conversion_pool() { return installed_pool ? *installed_pool : own_pool(); }

void install_conversion_pool(c_tpool* pool) { installed_pool = pool; }

}  // namespace tl
