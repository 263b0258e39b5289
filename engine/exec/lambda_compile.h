// Lambda routines: a text "parameters: body" becomes a hidden function (LAMBDA) or procedure
// (LAMBDAP) named VUV$LAMBDAF<n> or VUV$LAMBDAP<n>, compiled once per distinct text; the value
// that stands for it is its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

class c_data;
class c_machine;

struct s_lambda_routine {
    const char* name = nullptr;  // the routine's interned name
    bool usable = false;         // false: the text has no ':' or did not compile
};

// The routine of a lambda text, kind 2 (function) or 1 (procedure), compiled when the text is new.
// A text holding a line end or an @ outside string literals (an include line of routine source),
// or whose parameter list is not identifiers separated by commas, is refused with E_INTERN
// "lambda code failed" before any routine is made for it.
s_lambda_routine lambda_routine(c_machine& machine, std::string_view text, int32_t kind);

// The source compiled for a new lambda routine; empty when the text is refused.
std::string lambda_source(std::string_view name, std::string_view text, int32_t kind);

// E_INTERN "lambda code failed".
[[noreturn]] void raise_lambda_failed();

// make_lambda: the result becomes the routine's name as a scalar STRING; then, when the routine
// is not usable, E_INTERN "lambda code failed".
void make_lambda(c_machine& machine, std::string_view text, c_data& result, int32_t kind);

}  // namespace tl
