// Stores one value into the selected elements of a target (writes of a scalar).
#include "subscript/element_mover.h"
#include "subscript/mover_body.h"

namespace tl {

// K1 and K2 are the kinds of the inner and outer run, fixed at compile time, so each pair gets its
// own instance of the shared mover body.
template <int K1, int K2>
void broadcast_kernel(const gather_args& g) {
    mover::run<mover::e_dir::broadcast, K1, K2>(g);
}

// Instantiates K1 = 1 to 4 with K2 = 0 to 4, which makes 20 kernels. K1 = 0 is left out because
// there is no inner run to walk.
#define TL_BROADCAST_PAIR(k1, k2) template void broadcast_kernel<k1, k2>(const gather_args&);
#define TL_BROADCAST_ROW(k2) TL_BROADCAST_PAIR(1, k2) TL_BROADCAST_PAIR(2, k2) TL_BROADCAST_PAIR(3, k2) TL_BROADCAST_PAIR(4, k2)
TL_BROADCAST_ROW(0)
TL_BROADCAST_ROW(1)
TL_BROADCAST_ROW(2)
TL_BROADCAST_ROW(3)
TL_BROADCAST_ROW(4)
#undef TL_BROADCAST_ROW
#undef TL_BROADCAST_PAIR

namespace {
// Entries 0 to 2 are not taken over: the table below has null and the two fill routines there.
constexpr mover_kernel broadcast_rows[mover_table_size] = TL_MOVER_TABLE(broadcast_kernel);
}

// A single range run dimension is a fill.
const mover_kernel broadcast_kernel_table[mover_table_size] = {
    nullptr,           &fill_elements,        &fill_elements_strided, broadcast_rows[3],  broadcast_rows[4],
    broadcast_rows[5],  broadcast_rows[6],  broadcast_rows[7],  broadcast_rows[8],  broadcast_rows[9],
    broadcast_rows[10], broadcast_rows[11], broadcast_rows[12], broadcast_rows[13], broadcast_rows[14],
    broadcast_rows[15], broadcast_rows[16], broadcast_rows[17], broadcast_rows[18], broadcast_rows[19],
    broadcast_rows[20], broadcast_rows[21], broadcast_rows[22], broadcast_rows[23], broadcast_rows[24],
};

}  // namespace tl
