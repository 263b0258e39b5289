// The worker pool on which long conversion runs are submitted: the executor's pool once the
// executor has installed it, until then a one-worker pool of this module.
#pragma once

namespace tl {

class c_tpool;

c_tpool& conversion_pool();
// nullptr goes back to the module's own pool.
void install_conversion_pool(c_tpool* pool);

}  // namespace tl
