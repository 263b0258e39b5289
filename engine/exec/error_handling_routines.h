// Built-in routines that mark the calling routine's frame for the executor's error handler.
#pragma once

namespace tl {

class c_arg;

// ON_ERROR, level: the calling frame's errors unwind by that level (0 to 3).
void sp_on_error(c_arg& arg);

}  // namespace tl
