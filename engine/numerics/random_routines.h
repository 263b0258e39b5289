// RANDOMU and RANDOMN: one routine with two default distributions, drawing from the executor's
// generator; a SEED variable receives the generator's state afterwards.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_random[];

void sf_randomu(c_arg& arg);
void sf_randomn(c_arg& arg);

}  // namespace tl
