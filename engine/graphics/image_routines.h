// TV, TVSCL and TVRD: an array drawn as an image on the current device, scaled to bytes first,
// or a rectangle of the device's picture read back.
#pragma once

#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_tv[];
extern const char* const kw_tvrd[];

// A channel 0..3 unchanged; anything else E_RANGE naming the argument at `position`, or !P.CHANNEL
// for position 0 (the channel no argument gave).
int32_t check_channel(int32_t channel, int32_t position);

void sp_tv(c_arg& arg);
void sp_tvscl(c_arg& arg);
void sf_tvrd(c_arg& arg);

}  // namespace tl
