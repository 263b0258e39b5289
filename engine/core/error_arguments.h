// The arguments an error raised inside a built-in routine can look at.
#pragma once

#include <cstdint>

namespace tl {

class c_data;

// The arguments of the running built-in routine, counted as raise_error_arg counts them: k > 0
// the k-th positional argument, k < 0 keyword slot -k - 1. A built-in's routine name scope lays
// them out while it runs (the head of its argument frame), so that an error about an argument's
// type names the type as well.
struct s_error_arguments {
    int32_t n_args;       // positional arguments passed
    int32_t n_keywords;   // keyword slots
    c_data** args;        // positional values
    c_data** keywords;    // one slot per keyword, null when not given
};

}  // namespace tl
