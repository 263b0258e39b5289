// DEVICE: settings and queries of the current graphics device. It handles COPY, FILENAME, the
// font list, SET_CHARACTER_SIZE and WINDOW_STATE itself and hands every other keyword to the
// device's set_keyword, in a fixed order.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_device[];

void sp_device(c_arg& arg);

}  // namespace tl
