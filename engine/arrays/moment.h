// MOMENT and its relatives MEAN, VARIANCE, STDDEV, SKEWNESS, KURTOSIS and MEANABSDEV: the whole
// array through TOTAL and the operators, one dimension through one kernel call.
#pragma once

#include "convert/elem_types.h"
#include "core/kernel_args.h"

#include <array>
#include <cstdint>

namespace tl {

class c_arg;

extern const char* const kw_moment[];
extern const char* const kw_mean[];
extern const char* const kw_meanabsdev[];

void sf_moment(c_arg& arg);
void sf_mean(c_arg& arg);
void sf_variance(c_arg& arg);
void sf_stddev(c_arg& arg);
void sf_skewness(c_arg& arg);
void sf_kurtosis(c_arg& arg);
void sf_meanabsdev(c_arg& arg);

// What one dimension kernel reads (word 10 of its kernel_args). Line s = o * inner + i holds the
// len elements input[o * inner * len + j * inner + i]; plane q of the result holds its moment q
// at planes[q * inner * outer + s], an output array at [s].
struct s_moment_args {
    int64_t inner;
    int64_t len;
    int64_t outer;
    int32_t nan;    // leave out NaN elements (floating and complex input)
    int32_t order;  // highest moment computed, 1 to 4
    const void* input;
    void* planes;
    void* mean;
    void* variance;
    void* skewness;
    void* kurtosis;
    void* sdev;
    void* mdev;
};

// moment_kernel<T, R>: input T, every value written as R, sums in DOUBLE (complex: DCOMPLEX).
template <class T, class R>
void moment_kernel(const kernel_args* k);

// By input type code: moment_kernels unless DOUBLE is set, moment_double_kernels when it is.
using type_kernel_table = std::array<element_kernel, 16>;
extern const type_kernel_table moment_kernels;
extern const type_kernel_table moment_double_kernels;

}  // namespace tl
