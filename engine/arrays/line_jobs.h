// Reductions along a dimension over the worker pool: the output is cut into units (a group of
// whole lines, or a block of side-by-side lines), each unit computed by one part from its own
// elements only, so every output element is the same whatever the split.
#pragma once

#include <cstdint>

#include "core/kernel_args.h"

namespace tl {

class c_tpool;

// Output elements of one unit when lines lie side by side (inner > 1): a block that, with its
// accumulators, stays in the first-level cache.
inline constexpr int64_t line_block = 256;
// Whole lines of one unit when each line is contiguous (inner == 1).
inline constexpr int64_t line_group = 8;

// Units of a reduction of `outer` blocks of `extent` lines of `inner` elements.
constexpr int64_t line_units(int64_t outer, int64_t inner) {
    return inner == 1 ? (outer + line_group - 1) / line_group : outer * ((inner + line_block - 1) / line_block);
}

// A unit kernel reads its job through the step's extra word; `counts` has a slot per part.
struct s_line_job {
    const void* source;
    void* target;
    int64_t outer;
    int64_t inner;
    int64_t extent;
    int32_t nan;
    int64_t* counts;  // elements used, by part (worker index)
};

// Runs units [0, line_units) of the job through `kernel`, over the pool when the elements are
// many (threading off runs one part on the caller), and returns the elements used.
int64_t run_line_job(c_tpool* pool, element_kernel kernel, s_line_job& job, bool threading);

}  // namespace tl
