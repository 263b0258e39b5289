// FINITE: which elements are finite, or infinite, or NaN (optionally of one sign), as a BYTE
// value of the argument's shape; long arrays are classified on the worker pool.
#pragma once

namespace tl {

class c_arg;

// INFINITY, NAN, SIGN, TPOOL_MAX_ELTS, TPOOL_MIN_ELTS, TPOOL_NOTHREAD.
extern const char* const kw_finite[];

void sf_finite(c_arg& arg);

}  // namespace tl
