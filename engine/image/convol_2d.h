// Two-dimensional CONVOL: one dispatcher per numeric element type, which picks the kernel of the
// accumulation mode named by the mode word. The front end checks everything first: 1 <= kx <= nx
// + 1, 1 <= ky <= ny + 1, an edge code of 1..6. Nothing here checks, raises or allocates.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "image/convol_acc.h"
#include "image/convol_modes.h"

namespace tl {

template <class T>
void convol_2d(convol_flags flags, int64_t nx, int64_t ny, int64_t kx, int64_t ky, const T* data,
               const convol_acc_t<T>* kernel, T* result, T invalid, T missing, T edge_constant,
               const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, convol_edge edge);

#define TL_CONVOL_2D_DECLARE(tag)                                                                             \
    extern template void convol_2d<tag::value>(convol_flags, int64_t, int64_t, int64_t, int64_t,               \
                                               const tag::value*, const convol_acc_t<tag::value>*,             \
                                               tag::value*, tag::value, tag::value, tag::value,                \
                                               const convol_acc_t<tag::value>*,                                \
                                               const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_2D_DECLARE)
#undef TL_CONVOL_2D_DECLARE

}  // namespace tl
