// ARRAY_EQUAL: whether two values agree element by element under one comparison (EQ by
// default), as a BYTE 1 or 0. The container classes' EQUALS methods call sf_array_equal directly.
#pragma once

namespace tl {

class c_arg;

// EQ, GE, GT, LE, LT, NE, NO_TYPECONV, NOT_EQUAL, QUIET.
extern const char* const kw_array_equal[];

void sf_array_equal(c_arg& arg);

}  // namespace tl
