// CURSOR reads the pointer's position in the current window (after waiting for a mouse event,
// or at once) in device, normal or data coordinates; TVCRS shows, hides or moves the pointer.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_cursor[];
extern const char* const kw_tvcrs[];

void sp_cursor(c_arg& arg);
void sp_tvcrs(c_arg& arg);

}  // namespace tl
