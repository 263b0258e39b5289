// One-dimensional CONVOL: one dispatcher per numeric element type, which picks the kernel of
// the accumulation mode named by the mode word. The front end checks everything first:
// n >= 1, 1 <= k <= n + 1, an edge code of 1..6. Nothing here checks, raises or allocates.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "image/convol_acc.h"
#include "image/convol_modes.h"

namespace tl {

template <class T>
void convol_1d(convol_flags flags, int64_t n, int64_t k, const T* data, const convol_acc_t<T>* kernel, T* result,
               T invalid, T missing, T edge_constant, const convol_acc_t<T>* scale, const convol_acc_t<T>* bias,
               convol_edge edge);

#define TL_CONVOL_1D_DECLARE(tag)                                                                             \
    extern template void convol_1d<tag::value>(convol_flags, int64_t, int64_t, const tag::value*,              \
                                               const convol_acc_t<tag::value>*, tag::value*, tag::value,       \
                                               tag::value, tag::value, const convol_acc_t<tag::value>*,        \
                                               const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_1D_DECLARE)
#undef TL_CONVOL_1D_DECLARE

// Outputs x weights from which the interior run is split over the worker pool (the convol_split
// cases of bench/convol.cpp).
inline constexpr int64_t convol_thread_min_work = int64_t(1) << 22;

}  // namespace tl
