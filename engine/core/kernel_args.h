// The one argument block of every element kernel (operators, conversions, index fills).
#pragma once

#include <cstdint>

namespace tl {

class c_tpool_worker;
struct s_worker_job;

// Thirteen 64-bit words; filled by the pool's step runner for each kernel call.
struct kernel_args {
    int64_t count;          // 0: elements of this call (0 = nothing to do)
    int64_t first;          // 1: index of the call's first element within the whole loop
    void* a;                // 2: operand a (unary: input; conversion: source)
    void* b;                // 3: operand b (unary: output; conversion: target)
    void* result;           // 4: result
    uint64_t unused[5];     // 5-9: not written by the pool
    uint64_t extra;         // 10: the step's extra word
    c_tpool_worker* worker; // 11
    s_worker_job* job;      // 12
};
static_assert(sizeof(kernel_args) == 13 * 8);

// Every kernel of every table has this signature, so a table cell is a bare function pointer.
using element_kernel = void (*)(const kernel_args*);

}  // namespace tl
