// Stores a contiguous block of values into the selected elements of a target (writes).
#include "subscript/element_mover.h"
#include "subscript/mover_body.h"

namespace tl {

template <int K1, int K2>
void scatter_kernel(const gather_args& g) {
    mover::run<mover::e_dir::scatter, K1, K2>(g);
}

#define TL_SCATTER_PAIR(k1, k2) template void scatter_kernel<k1, k2>(const gather_args&);
#define TL_SCATTER_ROW(k2) TL_SCATTER_PAIR(1, k2) TL_SCATTER_PAIR(2, k2) TL_SCATTER_PAIR(3, k2) TL_SCATTER_PAIR(4, k2)
TL_SCATTER_ROW(0)
TL_SCATTER_ROW(1)
TL_SCATTER_ROW(2)
TL_SCATTER_ROW(3)
TL_SCATTER_ROW(4)
#undef TL_SCATTER_ROW
#undef TL_SCATTER_PAIR

const mover_kernel scatter_kernel_table[mover_table_size] = TL_MOVER_TABLE(scatter_kernel);

}  // namespace tl
