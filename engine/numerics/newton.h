// NEWTON: the roots of n nonlinear equations f(x) = 0 by Newton's method, the Jacobian from
// central differences, in FLOAT, DOUBLE, COMPLEX or DCOMPLEX.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_newton[];  // DOUBLE, ITMAX, TOLF, TOLX
void sf_newton(c_arg& arg);

}  // namespace tl
