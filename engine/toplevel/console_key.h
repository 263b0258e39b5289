// GET_KBRD's key in console mode: one key from a terminal, one byte from a pipe or file.
#pragma once

#include <cstdint>

namespace tl {

// On a terminal the key is read without echo in non-canonical mode, the terminal's settings put
// back afterwards; wait false returns only a key already typed. Otherwise wait reads one byte and
// wait false reads nothing. The key's code, or -1 when none came: nothing typed, the end of the
// input, or Ctrl+C, whose interrupt flag stays set for the next statement start.
int32_t console_read_key(bool wait);

}  // namespace tl
