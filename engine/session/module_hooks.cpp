#include "session/module_hooks.h"

namespace tl {

s_module_hooks module_hooks{};
void (*console_idle_work)() = nullptr;

}  // namespace tl
