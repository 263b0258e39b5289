// XMANAGER and its registry of managed trees, XREGISTERED.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

// Removes every registration of the widget id, keeping the others in order.
void xmanager_unregister(int32_t id);
void xmanager_clear();

void sp_xmanager_body(c_arg& arg);
void sf_xregistered_body(c_arg& arg);

}  // namespace tl
