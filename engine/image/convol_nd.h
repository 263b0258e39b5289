// CONVOL of three or more dimensions: one dispatcher per numeric element type, which picks the
// kernel of the accumulation mode named by the mode word. The front end checks everything first
// (1 <= k_d <= n_d + 1 in every dimension, an edge code of 1..6) and fills scratch words 0 and 1
// (the data's and the kernel's element counts) before every call. Nothing here checks, raises or
// allocates.
#pragma once

#include <cstdint>

#include "convert/elem_types.h"
#include "image/convol_acc.h"
#include "image/convol_modes.h"

namespace tl {

// Calls of more dimensions than this stay on one thread: each part keeps its positions on its
// own stack.
inline constexpr int32_t convol_nd_split_dims = 24;

// Words of position scratch per dimension: output, kernel and footprint positions, half
// extents, padded kernel extents.
inline constexpr int32_t convol_nd_scratch_slots = 5;

// shape: n extents, then n strides in elements; kernel_extents: n words (the kernel's own,
// padded with 1); scratch: 5n words, words 0 and 1 filled, slot 4 possibly holding the kernel
// extents and left alone.
template <class T>
void convol_nd(convol_flags flags, int32_t n, const int64_t* shape, const int64_t* kernel_extents, int64_t* scratch,
               const T* data, const convol_acc_t<T>* kernel, T* result, T invalid, T missing, T edge_constant,
               const convol_acc_t<T>* scale, const convol_acc_t<T>* bias, convol_edge edge);

#define TL_CONVOL_ND_DECLARE(tag)                                                                             \
    extern template void convol_nd<tag::value>(convol_flags, int32_t, const int64_t*, const int64_t*, int64_t*, \
                                               const tag::value*, const convol_acc_t<tag::value>*,             \
                                               tag::value*, tag::value, tag::value, tag::value,                \
                                               const convol_acc_t<tag::value>*,                                \
                                               const convol_acc_t<tag::value>*, convol_edge);
TL_NUMERIC_TAGS(TL_CONVOL_ND_DECLARE)
#undef TL_CONVOL_ND_DECLARE

}  // namespace tl
