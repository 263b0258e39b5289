// The seam for table cells whose kernels belong to the complex, STRING, mixed-power, rounding and
// float-function families built elsewhere. Until such a family is linked in, its cells keep their
// result and conversion types but hold null kernels. A family fills its cells by specialising these
// templates for (operator, tags the kernel reads) in its own header, included at the end of this one.
#pragma once

#include "core/kernel_args.h"
#include "ops/kernel_loop.h"
#include "ops/op_tables.h"

namespace tl {

template <class Op, class L, class R>
struct deferred_bin_kernels {
    static constexpr kernel7 value{};
};

template <class Op, class T>
struct deferred_una_kernel {
    static constexpr element_kernel value = nullptr;
};

}  // namespace tl

// Families that specialise the templates above are included here.
#include "ops/deferred_families.h"
