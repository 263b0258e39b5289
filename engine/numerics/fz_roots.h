// FZ_ROOTS: every complex root of a polynomial (constant term first) by Laguerre's method with
// deflation, a closing quadratic formula and optional polishing on the undeflated polynomial.
#pragma once

namespace tl {

class c_arg;

// DOUBLE, EPS, NO_POLISH.
extern const char* const kw_fz_roots[];

void sf_fz_roots(c_arg& arg);

}  // namespace tl
