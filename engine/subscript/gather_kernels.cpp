// Copies the selected elements of a source into a contiguous result block (reads).
#include "subscript/element_mover.h"
#include "subscript/mover_body.h"

namespace tl {

template <int K1, int K2>
void gather_kernel(const gather_args& g) {
    mover::run<mover::e_dir::gather, K1, K2>(g);
}

#define TL_GATHER_PAIR(k1, k2) template void gather_kernel<k1, k2>(const gather_args&);
#define TL_GATHER_ROW(k2) TL_GATHER_PAIR(1, k2) TL_GATHER_PAIR(2, k2) TL_GATHER_PAIR(3, k2) TL_GATHER_PAIR(4, k2)
TL_GATHER_ROW(0)
TL_GATHER_ROW(1)
TL_GATHER_ROW(2)
TL_GATHER_ROW(3)
TL_GATHER_ROW(4)
#undef TL_GATHER_ROW
#undef TL_GATHER_PAIR

const mover_kernel gather_kernel_table[mover_table_size] = TL_MOVER_TABLE(gather_kernel);

}  // namespace tl
