// MIN and MAX, and minmax_core: the one place where the extremes of an array are found, over the
// whole array (split over the worker pool when long) or along one dimension, with the subscripts
// of the first occurrences.
#pragma once

#include "convert/elem_types.h"
#include "core/kernel_args.h"

#include <cstdint>

namespace tl {

class c_arg;
class c_data;
struct s_op_context;

extern const char* const kw_max[];
extern const char* const kw_min[];

void sf_max(c_arg& arg);
void sf_min(c_arg& arg);

// Fills the outputs that are given (any may be null): the values (scalars, or arrays in dimension
// mode) and the subscripts into the whole array. dimension 0 means the whole array, else 1-based;
// with `absolute` magnitudes are compared and the argument's own elements returned.
void minmax_core(s_op_context& cx, c_data& array, c_data* min_out, c_data* max_out, c_data* min_subscript_out,
                 c_data* max_subscript_out, uint32_t dimension, int32_t nan, bool absolute);

// Scans data[start + j x stride], j < count, for its extremes; writes the outputs that are not
// null, subscripts into the whole array. Among equal extremes the first wins; NaN never does,
// and with the NaN flag infinities are skipped too. A run without a usable element gives the NaN
// with every fraction bit set (0 for integer types) and the subscript start.
template <class T>
void minmax_scan(int64_t count, const void* data, void* min_out, void* max_out, int64_t* min_subscript_out,
                 int64_t* max_subscript_out, int32_t nan, int64_t start, int64_t stride);
// The same over 32-byte string objects, subscripts only.
void minmax_scan_string(int64_t count, const void* data, int64_t* min_subscript_out, int64_t* max_subscript_out,
                        int64_t start, int64_t stride);

// The parameter block of the parallel whole-array scan: one slot per part in each array present.
struct minmax_job_params {
    int64_t* part_min_subscripts;
    int64_t* part_max_subscripts;
    void* part_min_values;
    void* part_max_values;
    int64_t chunk;
    int32_t nan;
};

// Work items of the parallel scan: word 0 the part's count, word 1 its first subscript, word 2
// the array's first element, word 10 the minmax_job_params.
template <class T>
void minmax_part(const kernel_args* k);
void minmax_part_string(const kernel_args* k);

}  // namespace tl
