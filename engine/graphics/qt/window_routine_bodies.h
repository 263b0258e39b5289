// The bodies of WINDOW, WSET, WDELETE and WSHOW, and the installed-font list of DEVICE.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;
class c_data;

void window_routine(int32_t routine, c_arg& arg);
int32_t device_font_list(c_data& result, const char* pattern);

}  // namespace tl
