// POLY: a polynomial evaluated by Horner's rule with the language's own * and +, so the result
// has the shape and type those operators give.
#pragma once

namespace tl {

class c_arg;

void sf_poly(c_arg& arg);

}  // namespace tl
