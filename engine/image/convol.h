// CONVOL: the front end that checks the arguments, turns the keywords into the mode word, edge
// code and values the engines take, and hands the data to the 1-D, 2-D or N-D engine.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_convol[];

void sf_convol(c_arg& arg);

}  // namespace tl
