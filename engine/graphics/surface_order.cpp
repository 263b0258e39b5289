/*
 * Ranks the four corners of a surface grid by depth and lists the grid's cells starting at the
 * farthest corner. The farthest corner and its rank-2 neighbour, as rank_corners gives them, are
 * the key with which build_cell_order picks loop order and directions from a table. The mesh
 * drawing walks the list backwards to get the nearest cells first.
 */
#include "graphics/surface_order.h"

#include <cstddef>
#include <utility>

namespace tl {

namespace {

// Where the list starts and how it runs, for each farthest corner and its rank-2 neighbour.
struct s_cell_order_row {
    int32_t farthest, second;
    bool outer_is_j;
    bool outer_descending, inner_descending;
};

// The inner loop runs along the edge from farthest to second: for {2, 1} that edge goes from (1,
// 1) to (1, 0), so j is inner and descending.
constexpr s_cell_order_row cell_order_table[] = {
    {0, 1, true, false, false},  {0, 3, false, false, false}, {1, 0, true, false, true},
    {1, 2, false, true, false},  {2, 1, false, true, true},   {2, 3, true, true, true},
    {3, 0, false, false, true},  {3, 2, true, true, false},
};

}  // namespace

// A larger depth is nearer. Each pair is ordered first, then the pairs are merged into z[s] >=
// z[p] >= z[q] >= z[r].
void rank_corners(const double* z, int32_t* ranks) {
    int32_t p, q, r, s;
    if (z[0] > z[1]) p = 0, q = 1;
    else p = 1, q = 0;
    if (z[2] > z[3]) s = 2, r = 3;
    else s = 3, r = 2;
    if (!(z[q] > z[r])) {
        const int32_t p0 = p, q0 = q;
        p = s, q = r, r = q0, s = p0;
    }
    if (!(z[s] > z[q])) std::swap(q, s);
    if (!(z[s] > z[p])) std::swap(p, s);
    // Ties can leave the farthest corner beside the nearest: take the opposite one instead.
    const int32_t opposite = (s + 2) % 4;
    // Four equal depths sort to s = 3, r = 0; corner 1 is opposite 3, so the ranks become 3, 0, 2,
    // 1.
    if (r != opposite) {
        const int32_t a = (s + 1) % 4, b = (s + 3) % 4;
        r = opposite;
        p = a, q = b;
        if (z[b] > z[a]) std::swap(p, q);
    }
    ranks[0] = s;
    ranks[1] = p;
    ranks[2] = q;
    ranks[3] = r;
}

void build_cell_order(int64_t nx, int64_t ny, int32_t farthest, int32_t second, s_cell_order& out) {
    out.i.clear();
    out.j.clear();
    out.flags.clear();
    if (nx < 2 || ny < 2) return;
    const s_cell_order_row* row = nullptr;
    for (const s_cell_order_row& candidate : cell_order_table)
        if (candidate.farthest == farthest && candidate.second == second) row = &candidate;
    // A pair that is not two adjacent corners has no row and leaves the list empty.
    if (!row) return;
    const int64_t ci = nx - 1, cj = ny - 1;
    const int64_t n_outer = row->outer_is_j ? cj : ci, n_inner = row->outer_is_j ? ci : cj;
    const size_t cells = static_cast<size_t>(ci * cj);
    out.i.reserve(cells);
    out.j.reserve(cells);
    out.flags.reserve(cells);
    for (int64_t a = 0; a < n_outer; ++a) {
        const int64_t o = row->outer_descending ? n_outer - 1 - a : a;
        for (int64_t b = 0; b < n_inner; ++b) {
            const int64_t in = row->inner_descending ? n_inner - 1 - b : b;
            out.i.push_back(static_cast<int32_t>(row->outer_is_j ? in : o));
            out.j.push_back(static_cast<int32_t>(row->outer_is_j ? o : in));
            // Other cells share their far edges with a farther neighbour, which draws them as its
            // near edges.
            out.flags.push_back((b == 0 ? 1 : 0) | (a == 0 ? 2 : 0));
        }
    }
}

}  // namespace tl
