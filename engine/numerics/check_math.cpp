/*
 * Turns the keywords into one check_math call on the executor and returns the status word it gives
 * as a LONG.
 */
#include "numerics/check_math.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"

namespace tl {

const char* const kw_check_math[] = {"mask", "noclear", "print", "trap", nullptr};

namespace {
enum : int32_t { KW_MASK, KW_NOCLEAR, KW_PRINT, KW_TRAP };
}  // namespace

// The positional arguments and TRAP are accepted and not read.
void sf_check_math(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_CHECK_MATH");
    // An absent or undefined MASK leaves all 32 bits set.
    uint32_t mask = 0xffffffffu;
    c_data* given = routine_args::keyword(arg, KW_MASK);
    if (given && given->is_defined()) mask = uint32_t(to_i4_strict(*given, -(KW_MASK + 1)));
    const bool keep = routine_args::flag(arg, KW_NOCLEAR);
    const bool print = routine_args::flag(arg, KW_PRINT);
    // The last argument is the inverse of PRINT, so it is true when that keyword is not set.
    const uint32_t status = routine_args::machine_of(arg).check_math("sysfun", mask, keep, !print);
    arg.result->set_long(int32_t(status));
}

}  // namespace tl
